// The media subtypes a camera can stream, by their usual names, and how each is spelt for
// GStreamer caps and V4L2.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "capture/gst_ptr.h"
#include "platform/window_surface.h"

namespace kv {

enum class MediaSubtype {
    Yuy2,
    Uyvy,
    Yvyu,
    Nv12,
    Yv12,
    I420,
    Rgb24,  // bytes blue, green, red
    Rgb32,  // blue, green, red, unused
    Rgb565,
    Rgb555,
    Y800,
    Mjpg,
};

// One format a camera offers: a subtype at its largest output size.
struct Capability {
    MediaSubtype subtype = MediaSubtype::Yuy2;
    Size size;
    friend bool operator==(const Capability&, const Capability&) = default;
};

// "YUY2", "MJPG", "RGB24", ... (IYUV is read as I420).
std::optional<MediaSubtype> subtypeFromName(std::string_view name);
std::string_view subtypeName(MediaSubtype subtype);

// Whether the subtype has a place in a camera's colour-space list.
bool isListedSubtype(MediaSubtype subtype);

// Caps of exactly this format; a frame rate of 0 leaves it open.
CapsPtr capsFor(const Capability& format, int frameRate = 0);

// V4L2 pixel formats (fourcc codes) the library can convert.
std::optional<MediaSubtype> subtypeFromFourcc(std::uint32_t fourcc);

}  // namespace kv
