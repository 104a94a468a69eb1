// The cameras and microphones registered by KvInit. A camera's index is its position here.
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device_info.h"

namespace kv {

class DeviceEnumerator;

class DeviceRegistry {
public:
    // Appends every camera with a friendly name (loading its scan areas from configFile) and
    // every new microphone name. False, registering nothing, when there is no video device.
    bool enumerate(DeviceEnumerator& devices, const std::filesystem::path& configFile);
    // Closes every camera, writes its scan areas to configFile, and empties the registry.
    void clear(const std::filesystem::path& configFile);

    int count() const { return count_; }
    // nullptr for an invalid index. The camera stays alive while the caller holds it.
    std::shared_ptr<CDeviceInfo> camera(int index) const;
    // First camera with exactly these id texts; -1 when none.
    int indexOf(std::string_view vendorId, std::string_view productId) const;

    int audioCount() const;
    // nullptr when out of range. Names are never removed before clear().
    const char* audioName(int audioIndex) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CDeviceInfo>> cameras_;
    std::atomic<int> count_{0};
    std::deque<std::string> audioNames_;
};

// Live: cameras with a friendly name present now; -1 when there is no video device.
int liveCameraCount(DeviceEnumerator& devices);
// Live: the number (counting every microphone with a name, duplicates too) of the first one
// whose short name contains name; -1 when none.
int liveAudioIndex(DeviceEnumerator& devices, std::string_view name);

}  // namespace kv
