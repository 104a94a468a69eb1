/*
 * Converts one camera frame at a time into a caller's BGR buffer of the same size. A GstBuffer is
 * mapped, its plane layout worked out, and the bytes passed to the pointer overload, which sends
 * MJPG to the JPEG decoder and the rest to convertRaw. Both write straight into the caller's
 * pixels, so sizes are checked before any write. A failure leaves its reason in problem_, which a
 * later success does not reset.
 */
#include "capture/frame_converter.h"

#include <turbojpeg.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace kv {
namespace {

GstVideoFormat gstFormatOf(MediaSubtype subtype) {
    switch (subtype) {
        case MediaSubtype::Yuy2:
            return GST_VIDEO_FORMAT_YUY2;
        case MediaSubtype::Uyvy:
            return GST_VIDEO_FORMAT_UYVY;
        case MediaSubtype::Yvyu:
            return GST_VIDEO_FORMAT_YVYU;
        case MediaSubtype::Nv12:
            return GST_VIDEO_FORMAT_NV12;
        case MediaSubtype::Yv12:
            return GST_VIDEO_FORMAT_YV12;
        case MediaSubtype::I420:
            return GST_VIDEO_FORMAT_I420;
        // Rgb24 pixels are taken as blue first, which is why convertRaw can copy them unchanged.
        case MediaSubtype::Rgb24:
            return GST_VIDEO_FORMAT_BGR;
        case MediaSubtype::Rgb32:
            return GST_VIDEO_FORMAT_BGRx;
        case MediaSubtype::Rgb565:
            return GST_VIDEO_FORMAT_RGB16;
        case MediaSubtype::Rgb555:
            return GST_VIDEO_FORMAT_RGB15;
        case MediaSubtype::Y800:
            return GST_VIDEO_FORMAT_GRAY8;
        case MediaSubtype::Mjpg:
            break;
    }
    return GST_VIDEO_FORMAT_UNKNOWN;
}

struct PlaneShape {
    int rows;
    std::size_t rowBytes;
};

// Rows and bytes per row of each plane, in memory order.
std::vector<PlaneShape> planeShapes(MediaSubtype subtype, Size size) {
    const auto w = static_cast<std::size_t>(size.width);
    const int h = size.height;
    switch (subtype) {
        case MediaSubtype::Yuy2:
        case MediaSubtype::Uyvy:
        case MediaSubtype::Yvyu:
        case MediaSubtype::Rgb565:
        case MediaSubtype::Rgb555:
            return {{h, 2 * w}};
        case MediaSubtype::Rgb24:
            return {{h, 3 * w}};
        case MediaSubtype::Rgb32:
            return {{h, 4 * w}};
        case MediaSubtype::Y800:
            return {{h, w}};
        case MediaSubtype::Nv12:
            // The second plane interleaves U and V, so it has half the rows at full byte width:
            // 640 x 480 gives 480 rows and then 240 rows, each of 640 bytes.
            return {{h, w}, {h / 2, w}};
        case MediaSubtype::Yv12:
        case MediaSubtype::I420:
            // Each chroma plane is halved both ways: 640 x 480 gives 307200 bytes of luma and
            // twice 76800 of chroma, 460800 in all.
            return {{h, w}, {h / 2, w / 2}, {h / 2, w / 2}};
        case MediaSubtype::Mjpg:
            break;
    }
    return {};
}

bool needsEvenSize(MediaSubtype subtype) {
    // These formats share chroma between neighbouring pixels, and the halved plane sizes would
    // lose a row or column if a dimension were odd.
    return subtype == MediaSubtype::Nv12 || subtype == MediaSubtype::Yv12 ||
           subtype == MediaSubtype::I420 || subtype == MediaSubtype::Yuy2 ||
           subtype == MediaSubtype::Uyvy || subtype == MediaSubtype::Yvyu;
}

cv::Mat plane(const std::uint8_t* data, const RawLayout& layout, int index, int rows, int cols,
              int type) {
    // cv::Mat has no constructor for const data, hence the cast; the result must only be used as a
    // source, as the frame is mapped for reading.
    return cv::Mat(rows, cols, type, const_cast<std::uint8_t*>(data) + layout.offset[index],
                   layout.stride[index]);
}

}  // namespace

