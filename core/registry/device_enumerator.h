// Where cameras and microphones come from: the machine's devices through GStreamer's device
// monitor, or the virtual devices of a KVCORE_DEVICES file. The registry sees only this
// interface and never knows which kind it holds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct VirtualCameraSpec;
struct VirtualMicrophoneSpec;

struct VideoDeviceEntry {
    // USB device-path form: "@device:pnp:\\?\usb#vid_XXXX&pid_YYYY&..." so that the vendor
    // id text sits at characters 24..27 and the product id text at 33..36.
    std::string displayName;
    // Missing: the device is invisible to every export.
    std::optional<std::string> friendlyName;
    // What the capture engine opens: a V4L2 device node for real cameras ...
    std::string devicePath;
    // ... or, for a camera PipeWire offers without a V4L2 node, pipewiresrc's target-object ...
    std::string pipewireTarget;
    // ... or the declaration of a virtual one.
    std::shared_ptr<const VirtualCameraSpec> virtualCamera;
};

struct AudioDeviceEntry {
    std::optional<std::string> friendlyName;
    // What a recording pipeline opens: the GStreamer device's element for real ones ...
    std::string devicePath;
    // ... or the declaration of a virtual one.
    std::shared_ptr<const VirtualMicrophoneSpec> virtualMicrophone;
};

class DeviceEnumerator {
public:
    virtual ~DeviceEnumerator() = default;

    // Every video capture device present now, in a stable order; nullopt when devices cannot
    // be enumerated at all or there is no video device.
    virtual std::optional<std::vector<VideoDeviceEntry>> videoDevices() = 0;
    // Every audio capture device present now; nullopt when they cannot be enumerated or there
    // is none.
    virtual std::optional<std::vector<AudioDeviceEntry>> audioDevices() = 0;
};

// The virtual devices of $KVCORE_DEVICES when it is set, else the machine's devices.
std::unique_ptr<DeviceEnumerator> makeDeviceEnumerator();

// Reports devices plugged in (true) or out (false) on a thread of its own, from the
// construction until the destruction of the watcher.
class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;
};
std::unique_ptr<DeviceWatcher> watchDevices(std::function<void(bool arrived)> onChange);

}  // namespace kv
