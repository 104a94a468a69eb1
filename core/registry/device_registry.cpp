/*
 * Keeps the registered cameras in a vector whose positions are the indices callers use, and the
 * microphone names in a separate list. enumerate appends to both, the lookups read them under
 * mutex_, and clear takes everything out before closing the engines. count_ mirrors the vector's
 * size so that it can be read without the lock. The live functions at the end bypass the registry
 * and query an enumerator afresh, so their numbers need not match registered indices.
 */
#include "registry/device_registry.h"

#include <algorithm>

#include "platform/ascii.h"
#include "registry/device_enumerator.h"
#include "registry/device_identity.h"

namespace kv {

bool DeviceRegistry::enumerate(DeviceEnumerator& devices,
                               const std::filesystem::path& configFile) {
    // Both queries run before the lock is taken, so lookups do not wait for them.
    auto video = devices.videoDevices();
    if (!video) return false;
    auto audio = devices.audioDevices();

    std::lock_guard lock(mutex_);
    for (VideoDeviceEntry& entry : *video) {
        if (!entry.friendlyName) continue;
        auto camera = std::make_shared<CDeviceInfo>();
        const DeviceIdTexts ids = deviceIdTexts(entry.displayName);
        camera->vendorId = ids.vendorId;
        camera->productId = ids.productId;
        camera->friendlyName = *entry.friendlyName;
        // The position push_back will give this camera. A further enumerate continues the
        // numbering, and the same id selects the scan areas to load.
        const int cameraId = static_cast<int>(cameras_.size());
        // Moving entry comes after the id texts and friendly name have been read from it; nothing
        // may use it afterwards.
        camera->engine = std::make_unique<CCaptureEngine>(cameraId, std::move(entry));
        camera->stills =
            std::make_unique<output::StillCapture>(*camera->engine, ids.vendorId, ids.productId);
        camera->engine->scanAreas().load(configFile, cameraId);
        cameras_.push_back(std::move(camera));
        count_ = static_cast<int>(cameras_.size());
    }
    // Missing microphones do not fail the call; the cameras stay registered.
    if (audio) {
        for (const AudioDeviceEntry& entry : *audio) {
            if (!entry.friendlyName) continue;
            std::string name = shortAudioName(*entry.friendlyName);
            // Names differing only in case count as one, and the spelling seen first is kept.
            if (std::ranges::none_of(audioNames_, [&](const std::string& known) {
                    return equalsIgnoreCase(known, name);
                }))
                audioNames_.push_back(std::move(name));
        }
    }
    return true;
}

void DeviceRegistry::clear(const std::filesystem::path& configFile) {
    // Swapping the vector out under the lock makes lookups find nothing from then on, while this
    // local copy keeps the cameras alive until they are closed and saved.
    std::vector<std::shared_ptr<CDeviceInfo>> cameras;
    {
        std::lock_guard lock(mutex_);
        count_ = 0;
        cameras.swap(cameras_);
        audioNames_.clear();
    }
    // Outside the lock: closing waits for frame threads, whose callbacks may call exports.
    for (const auto& camera : cameras) {
        camera->engine->close();
        camera->engine->scanAreas().save(configFile, camera->engine->cameraId());
    }
}

std::shared_ptr<CDeviceInfo> DeviceRegistry::camera(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(cameras_.size())) return nullptr;
    return cameras_[static_cast<std::size_t>(index)];
}

int DeviceRegistry::indexOf(std::string_view vendorId, std::string_view productId) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i]->vendorId == vendorId && cameras_[i]->productId == productId)
            return static_cast<int>(i);
    return -1;
}

int DeviceRegistry::audioCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(audioNames_.size());
}

// The pointer outlives the lock. Appending to a deque does not move its existing strings, so later
// enumerate calls leave it valid; clear ends its life.
const char* DeviceRegistry::audioName(int audioIndex) const {
    std::lock_guard lock(mutex_);
    if (audioIndex < 0 || audioIndex >= static_cast<int>(audioNames_.size())) return nullptr;
    return audioNames_[static_cast<std::size_t>(audioIndex)].c_str();
}

int liveCameraCount(DeviceEnumerator& devices) {
    const auto video = devices.videoDevices();
    if (!video) return -1;
    // Devices that all lack a friendly name give 0, as distinct from -1 for no device list.
    return static_cast<int>(std::ranges::count_if(*video, [](const VideoDeviceEntry& entry) {
        return entry.friendlyName.has_value();
    }));
}

int liveAudioIndex(DeviceEnumerator& devices, std::string_view name) {
    const auto audio = devices.audioDevices();
    if (!audio) return -1;
    int number = 0;
    for (const AudioDeviceEntry& entry : *audio) {
        // A nameless microphone takes no number: with "A", a nameless one and "B", the answer for
        // "B" is 1.
        if (!entry.friendlyName) continue;
        // A case-sensitive substring test; an empty name matches the first named microphone.
        if (shortAudioName(*entry.friendlyName).find(name) != std::string::npos) return number;
        ++number;
    }
    return -1;
}

}  // namespace kv