RawLayout defaultLayout(const Capability& format) {
    RawLayout layout;
    const GstVideoFormat gstFormat = gstFormatOf(format.subtype);
    // The zeroed layout answered here and below makes convertRaw refuse the frame, because a
    // stride of 0 is less than a row's bytes.
    if (gstFormat == GST_VIDEO_FORMAT_UNKNOWN) return layout;
    GstVideoInfo info;
    if (!gst_video_info_set_format(&info, gstFormat, static_cast<guint>(format.size.width),
                                   static_cast<guint>(format.size.height)))
        return layout;
    for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info) && p < 3; ++p) {
        layout.offset[p] = GST_VIDEO_INFO_PLANE_OFFSET(&info, p);
        layout.stride[p] = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, p));
    }
    layout.bytes = GST_VIDEO_INFO_SIZE(&info);
    return layout;
}

FrameConverter::FrameConverter(const Capability& format) : format_(format) {}

FrameConverter::~FrameConverter() {
    if (jpeg_) tjDestroy(static_cast<tjhandle>(jpeg_));
}

bool FrameConverter::convert(GstBuffer* buffer, BgrFrame& out) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        problem_ = "frame buffer cannot be read";
        return false;
    }
    RawLayout layout;
    if (format_.subtype != MediaSubtype::Mjpg) {
        layout = defaultLayout(format_);
        // The meta replaces offsets and strides but not bytes, which keeps the default layout's
        // value; convertRaw checks against the mapped size instead.
        if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
            for (guint p = 0; p < meta->n_planes && p < 3; ++p) {
                layout.offset[p] = meta->offset[p];
                layout.stride[p] = static_cast<std::size_t>(meta->stride[p]);
            }
        }
    }
    // The result is kept in a variable so that the buffer is unmapped on success and failure
    // alike, and only after the last read of its data.
    const bool converted = convert(map.data, map.size, layout, out);
    gst_buffer_unmap(buffer, &map);
    return converted;
}

bool FrameConverter::convert(const std::uint8_t* data, std::size_t size, const RawLayout& layout,
                             BgrFrame& out) {
    // The sizes must match because both paths write a full frame of format_.size into out without
    // resizing it.
    if (!data || !(out.size == format_.size)) {
        problem_ = "no frame data";
        return false;
    }
    if (format_.subtype == MediaSubtype::Mjpg) return decodeJpeg(data, size, out);
    return convertRaw(data, size, layout, out);
}

