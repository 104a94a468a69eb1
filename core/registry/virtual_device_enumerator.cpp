/*
 * Lists the cameras and microphones described in a file instead of real hardware. Both queries
 * load the file afresh, wrap each spec in a shared, read-only object inside its entry, and return
 * nullopt when their own kind of device is absent, whatever the other list holds.
 */
#include "registry/virtual_device_enumerator.h"

#include <cstdlib>

#include "registry/virtual_devices.h"

namespace kv {

std::optional<std::filesystem::path> virtualDeviceFile() {
    const char* file = std::getenv("KVCORE_DEVICES");
    // A variable that is set but empty counts as unset.
    if (!file || !*file) return std::nullopt;
    return std::filesystem::path(file);
}

std::optional<std::vector<VideoDeviceEntry>> VirtualDeviceEnumerator::videoDevices() {
    VirtualDevices devices = loadVirtualDevices(file_);
    if (devices.cameras.empty()) return std::nullopt;
    std::vector<VideoDeviceEntry> entries;
    for (VirtualCameraSpec& camera : devices.cameras) {
        VideoDeviceEntry entry;
        entry.displayName = camera.displayName;
        entry.friendlyName = camera.friendlyName;
        // The names are copied first because this line moves the spec away and leaves camera
        // without usable contents.
        entry.virtualCamera = std::make_shared<const VirtualCameraSpec>(std::move(camera));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<AudioDeviceEntry>> VirtualDeviceEnumerator::audioDevices() {
    VirtualDevices devices = loadVirtualDevices(file_);
    if (devices.microphones.empty()) return std::nullopt;
    std::vector<AudioDeviceEntry> entries;
    for (VirtualMicrophoneSpec& microphone : devices.microphones) {
        AudioDeviceEntry entry;
        entry.friendlyName = microphone.friendlyName;
        entry.virtualMicrophone =
            std::make_shared<const VirtualMicrophoneSpec>(std::move(microphone));
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kv
