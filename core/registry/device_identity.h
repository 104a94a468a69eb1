// The identity texts of a device as hosts see them, derived from what enumeration reports.
#pragma once

#include <string>
#include <string_view>

namespace kv {

struct DeviceIdTexts {
    std::string vendorId;   // characters 24..27 of the display name
    std::string productId;  // characters 33..36
};

// A shorter display name gives shorter or empty texts; nothing checks it is a USB path.
DeviceIdTexts deviceIdTexts(std::string_view displayName);

// "Microphone (USB Audio Device)" -> "USB Audio Device": the text after the last '(' when
// one stands past the start, then the text before the first ')' when one stands past the start.
std::string shortAudioName(std::string_view friendlyName);

}  // namespace kv
