// The process-wide state of the library: the registry and what all cameras share.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "registry/device_enumerator.h"
#include "registry/device_registry.h"

namespace kv {

using HostDeviceChangeCallback = void (*)(int arrived);

class Library {
public:
    DeviceRegistry& registry() { return registry_; }

    // Degrees, shared by every camera; each opening starts it again at 0.
    std::atomic<int> rotationCounter{0};

    // Starts watching devices while a callback is set, stops when it is removed.
    void setDeviceChangeCallback(HostDeviceChangeCallback callback);

private:
    DeviceRegistry registry_;
    std::mutex watcherMutex_;
    std::atomic<HostDeviceChangeCallback> deviceChangeCallback_{nullptr};
    std::unique_ptr<DeviceWatcher> watcher_;
};

Library& library();

}  // namespace kv
