/*
 * Creates the one Library on first use, and starts or stops device watching as the host sets or
 * removes its callback.
 */
#include "interface/library.h"

namespace kv {

Library& library() {
    static Library instance;
    return instance;
}

void Library::setDeviceChangeCallback(HostDeviceChangeCallback callback) {
    std::lock_guard lock(watcherMutex_);
    deviceChangeCallback_ = callback;
    if (!callback) {
        watcher_.reset();
    } else if (!watcher_) {
        // Made only once: a later callback replaces the stored pointer, which the watcher reads
        // afresh at each event.
        watcher_ = watchDevices([this](bool arrived) {
            if (HostDeviceChangeCallback current = deviceChangeCallback_) current(arrived ? 1 : 0);
        });
    }
}

}  // namespace kv
