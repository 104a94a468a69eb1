/*
 * Reads and writes camera settings by translating each DirectShow property into a V4L2 control
 * and, where there is one, a second control that switches its automatic mode. v4l2ControlMapping
 * makes that choice, and its flags tell read and write which value conversion to apply. The two
 * must convert in opposite directions, or a value read and written back would change the camera.
 * Failures are quiet: read gives nullopt, and write returns without a report.
 */
#include "capture/v4l2_controls.h"

#include <algorithm>
#include <cmath>

#include "capture/v4l2_device_node.h"

namespace kv {
namespace {

constexpr double kSecondsPerUnit = 1e-4;

}  // namespace

// Exposure is the one CameraControl property mapped; other groups go through the switch, whose
// numbers are DirectShow's VideoProcAmp properties. An autoId of 0 makes read and write skip the
// automatic mode.
std::optional<V4l2ControlMapping> v4l2ControlMapping(ControlId id) {
    if (id.group == ControlGroup::CameraControl) {
        if (id.property == kExposureControl.property)
            return V4l2ControlMapping{V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, false,
                                      true};
        return std::nullopt;
    }
    switch (id.property) {
        case 0:
            return V4l2ControlMapping{V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS};
        case 1:
            return V4l2ControlMapping{V4L2_CID_CONTRAST, 0};
        case 2:
            return V4l2ControlMapping{V4L2_CID_HUE, V4L2_CID_HUE_AUTO};
        case 3:
            return V4l2ControlMapping{V4L2_CID_SATURATION, 0};
        case 4:
            return V4l2ControlMapping{V4L2_CID_SHARPNESS, 0};
        case 5:
            return V4l2ControlMapping{V4L2_CID_GAMMA, 0};
        case 6:
            return V4l2ControlMapping{V4L2_CID_COLOR_KILLER, 0, true};
        case 7:
            return V4l2ControlMapping{V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                                      V4L2_CID_AUTO_WHITE_BALANCE};
        case 8:
            return V4l2ControlMapping{V4L2_CID_BACKLIGHT_COMPENSATION, 0};
        case 9:
            return V4l2ControlMapping{V4L2_CID_GAIN, V4L2_CID_AUTOGAIN};
        default:
            return std::nullopt;
    }
}

// Rounds to the nearest power of two: 156 units are 0.0156 s, whose log2 is about -6.002, giving
// -6. Values below 1 count as 1, since log2 of zero is minus infinity.
int exposureToLog2Seconds(int hundredMicroseconds) {
    const double seconds = std::max(hundredMicroseconds, 1) * kSecondsPerUnit;
    return static_cast<int>(std::lround(std::log2(seconds)));
}

// -6 gives 0.015625 s, or 156.25 units, rounded to 156. From 18 upwards the result would exceed an
// int, so it is capped first; from -15 downwards it rounds to 0.
int exposureToHundredMicroseconds(int log2Seconds) {
    const double units = std::exp2(static_cast<double>(log2Seconds)) / kSecondsPerUnit;
    return static_cast<int>(std::lround(std::min(units, 2147483647.0)));
}

// Rounds up, so the minimum never falls below the device's: 3 units have a log2 of about -11.7 and
// give -11. The 1e-9 keeps a tiny floating-point excess over a whole number from lifting the
// result by one.
int exposureRangeMinimum(int hundredMicroseconds) {
    const double seconds = std::max(hundredMicroseconds, 1) * kSecondsPerUnit;
    return static_cast<int>(std::ceil(std::log2(seconds) - 1e-9));
}

// Rounds down for the same reason at the other end: 2047 units have a log2 of about -2.29 and give
// -3.
int exposureRangeMaximum(int hundredMicroseconds) {
    const double seconds = std::max(hundredMicroseconds, 1) * kSecondsPerUnit;
    return static_cast<int>(std::floor(std::log2(seconds) + 1e-9));
}

bool V4l2Controls::offersPropertyPages() {
    const V4l2DeviceNode node(devicePath_);
    if (!node.isOpen()) return false;
    // The bounds follow the cases 0 to 9 of v4l2ControlMapping and must grow with them. One
    // control the device has is enough.
    for (int property = 0; property <= 9; ++property) {
        const auto mapping = v4l2ControlMapping({ControlGroup::VideoProcAmp, property});
        if (mapping && node.query(mapping->id)) return true;
    }
    return node.query(V4L2_CID_EXPOSURE_ABSOLUTE).has_value();
}

std::optional<ControlReading> V4l2Controls::read(ControlId id) {
    const auto mapping = v4l2ControlMapping(id);
    if (!mapping) return std::nullopt;
    const V4l2DeviceNode node(devicePath_);
    if (!node.isOpen()) return std::nullopt;
    const auto query = node.query(mapping->id);
    if (!query) return std::nullopt;
    const auto value = node.get(mapping->id);
    if (!value) return std::nullopt;

    ControlReading reading;
    reading.minimum = query->minimum;
    reading.maximum = query->maximum;
    reading.step = query->step;
    reading.defaultValue = query->default_value;
    reading.value = *value;
    // Mirrors the value within its range, so on a 0..1 control a colour killer of 1 reads as
    // colour enable 0. The limits stay as they are.
    if (mapping->inverted) {
        reading.defaultValue = query->maximum + query->minimum - query->default_value;
        reading.value = query->maximum + query->minimum - *value;
    }
    // Replaces the raw numbers set above. The step is 1 because the host sees whole log2 values,
    // whatever step the driver uses.
    if (mapping->exposure) {
        reading.minimum = exposureRangeMinimum(query->minimum);
        reading.maximum = exposureRangeMaximum(query->maximum);
        reading.step = 1;
        reading.defaultValue = exposureToLog2Seconds(query->default_value);
        reading.value = exposureToLog2Seconds(*value);
    }
    // Without a readable automatic control the flags keep the default of ControlReading.
    if (mapping->autoId != 0 && node.query(mapping->autoId)) {
        if (const auto automatic = node.get(mapping->autoId)) {
            // Exposure uses a menu in which manual is 1 and full automatic is 0, so the plain test
            // against zero would give the wrong answer.
            const bool isAuto =
                mapping->exposure ? *automatic != V4L2_EXPOSURE_MANUAL : *automatic != 0;
            reading.flags = isAuto ? kControlFlagAuto : kControlFlagManual;
        }
    }
    return reading;
}

void V4l2Controls::write(ControlId id, int flags, int value) {
    const auto mapping = v4l2ControlMapping(id);
    if (!mapping) return;
    const V4l2DeviceNode node(devicePath_);
    if (!node.isOpen()) return;
    const bool automatic = flags & kControlFlagAuto;
    // The mode is switched before the value is written, because drivers may refuse or ignore a
    // manual value while the automatic mode is on.
    if (mapping->autoId != 0 && node.query(mapping->autoId)) {
        if (!mapping->exposure) {
            node.set(mapping->autoId, automatic ? 1 : 0);
        } else if (!automatic) {
            node.set(mapping->autoId, V4L2_EXPOSURE_MANUAL);
        } else if (!node.set(mapping->autoId, V4L2_EXPOSURE_APERTURE_PRIORITY)) {
            // UVC cameras offer aperture priority; others may know only full automatic.
            node.set(mapping->autoId, V4L2_EXPOSURE_AUTO);
        }
    } else if (automatic) {
        return;  // no automatic mode to switch to
    }
    // In automatic mode the camera chooses the value, so the caller's is ignored.
    if (automatic) return;
    // The range is needed to mirror an inverted value, and a control the device lacks ends the
    // write here. The value is not clamped to that range.
    const auto query = node.query(mapping->id);
    if (!query) return;
    int v4l2Value = value;
    if (mapping->inverted) v4l2Value = query->maximum + query->minimum - value;
    if (mapping->exposure) v4l2Value = exposureToHundredMicroseconds(value);
    node.set(mapping->id, v4l2Value);
}

}  // namespace kv
