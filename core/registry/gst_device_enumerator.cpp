/*
 * Turns GStreamer's device reports into camera and microphone entries. makeDeviceMonitor sets up a
 * filtered monitor, devicesOf takes over the references it hands out, and the two list functions
 * build entries from them. Cameras go through probeCamera, which reduces a report to a node or a
 * PipeWire target, and then arrangeCameras, which fixes their order; microphones become gst-launch
 * text instead. The list functions borrow the monitor, so GstDeviceEnumerator can pass a
 * short-lived one while the watcher passes those it keeps started.
 */
#include "registry/gst_device_enumerator.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <tuple>

#include "platform/gst_init.h"
#include "registry/usb_display_name.h"

namespace kv {
namespace {

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
using ElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using DevicePtr = std::unique_ptr<GstDevice, GstObjectUnref>;
using PropertiesPtr = std::unique_ptr<GstStructure, StructureFree>;

// The caller owns both the list and a reference on each device in it. The references move into the
// DevicePtrs, so g_list_free must release just the list cells; dropping the devices here too would
// unref them twice.
std::vector<DevicePtr> devicesOf(GstDeviceMonitor* monitor) {
    std::vector<DevicePtr> devices;
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next) devices.emplace_back(GST_DEVICE(item->data));
    g_list_free(list);
    return devices;
}

// A new element comes with a floating reference. Sinking it gives ElementPtr a real one to own, so
// an element made merely for inspection is freed when the pointer leaves scope.
ElementPtr createElement(GstDevice* device) {
    GstElement* element = gst_device_create_element(device, nullptr);
    if (element) gst_object_ref_sink(element);
    return ElementPtr(element);
}

std::string factoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
}

std::string displayName(GstDevice* device) {
    std::unique_ptr<gchar, GFree> name(gst_device_get_display_name(device));
    return name ? name.get() : "";
}

// Providers put numbers as well as text into the properties (PipeWire's object.serial).
std::string propertyText(const GstStructure* properties, const char* key) {
    // A null structure reads like a missing key, so callers can pass on whatever
    // gst_device_get_properties gave them.
    const GValue* value = properties ? gst_structure_get_value(properties, key) : nullptr;
    if (!value) return {};
    GValue text = G_VALUE_INIT;
    g_value_init(&text, G_TYPE_STRING);
    std::string result;
    // The transform fails for types that have no string conversion, and a string value may itself
    // hold null; both leave result empty. The text is copied out before g_value_unset frees it.
    if (g_value_transform(value, &text) && g_value_get_string(&text))
        result = g_value_get_string(&text);
    g_value_unset(&text);
    return result;
}

std::string elementText(GstElement* element, const char* property) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), property);
    // g_object_get writes the property's own type through the pointer it gets, so a non-string
    // property has to be turned away before raw is filled. Unknown names end here too, which lets
    // elementDescription try properties an element may not have.
    if (!spec || spec->value_type != G_TYPE_STRING || !(spec->flags & G_PARAM_READABLE)) return {};
    gchar* raw = nullptr;
    g_object_get(element, property, &raw, nullptr);
    const std::unique_ptr<gchar, GFree> value(raw);
    return value ? value.get() : "";
}

std::string firstNonEmpty(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts)
        if (!text.empty()) return text;
    return {};
}

// The same node reached through a /dev/v4l/by-id link must compare equal to /dev/videoN.
std::string canonicalNode(const std::string& node) {
    if (node.empty()) return node;
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(node, error);
    // A node that cannot be resolved keeps its reported spelling, so the camera is not lost over
    // it.
    return error ? node : canonical.string();
}

