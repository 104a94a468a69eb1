// Display names for real cameras, in the USB device-path form hosts parse: the vendor id text
// sits at characters 24..27 and the product id text at 33..36 of
//   @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#<instance>#{65e8773d-...}\global
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// What udev knows about the USB camera behind a video4linux node, as sysfs spells it.
struct UsbCameraIdentity {
    std::string vendorId;         // idVendor, four hex digits
    std::string productId;        // idProduct, four hex digits
    std::string interfaceNumber;  // bInterfaceNumber, two hex digits; empty when unknown
    std::string serial;           // empty when the device has none
    std::string busNumber;        // busnum
    std::string devPath;          // devpath, the port chain such as "1.4"
};

// nullopt when the ids are not four hex digits each.
std::optional<std::string> usbDisplayName(const UsbCameraIdentity& usb);

// For cameras not on USB (platform or PCI capture devices): stable for the node's name.
std::string nodeDisplayName(std::string_view bus, std::string_view nodeName);

// Looks the node up in udev; the USB form when a USB device is behind it, else the node form.
// Empty when the node does not exist.
std::string videoNodeDisplayName(const std::string& devicePath);

}  // namespace kv
