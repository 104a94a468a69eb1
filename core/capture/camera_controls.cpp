/*
 * Maps a setting's name to the group and property number that CameraControls::read and write
 * expect, by a linear search of a fixed table that ignores case.
 */
#include "capture/camera_controls.h"

#include <array>
#include <utility>

#include "platform/ascii.h"

namespace kv {

std::optional<ControlId> controlIdFromName(std::string_view name) {
    using enum ControlGroup;
    // The row count is written out, so it has to follow the table: with 18 here and 17 rows, the
    // last entry would have an empty name and ControlId's default values.
    constexpr std::array<std::pair<std::string_view, ControlId>, 17> kNames = {{
        {"Brightness", {VideoProcAmp, 0}},
        {"Contrast", {VideoProcAmp, 1}},
        {"Hue", {VideoProcAmp, 2}},
        {"Saturation", {VideoProcAmp, 3}},
        {"Sharpness", {VideoProcAmp, 4}},
        {"Gamma", {VideoProcAmp, 5}},
        {"ColorEnable", {VideoProcAmp, 6}},
        {"WhiteBalance", {VideoProcAmp, 7}},
        {"BacklightCompensation", {VideoProcAmp, 8}},
        {"Gain", {VideoProcAmp, 9}},
        {"Pan", {CameraControl, 0}},
        {"Tilt", {CameraControl, 1}},
        {"Roll", {CameraControl, 2}},
        {"Zoom", {CameraControl, 3}},
        {"Exposure", {CameraControl, 4}},
        {"Iris", {CameraControl, 5}},
        {"Focus", {CameraControl, 6}},
    }};
    for (const auto& [known, id] : kNames)
        if (equalsIgnoreCase(known, name)) return id;
    return std::nullopt;
}

}  // namespace kv