// Creates the element to learn which factory the provider would use, and to read its "device"
// property when the V4L2 properties name no node. nullopt leaves the report out: no element,
// another factory, or nothing to open the camera by.
std::optional<ProbedCamera> probeCamera(GstDevice* device) {
    const ElementPtr element = createElement(device);
    if (!element) return std::nullopt;
    const std::string factory = factoryName(element.get());
    const PropertiesPtr properties(gst_device_get_properties(device));

    ProbedCamera camera;
    camera.friendlyName = displayName(device);
    if (factory == "v4l2src") {
        camera.provider = ProbedCamera::Provider::V4l2;
        camera.node = firstNonEmpty({propertyText(properties.get(), "api.v4l2.path"),
                                     propertyText(properties.get(), "device.path"),
                                     elementText(element.get(), "device")});
        if (camera.node.empty()) return std::nullopt;
    } else if (factory == "pipewiresrc") {
        camera.provider = ProbedCamera::Provider::PipeWire;
        // A V4L2 node behind PipeWire is named in "api.v4l2.path" or as "v4l2:<node>".
        constexpr std::string_view v4l2Prefix = "v4l2:";
        std::string objectPath = propertyText(properties.get(), "object.path");
        // "v4l2:/dev/video2" becomes "/dev/video2"; a path without the prefix is blanked, so
        // firstNonEmpty cannot mistake it for a node.
        objectPath = objectPath.starts_with(v4l2Prefix) ? objectPath.substr(v4l2Prefix.size()) : "";
        camera.node = firstNonEmpty({propertyText(properties.get(), "api.v4l2.path"), objectPath});
        camera.pipewireTarget = firstNonEmpty({propertyText(properties.get(), "node.name"),
                                               propertyText(properties.get(), "object.serial")});
        if (camera.node.empty() && camera.pipewireTarget.empty()) return std::nullopt;
    } else {
        // Only sources the capture engine knows how to drive.
        return std::nullopt;
    }
    camera.node = canonicalNode(camera.node);
    return camera;
}

// "/dev/video10" -> ("/dev/video", 10), so nodes sort by number.
std::pair<std::string_view, long> splitNodeNumber(std::string_view node) {
    std::size_t digits = node.size();
    while (digits > 0 && node[digits - 1] >= '0' && node[digits - 1] <= '9') --digits;
    long number = -1;
    // from_chars leaves number at -1 when there are no trailing digits or they overflow a long, so
    // "/dev/video" sorts ahead of "/dev/video0". The returned prefix points into the caller's text
    // and must not outlive it.
    std::from_chars(node.data() + digits, node.data() + node.size(), number);
    return {node.substr(0, digits), number};
}

// gst-launch syntax, so a recording pipeline can parse it back into the same element.
std::string launchQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The text a"b is written as "a\"b"; unescaped, the inner quote would end the value early.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The first of the three properties that has text is used and the rest are ignored. A pulsesrc
// whose device is mic1 gives pulsesrc device="mic1"; with no text in them the result is the bare
// factory name.
std::string elementDescription(GstElement* element) {
    std::string description = factoryName(element);
    for (const char* property : {"device", "target-object", "path"}) {
        const std::string value = elementText(element, property);
        if (value.empty()) continue;
        description += std::string(" ") + property + "=" + launchQuoted(value);
        break;
    }
    return description;
}

}  // namespace

DeviceMonitorPtr makeDeviceMonitor(DeviceClass deviceClass) {
    if (!ensureGstreamer()) return nullptr;
    DeviceMonitorPtr monitor(gst_device_monitor_new());
    if (deviceClass == DeviceClass::Video) {
        // PipeWire's provider hides V4L2's; we want both and merge them ourselves.
        gst_device_monitor_set_show_all_devices(monitor.get(), TRUE);
        // Null caps put no limit on formats; the device class alone decides.
        gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    } else {
        gst_device_monitor_add_filter(monitor.get(), "Audio/Source", nullptr);
    }
    return monitor;
}

