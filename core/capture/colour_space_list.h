// A camera's colour-space list: the subtypes it offers, each with its frame sizes, and the
// choice of the format an opening streams.
//
// Rules: only listed subtypes (YV12, RGB565, RGB24, UYVY, YUY2, MJPG, NV12) appear, in order of
// first appearance; a subtype's sizes hold no duplicates and never 1920 x 1080 or 1280 x 720
// (those two are left out on purpose), largest width first.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "capture/media_subtype.h"

namespace kv {

struct ColourSpace {
    MediaSubtype subtype = MediaSubtype::Yuy2;
    std::vector<Size> sizes;
};
using ColourSpaceList = std::vector<ColourSpace>;

ColourSpaceList buildColourSpaceList(std::span<const Capability> capabilities);

// nullptr when the list has no entry for subtype.
const ColourSpace* findColourSpace(const ColourSpaceList& list, MediaSubtype subtype);

// "YUY2", "MJPG" or "RGB24" for those subtypes; "" for every other.
const char* colourSpaceName(MediaSubtype subtype);

// What an opening asks the camera for (the current subtype at resolutionIndex of its sizes,
// the index reset to 0 when past the end), and what it gets: the camera refuses a format it
// does not offer, which leaves its own current format.
struct FormatChoice {
    Capability format;
    int resolutionIndex = 0;
};
FormatChoice chooseFormat(const ColourSpaceList& list, std::span<const Capability> offered,
                          const Capability& cameraFormat, MediaSubtype currentSubtype,
                          int resolutionIndex);

}  // namespace kv
