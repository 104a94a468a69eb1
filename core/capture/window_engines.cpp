/*
 * Keeps unowned pointers to engines in the order they were added, so an engine has to be removed
 * before it is destroyed. Lookups ask each engine for its current window instead of storing one,
 * because a window can change after the engine was listed. One mutex covers the list operations,
 * including the function that withFirst runs.
 */
#include "capture/window_engines.h"

#include <algorithm>

#include "capture/capture_engine.h"

namespace kv {

void WindowEngineList::addUnlessWindowTaken(CCaptureEngine* engine, KvWindow window) {
    std::lock_guard lock(mutex_);
    const bool taken = std::ranges::any_of(engines_, [&](const CCaptureEngine* e) {
        // Window 0 never counts as taken, so several engines without a window can be listed
        // together.
        return e == engine || (window != 0 && e->window() == window);
    });
    if (!taken) engines_.push_back(engine);
}

void WindowEngineList::remove(CCaptureEngine* engine) {
    std::lock_guard lock(mutex_);
    std::erase(engines_, engine);
}

int WindowEngineList::size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(engines_.size());
}

bool WindowEngineList::contains(const CCaptureEngine* engine) const {
    std::lock_guard lock(mutex_);
    return std::ranges::find(engines_, engine) != engines_.end();
}

bool WindowEngineList::withFirst(KvWindow window,
                                 const std::function<void(CCaptureEngine&)>& f) const {
    // Without this, 0 would match the first engine that has no window.
    if (window == 0) return false;
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(
        engines_, [&](const CCaptureEngine* e) { return e->window() == window; });
    if (it == engines_.end()) return false;
    // Runs under the mutex, which is not recursive: f must not call back into this list.
    f(**it);
    return true;
}

WindowEngineList& windowEngines() {
    // Never destroyed: engines held by a host that skips KvUninit outlive static teardown.
    static auto* list = new WindowEngineList;
    return *list;
}

}  // namespace kv
