/*
 * Builds the device-path style names under which cameras are listed. videoNodeDisplayName finds
 * the udev device behind a node and collects its USB attributes for usbDisplayName; when there is
 * no USB parent or its ids are unusable, it falls back to nodeDisplayName. Both forms share the
 * same prefix and suffix, and instancePart cleans the text between them.
 */
#include "registry/usb_display_name.h"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace kv {
namespace {

// The video capture device class, as hosts expect it after the instance part.
constexpr std::string_view kCaptureClassSuffix = "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
// These are 16 characters once unescaped. "usb#vid_" adds 8, which puts the vendor id at 24, and
// "&pid_" after its four digits puts the product id at 33.
constexpr std::string_view kPrefix = "@device:pnp:\\\\?\\";

bool isHex(std::string_view text, std::size_t digits) {
    return text.size() == digits && std::ranges::all_of(text, [](unsigned char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Changes ASCII letters alone, whatever the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// '#' and '\' delimit the parts of the name, so a serial (outside text) may carry neither.
std::string instancePart(std::string_view text) {
    std::string out;
    // Works byte by byte, so the length is kept and "SN#1 A" becomes "SN_1_A"; a two-byte UTF-8
    // letter turns into two underscores.
    for (unsigned char c : text) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_' || c == '&';
        out.push_back(keep ? static_cast<char>(c) : '_');
    }
    return out;
}

struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

std::string attribute(udev_device* device, const char* name) {
    // A null device gives empty text, which covers a camera without a USB interface parent. The
    // value belongs to the device, so it is copied.
    const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    std::string text = value ? value : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> usbDisplayName(const UsbCameraIdentity& usb) {
    // Exactly four digits are required because a shorter or longer id would shift the fixed
    // positions after it.
    if (!isHex(usb.vendorId, 4) || !isHex(usb.productId, 4)) return std::nullopt;
    std::string name(kPrefix);
    name += "usb#vid_" + lower(usb.vendorId) + "&pid_" + lower(usb.productId);
    if (isHex(usb.interfaceNumber, 2)) name += "&mi_" + lower(usb.interfaceNumber);
    name += '#';
    // Without a serial, bus "1" and port "1.4" give "1&1.4". Two cameras of the same model then
    // still differ, but the name changes with the port.
    name += instancePart(usb.serial.empty() ? usb.busNumber + "&" + usb.devPath : usb.serial);
    name += kCaptureClassSuffix;
    return name;
}

std::string nodeDisplayName(std::string_view bus, std::string_view nodeName) {
    std::string name(kPrefix);
    name += instancePart(bus.empty() ? "platform" : bus);
    name += '#';
    name += instancePart(nodeName);
    name += kCaptureClassSuffix;
    return name;
}

std::string videoNodeDisplayName(const std::string& devicePath) {
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    const std::string fileName = devicePath.substr(devicePath.find_last_of('/') + 1);

    std::unique_ptr<udev, UdevUnref> context(udev_new());
    if (!context) return nodeDisplayName("platform", fileName);
    // Looked up by device number, so a link to the node finds the same device as the node itself.
    std::unique_ptr<udev_device, UdevUnref> node(
        udev_device_new_from_devnum(context.get(), 'c', info.st_rdev));
    if (!node) return nodeDisplayName("platform", fileName);
    const char* sysName = udev_device_get_sysname(node.get());
    const std::string nodeName = sysName ? sysName : fileName;

    // Parents are owned by the child device: no unref.
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_device");
    if (usbDevice) {
        udev_device* usbInterface =
            udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_interface");
        const UsbCameraIdentity usb{attribute(usbDevice, "idVendor"),
                                    attribute(usbDevice, "idProduct"),
                                    attribute(usbInterface, "bInterfaceNumber"),
                                    attribute(usbDevice, "serial"),
                                    attribute(usbDevice, "busnum"),
                                    attribute(usbDevice, "devpath")};
        if (auto name = usbDisplayName(usb)) return *name;
    }
    // Reached without a USB parent or with ids usbDisplayName refused; the parent's subsystem,
    // such as "pci", then names the bus.
    udev_device* parent = udev_device_get_parent(node.get());
    const char* bus = parent ? udev_device_get_subsystem(parent) : nullptr;
    return nodeDisplayName(bus ? bus : "platform", nodeName);
}

}  // namespace kv
