// The two ways devices come and go: edits of the virtual device file, and GStreamer's device
// monitor. Both compare snapshots of device keys, so a change is reported once per device
// however many provider messages or file writes it took.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registry/device_enumerator.h"

namespace kv {

using DeviceChangeCallback = std::function<void(bool arrived)>;

// One key per device; a device whose name or path changed counts as unplugged and replugged.
std::vector<std::string> deviceKeys(const std::vector<VideoDeviceEntry>& video,
                                    const std::vector<AudioDeviceEntry>& audio);

// Calls onChange(false) for each key only in before, then onChange(true) for each key only in
// after; equal keys count as many times as they occur.
void reportDeviceChanges(std::vector<std::string> before, std::vector<std::string> after,
                         const DeviceChangeCallback& onChange);

std::unique_ptr<DeviceWatcher> watchVirtualDevices(const std::filesystem::path& file,
                                                   DeviceChangeCallback onChange);
std::unique_ptr<DeviceWatcher> watchGstDevices(DeviceChangeCallback onChange);

}  // namespace kv
