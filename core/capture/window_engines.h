// windowEngines: the engines that have been opened, each found by its current window. Welcome
// timer ticks and first frames look up "the first engine drawing into this window" here.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "kvcore.h"

namespace kv {

class CCaptureEngine;

class WindowEngineList {
public:
    // Appends engine unless an engine already draws into window (or engine is listed).
    void addUnlessWindowTaken(CCaptureEngine* engine, KvWindow window);
    // Every occurrence; the engine is going away.
    void remove(CCaptureEngine* engine);
    int size() const;
    bool contains(const CCaptureEngine* engine) const;

    // Runs f on the first engine whose window is window, with the list locked so that engine
    // cannot go away meanwhile. False when there is none.
    bool withFirst(KvWindow window, const std::function<void(CCaptureEngine&)>& f) const;

private:
    mutable std::mutex mutex_;
    std::vector<CCaptureEngine*> engines_;  // guarded by mutex_
};

WindowEngineList& windowEngines();

}  // namespace kv
