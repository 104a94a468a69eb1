/*
 * Turns device lists into comparable text keys and reports the differences between two such
 * snapshots. deviceKeys flattens each entry into one string, and reportDeviceChanges compares two
 * sets of them, announcing removals before arrivals. watchDevices picks the virtual or the
 * GStreamer watcher by the same virtualDeviceFile test that makeDeviceEnumerator uses.
 */
#include "registry/device_watcher.h"

#include <algorithm>
#include <iterator>

#include "registry/virtual_device_enumerator.h"
#include "registry/virtual_devices.h"

namespace kv {
namespace {

// Keeps neighbouring fields apart: without it, "ab" then "c" and "a" then "bc" would make the same
// key.
constexpr char kSeparator = '\x1f';

// The prefix tells a missing name from an empty one: "-" against "=". A device really named "-"
// gives "=-".
std::string optionalText(const std::optional<std::string>& text) {
    return text ? "=" + *text : "-";
}

}  // namespace

std::vector<std::string> deviceKeys(const std::vector<VideoDeviceEntry>& video,
                                    const std::vector<AudioDeviceEntry>& audio) {
    std::vector<std::string> keys;
    for (const VideoDeviceEntry& entry : video) {
        // The section tells virtual cameras apart even when their other fields agree; other
        // cameras leave it empty.
        const std::string section = entry.virtualCamera ? entry.virtualCamera->section : "";
        keys.push_back("video" + (kSeparator + section) + kSeparator + entry.displayName +
                       kSeparator + optionalText(entry.friendlyName) + kSeparator +
                       entry.devicePath + kSeparator + entry.pipewireTarget);
    }
    for (const AudioDeviceEntry& entry : audio) {
        const std::string section = entry.virtualMicrophone ? entry.virtualMicrophone->section : "";
        keys.push_back("audio" + (kSeparator + section) + kSeparator +
                       optionalText(entry.friendlyName) + kSeparator + entry.devicePath);
    }
    return keys;
}

void reportDeviceChanges(std::vector<std::string> before, std::vector<std::string> after,
                         const DeviceChangeCallback& onChange) {
    // set_difference needs sorted input and respects repeats: two equal keys before and one after
    // make one removal. The vectors are passed by value, so sorting leaves the caller's order
    // alone.
    std::ranges::sort(before);
    std::ranges::sort(after);
    std::vector<std::string> removed;
    std::vector<std::string> added;
    std::ranges::set_difference(before, after, std::back_inserter(removed));
    std::ranges::set_difference(after, before, std::back_inserter(added));
    // The callback learns only the direction, so just the number of keys matters. A renamed device
    // yields one false, then one true.
    for (std::size_t i = 0; i < removed.size(); ++i) onChange(false);
    for (std::size_t i = 0; i < added.size(); ++i) onChange(true);
}

std::unique_ptr<DeviceWatcher> watchDevices(std::function<void(bool arrived)> onChange) {
    if (auto file = virtualDeviceFile()) return watchVirtualDevices(*file, std::move(onChange));
    return watchGstDevices(std::move(onChange));
}

}  // namespace kv
