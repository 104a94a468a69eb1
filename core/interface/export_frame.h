// The frame every export runs in: nothing thrown crosses the C boundary, and camera exports
// reach their camera only through a valid index.
#pragma once

#include <exception>
#include <memory>
#include <type_traits>

#include "interface/last_error.h"
#include "interface/library.h"

namespace kv {

// Runs body; anything it throws becomes failure, with the reason kept as the last error.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) noexcept {
    try {
        clearLastError();
        return body();
    } catch (const std::exception& e) {
        setLastError(e.what());
    } catch (...) {
        setLastError("unexpected failure");
    }
    return failure;
}

template <class Body>
void guarded(Body&& body) noexcept {
    guarded(0, [&] {
        body();
        return 0;
    });
}

// Runs body(camera) for a registered camera; an invalid index answers failure untouched.
template <class Result, class Body>
Result withCamera(int index, Result failure, Body&& body) noexcept {
    return guarded(failure, [&]() -> Result {
        const std::shared_ptr<CDeviceInfo> camera = library().registry().camera(index);
        if (!camera) {
            setLastError("invalid camera index " + std::to_string(index));
            return failure;
        }
        return body(*camera);
    });
}

template <class Body>
void withCamera(int index, Body&& body) noexcept {
    withCamera(index, 0, [&](CDeviceInfo& camera) {
        body(camera);
        return 0;
    });
}

}  // namespace kv
