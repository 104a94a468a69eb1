// One registered camera: identity texts fixed at enumeration, and its engine.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "capture/capture_engine.h"
#include "kvcore.h"
#include "output/still_capture.h"

namespace kv {

struct CDeviceInfo {
    std::string vendorId;   // characters 24..27 of the display name
    std::string productId;  // characters 33..36
    std::string friendlyName;
    // The window given to the last KvOpenCamera.
    std::atomic<KvWindow> ownerWindow{0};
    std::unique_ptr<CCaptureEngine> engine;
    // After the engine: it lends the engine's views a still-picture handler.
    std::unique_ptr<output::StillCapture> stills;
};

}  // namespace kv