bool FrameConverter::convertRaw(const std::uint8_t* data, std::size_t size, const RawLayout& layout,
                                BgrFrame& out) {
    const Size frame = format_.size;
    if (needsEvenSize(format_.subtype) && (frame.width % 2 != 0 || frame.height % 2 != 0)) {
        problem_ = "odd frame size for a subsampled format";
        return false;
    }
    const std::vector<PlaneShape> shapes = planeShapes(format_.subtype, frame);
    for (std::size_t p = 0; p < shapes.size(); ++p) {
        // The last row counts without its padding: YUY2 at 640 x 480 with a stride of 1536 needs
        // 479 * 1536 + 1280 = 737024 bytes, not 737280.
        const std::size_t end = layout.offset[p] +
                                layout.stride[p] * static_cast<std::size_t>(shapes[p].rows - 1) +
                                shapes[p].rowBytes;
        if (layout.stride[p] < shapes[p].rowBytes || end > size) {
            problem_ = "frame shorter than its format needs";
            return false;
        }
    }

    const int w = frame.width;
    const int h = frame.height;
    // This Mat wraps out's memory. OpenCV keeps a destination whose size and type already fit;
    // with any other size or type it would allocate its own and out would stay unwritten.
    cv::Mat bgr(h, w, CV_8UC3, out.data(), out.stride());
    switch (format_.subtype) {
        case MediaSubtype::Yuy2:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC2), bgr, cv::COLOR_YUV2BGR_YUY2);
            break;
        case MediaSubtype::Uyvy:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC2), bgr, cv::COLOR_YUV2BGR_UYVY);
            break;
        case MediaSubtype::Yvyu:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC2), bgr, cv::COLOR_YUV2BGR_YVYU);
            break;
        case MediaSubtype::Rgb24:
            // Copies row by row, which drops any padding at the end of the source rows.
            plane(data, layout, 0, h, w, CV_8UC3).copyTo(bgr);
            break;
        case MediaSubtype::Rgb32:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC4), bgr, cv::COLOR_BGRA2BGR);
            break;
        case MediaSubtype::Rgb565:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC2), bgr, cv::COLOR_BGR5652BGR);
            break;
        case MediaSubtype::Rgb555:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC2), bgr, cv::COLOR_BGR5552BGR);
            break;
        case MediaSubtype::Y800:
            cv::cvtColor(plane(data, layout, 0, h, w, CV_8UC1), bgr, cv::COLOR_GRAY2BGR);
            break;
        case MediaSubtype::Nv12:
            // The chroma Mat has w / 2 columns of two bytes, one U and V pair for each 2 x 2 block
            // of pixels.
            cv::cvtColorTwoPlane(plane(data, layout, 0, h, w, CV_8UC1),
                                 plane(data, layout, 1, h / 2, w / 2, CV_8UC2), bgr,
                                 cv::COLOR_YUV2BGR_NV12);
            break;
        case MediaSubtype::Yv12:
        case MediaSubtype::I420: {
            // OpenCV wants the three planes back to back with no padding.
            const auto cw = static_cast<std::size_t>(w);
            const auto ch = static_cast<std::size_t>(h);
            // At 640 x 480 packed means chroma offsets 307200 and 384000 with strides of 320. At
            // width 642 the default layout rounds the strides up to 644 and 324, so the frame is
            // repacked.
            const bool packed = layout.offset[0] == 0 && layout.stride[0] == cw &&
                                layout.offset[1] == cw * ch && layout.stride[1] == cw / 2 &&
                                layout.offset[2] == cw * ch + cw * ch / 4 &&
                                layout.stride[2] == cw / 2;
            // Declared outside the if because planes may point into it until cvtColor has run.
            std::vector<std::uint8_t> repacked;
            const std::uint8_t* planes = data;
            if (!packed) {
                repacked.resize(cw * ch * 3 / 2);
                std::uint8_t* target = repacked.data();
                for (std::size_t p = 0; p < 3; ++p) {
                    for (int row = 0; row < shapes[p].rows; ++row) {
                        // The planes keep their memory order; whether U or V comes first is
                        // settled by the conversion code below.
                        std::memcpy(target, data + layout.offset[p] + row * layout.stride[p],
                                    shapes[p].rowBytes);
                        target += shapes[p].rowBytes;
                    }
                }
                planes = repacked.data();
            }
            // One single-channel image holds all three planes: 480 rows of luma plus 240 rows'
            // worth of chroma make 720 rows of 640 bytes.
            const cv::Mat all(h * 3 / 2, w, CV_8UC1, const_cast<std::uint8_t*>(planes));
            cv::cvtColor(all, bgr,
                         format_.subtype == MediaSubtype::I420 ? cv::COLOR_YUV2BGR_I420
                                                               : cv::COLOR_YUV2BGR_YV12);
            break;
        }
        case MediaSubtype::Mjpg:
            // convert sends MJPG to decodeJpeg, so this case only completes the switch.
            return false;
    }
    return true;
}

// The accurate integer IDCT: libjpeg-turbo's SIMD makes it only 3 to 6% slower than the fast
// one, which strays up to 4 levels from the true picture, and captures read these frames.
bool FrameConverter::decodeJpeg(const std::uint8_t* data, std::size_t size, BgrFrame& out) {
    // The decoder is reused for later frames. If creation fails, jpeg_ stays null and the next
    // frame tries again.
    if (!jpeg_) jpeg_ = tjInitDecompress();
    auto* handle = static_cast<tjhandle>(jpeg_);
    if (!handle) {
        problem_ = "JPEG decoder cannot be created";
        return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colourspace) != 0) {
        problem_ = std::string("JPEG frame unreadable: ") + tjGetErrorStr2(handle);
        return false;
    }
    // Checked before decoding, since the decoder writes width x height pixels from the JPEG's own
    // header and a larger picture would run past out.
    if (width != format_.size.width || height != format_.size.height) {
        problem_ = "JPEG frame of another size than the stream's";
        return false;
    }
    // Without a bottom-up flag the rows are written top-down, the order BgrFrame keeps. A nonzero
    // result alone is not a failure, so the error code decides.
    if (tjDecompress2(handle, data, static_cast<unsigned long>(size), out.data(), width,
                      static_cast<int>(out.stride()), height, TJPF_BGR, TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(handle) != TJERR_WARNING) {
        // A warning (a damaged frame) still leaves a whole picture; an error does not.
        problem_ = std::string("JPEG frame undecodable: ") + tjGetErrorStr2(handle);
        return false;
    }
    return true;
}

}  // namespace kv
