/*
 * Chooses the implementation behind DeviceEnumerator, asking virtualDeviceFile anew on each call
 * and falling back to GStreamer.
 */
#include "registry/device_enumerator.h"

#include "registry/gst_device_enumerator.h"
#include "registry/virtual_device_enumerator.h"

namespace kv {

std::unique_ptr<DeviceEnumerator> makeDeviceEnumerator() {
    if (auto file = virtualDeviceFile()) return std::make_unique<VirtualDeviceEnumerator>(*file);
    return std::make_unique<GstDeviceEnumerator>();
}

}  // namespace kv
