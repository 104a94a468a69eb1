/*
 * Translates media subtypes between their names, GStreamer caps and V4L2 fourcc codes. Names and
 * GStreamer formats share one table, kNames, while fourccs have their own, because several codes
 * can mean the same subtype. Text and codes from outside may be unknown and give nullopt; a
 * MediaSubtype is expected to have a row in kNames.
 */
#include "capture/media_subtype.h"

#include <linux/videodev2.h>

#include <array>
#include <utility>

#include "platform/ascii.h"

namespace kv {
namespace {

struct SubtypeNames {
    MediaSubtype subtype;
    std::string_view name;
    const char* gstFormat;  // nullptr: image/jpeg
};

// GStreamer names RGB formats by byte order in memory, hence RGB24 becomes BGR and RGB32 becomes
// BGRx. A new enumerator needs a row here, or namesOf takes it for YUY2.
constexpr std::array<SubtypeNames, 12> kNames = {{
    {MediaSubtype::Yuy2, "YUY2", "YUY2"},
    {MediaSubtype::Uyvy, "UYVY", "UYVY"},
    {MediaSubtype::Yvyu, "YVYU", "YVYU"},
    {MediaSubtype::Nv12, "NV12", "NV12"},
    {MediaSubtype::Yv12, "YV12", "YV12"},
    {MediaSubtype::I420, "I420", "I420"},
    {MediaSubtype::Rgb24, "RGB24", "BGR"},
    {MediaSubtype::Rgb32, "RGB32", "BGRx"},
    {MediaSubtype::Rgb565, "RGB565", "RGB16"},
    {MediaSubtype::Rgb555, "RGB555", "RGB15"},
    {MediaSubtype::Y800, "Y800", "GRAY8"},
    {MediaSubtype::Mjpg, "MJPG", nullptr},
}};

// The reference leads into the static table, so it stays valid. The fallback to the first row only
// gives the function a result for a value without a row.
const SubtypeNames& namesOf(MediaSubtype subtype) {
    for (const SubtypeNames& names : kNames)
        if (names.subtype == subtype) return names;
    return kNames.front();
}

}  // namespace

// IYUV is another name for the I420 layout and has no row of its own, so it is tested before the
// table.
std::optional<MediaSubtype> subtypeFromName(std::string_view name) {
    if (equalsIgnoreCase(name, "IYUV")) return MediaSubtype::I420;
    for (const SubtypeNames& names : kNames)
        if (equalsIgnoreCase(names.name, name)) return names.subtype;
    return std::nullopt;
}

std::string_view subtypeName(MediaSubtype subtype) {
    return namesOf(subtype).name;
}

// Yvyu, I420, Rgb32, Rgb555 and Y800 fall to the default, as would a new enumerator until it is
// added here.
bool isListedSubtype(MediaSubtype subtype) {
    switch (subtype) {
        case MediaSubtype::Yv12:
        case MediaSubtype::Rgb565:
        case MediaSubtype::Rgb24:
        case MediaSubtype::Uyvy:
        case MediaSubtype::Yuy2:
        case MediaSubtype::Mjpg:
        case MediaSubtype::Nv12:
            return true;
        default:
            return false;
    }
}

// The caps are new and have a single reference, which keeps them writable for gst_caps_set_simple;
// that reference then passes to the returned CapsPtr. The closing nullptr ends each variadic field
// list.
CapsPtr capsFor(const Capability& format, int frameRate) {
    const SubtypeNames& names = namesOf(format.subtype);
    GstCaps* caps = names.gstFormat ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                          names.gstFormat, nullptr)
                                    : gst_caps_new_empty_simple("image/jpeg");
    gst_caps_set_simple(caps, "width", G_TYPE_INT, format.size.width, "height", G_TYPE_INT,
                        format.size.height, nullptr);
    // The rate is whole frames per second: 30 becomes 30/1. Zero or a negative rate adds no
    // framerate field, so the caps match any rate.
    if (frameRate > 0)
        gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, frameRate, 1, nullptr);
    return CapsPtr(caps);
}

// Both 32-bit BGR codes give Rgb32, and both JPEG codes give Mjpg, so the mapping cannot be
// reversed. No code here leads to Rgb555.
std::optional<MediaSubtype> subtypeFromFourcc(std::uint32_t fourcc) {
    constexpr std::array<std::pair<std::uint32_t, MediaSubtype>, 13> kFourccs = {{
        {V4L2_PIX_FMT_YUYV, MediaSubtype::Yuy2},
        {V4L2_PIX_FMT_UYVY, MediaSubtype::Uyvy},
        {V4L2_PIX_FMT_YVYU, MediaSubtype::Yvyu},
        {V4L2_PIX_FMT_NV12, MediaSubtype::Nv12},
        {V4L2_PIX_FMT_YVU420, MediaSubtype::Yv12},
        {V4L2_PIX_FMT_YUV420, MediaSubtype::I420},
        {V4L2_PIX_FMT_BGR24, MediaSubtype::Rgb24},
        {V4L2_PIX_FMT_XBGR32, MediaSubtype::Rgb32},
        {V4L2_PIX_FMT_BGR32, MediaSubtype::Rgb32},
        {V4L2_PIX_FMT_RGB565, MediaSubtype::Rgb565},
        {V4L2_PIX_FMT_GREY, MediaSubtype::Y800},
        {V4L2_PIX_FMT_MJPEG, MediaSubtype::Mjpg},
        {V4L2_PIX_FMT_JPEG, MediaSubtype::Mjpg},
    }};
    for (const auto& [code, subtype] : kFourccs)
        if (code == fourcc) return subtype;
    return std::nullopt;
}

}  // namespace kv