std::vector<ProbedCamera> arrangeCameras(std::vector<ProbedCamera> cameras) {
    using Provider = ProbedCamera::Provider;
    std::vector<ProbedCamera> kept;
    for (ProbedCamera& camera : cameras) {
        const bool v4l2Has =
            camera.provider == Provider::PipeWire && !camera.node.empty() &&
            std::ranges::any_of(cameras, [&](const ProbedCamera& other) {
                return other.provider == Provider::V4l2 && other.node == camera.node;
            });
        // Compares with what was kept so far, so the first of several identical reports from one
        // provider stays.
        const bool repeated = std::ranges::any_of(kept, [&](const ProbedCamera& other) {
            return other.provider == camera.provider && other.node == camera.node &&
                   other.pipewireTarget == camera.pipewireTarget;
        });
        if (!v4l2Has && !repeated) kept.push_back(std::move(camera));
    }
    const auto order = [](const ProbedCamera& camera) {
        const auto [prefix, number] = splitNodeNumber(camera.node);
        // false sorts before true, so cameras with a node lead. "/dev/video2" and "/dev/video10"
        // share a prefix and then compare as 2 and 10. The views point into the camera being
        // compared, which stays put while the tuples are in use.
        return std::tuple(camera.node.empty(), prefix, number,
                          std::string_view(camera.pipewireTarget));
    };
    std::ranges::stable_sort(kept, {}, order);
    return kept;
}

std::vector<VideoDeviceEntry> listVideoDevices(GstDeviceMonitor* monitor) {
    std::vector<ProbedCamera> probed;
    for (const DevicePtr& device : devicesOf(monitor))
        if (auto camera = probeCamera(device.get())) probed.push_back(std::move(*camera));

    std::vector<VideoDeviceEntry> entries;
    for (ProbedCamera& camera : arrangeCameras(std::move(probed))) {
        VideoDeviceEntry entry;
        // probeCamera lets no camera through without a node or a target, so the target is filled
        // in here. An entry gets either pipewireTarget or devicePath, and the node is preferred
        // when both are known.
        if (camera.node.empty()) {
            entry.displayName = nodeDisplayName("pipewire", camera.pipewireTarget);
            entry.pipewireTarget = std::move(camera.pipewireTarget);
        } else {
            entry.displayName = videoNodeDisplayName(camera.node);
            if (entry.displayName.empty()) continue;  // unplugged while we looked
            entry.devicePath = std::move(camera.node);
        }
        entry.friendlyName = std::move(camera.friendlyName);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<AudioDeviceEntry> listAudioDevices(GstDeviceMonitor* monitor) {
    std::vector<AudioDeviceEntry> entries;
    for (const DevicePtr& device : devicesOf(monitor)) {
        const PropertiesPtr properties(gst_device_get_properties(device.get()));
        // PulseAudio offers each output's monitor as a source too: not a microphone.
        if (propertyText(properties.get(), "device.class") == "monitor") continue;
        const ElementPtr element = createElement(device.get());
        if (!element) continue;
        AudioDeviceEntry entry;
        entry.friendlyName = displayName(device.get());
        // For microphones devicePath holds launch text, not a file path.
        entry.devicePath = elementDescription(element.get());
        entries.push_back(std::move(entry));
    }
    // Sorting by name and then by description keeps the order independent of the one in which
    // providers report, even for two microphones with the same name.
    std::ranges::stable_sort(entries, [](const AudioDeviceEntry& a, const AudioDeviceEntry& b) {
        return std::tie(a.friendlyName, a.devicePath) < std::tie(b.friendlyName, b.devicePath);
    });
    return entries;
}

std::optional<std::vector<VideoDeviceEntry>> GstDeviceEnumerator::videoDevices() {
    const DeviceMonitorPtr monitor = makeDeviceMonitor(DeviceClass::Video);
    if (!monitor) return std::nullopt;
    // This monitor is not started, so GStreamer probes the providers during the call. An empty
    // result is reported as nullopt, just like a missing GStreamer.
    auto devices = listVideoDevices(monitor.get());
    if (devices.empty()) return std::nullopt;
    return devices;
}

std::optional<std::vector<AudioDeviceEntry>> GstDeviceEnumerator::audioDevices() {
    const DeviceMonitorPtr monitor = makeDeviceMonitor(DeviceClass::Audio);
    if (!monitor) return std::nullopt;
    auto devices = listAudioDevices(monitor.get());
    if (devices.empty()) return std::nullopt;
    return devices;
}

}  // namespace kv
