/*
 * Turns picture files into GStreamer buffers ready to send. VirtualPictures loads and scales the
 * files when constructed; encoded then adjusts and encodes a picture when it is first asked for
 * and caches the result. The cache holds buffers for one adjustment at a time, and a different
 * adjustment empties it. There is no locking here, so threads sharing an instance have to take
 * turns.
 */
#include "capture/virtual_pictures.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace kv {

std::vector<std::filesystem::path> pictureFiles(const VirtualSource& source) {
    std::vector<std::filesystem::path> files;
    if (source.kind == VirtualSourceKind::Image) {
        files.push_back(source.path);
    } else if (source.kind == VirtualSourceKind::Images) {
        std::error_code error;
        // A folder that cannot be opened gives an end iterator, so the list stays empty.
        for (const auto& entry : std::filesystem::directory_iterator(source.path, error))
            if (entry.is_regular_file(error)) files.push_back(entry.path());
        // Directory order is unspecified, hence the sort. It compares characters, so 10.png comes
        // before 2.png.
        std::ranges::sort(files, {}, [](const auto& path) { return path.filename(); });
    }
    return files;
}

void adjustPicture(cv::Mat& bgr, const PictureAdjustment& adjustment) {
    if (adjustment.isIdentity()) return;
    // The -1 keeps the 8-bit depth, so a channel of 200 with gain 2 ends at 255.
    bgr.convertTo(bgr, -1, adjustment.gain, adjustment.offset);
}

BufferPtr bgrBuffer(const cv::Mat& bgr) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, static_cast<guint>(bgr.cols),
                              static_cast<guint>(bgr.rows));
    // GStreamer pads BGR rows to a multiple of 4 bytes: a width of 5 takes 15 bytes but has a
    // stride of 16. The rows are therefore copied one by one.
    const std::size_t stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    BufferPtr buffer(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr));
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) return nullptr;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(bgr.cols);
    for (int row = 0; row < bgr.rows; ++row)
        std::memcpy(map.data + static_cast<std::size_t>(row) * stride, bgr.ptr(row), rowBytes);
    gst_buffer_unmap(buffer.get(), &map);
    return buffer;
}

BufferPtr encodePicture(const cv::Mat& bgr, const Capability& format) {
    BufferPtr raw = bgrBuffer(bgr);
    if (!raw) return nullptr;
    if (format.subtype == MediaSubtype::Rgb24) return raw;
    const CapsPtr rawCaps = capsFor({MediaSubtype::Rgb24, format.size});
    const CapsPtr targetCaps = capsFor(format);
    SamplePtr sample(gst_sample_new(raw.get(), rawCaps.get(), nullptr, nullptr));
    GError* error = nullptr;
    SamplePtr converted(
        gst_video_convert_sample(sample.get(), targetCaps.get(), 10 * GST_SECOND, &error));
    if (!converted) {
        std::fprintf(stderr, "kvcore: virtual camera picture cannot be converted to %s: %s\n",
                     std::string(subtypeName(format.subtype)).c_str(),
                     error ? error->message : "unknown error");
        g_clear_error(&error);
        return nullptr;
    }
    // The sample owns this buffer and is released on return, so the result needs a reference of
    // its own.
    GstBuffer* buffer = gst_sample_get_buffer(converted.get());
    return BufferPtr(buffer ? gst_buffer_ref(buffer) : nullptr);
}

std::optional<cv::Mat> loadPicture(const std::filesystem::path& file, Size size) {
    cv::Mat picture = cv::imread(file.string(), cv::IMREAD_COLOR);
    if (picture.empty()) return std::nullopt;
    if (picture.cols == size.width && picture.rows == size.height) return picture;
    // One shrinking side is enough to choose area averaging. The picture is stretched to the exact
    // size, without keeping its aspect ratio.
    const bool shrinking = picture.cols > size.width || picture.rows > size.height;
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(size.width, size.height), 0, 0,
               shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return scaled;
}

VirtualPictures::VirtualPictures(const std::vector<std::filesystem::path>& files,
                                 const Capability& format)
    : format_(format) {
    for (const auto& file : files) {
        auto picture = loadPicture(file, format.size);
        if (!picture) {
            std::fprintf(stderr, "kvcore: virtual camera picture %s cannot be read\n",
                         file.c_str());
            continue;
        }
        // pictures_ and files_ grow together, so an index names the same picture in both even
        // after a file was skipped.
        pictures_.push_back(std::move(*picture));
        files_.push_back(file);
    }
    encoded_.resize(pictures_.size());
}

VirtualPictures::~VirtualPictures() = default;

BufferPtr VirtualPictures::encoded(std::size_t index, const PictureAdjustment& adjustment) {
    if (index >= pictures_.size()) return nullptr;
    if (!(adjustment == encodedAdjustment_)) {
        for (BufferPtr& buffer : encoded_) buffer.reset();
        encodedAdjustment_ = adjustment;
    }
    BufferPtr& cached = encoded_[index];
    if (!cached) {
        // adjustPicture works in place. Without the clone, each new setting would be applied on
        // top of the previous one.
        cv::Mat picture = pictures_[index].clone();
        adjustPicture(picture, adjustment);
        cached = encodePicture(picture, format_);
        if (!cached) return nullptr;
    }
    // The cache keeps its own reference, so the caller has to copy the buffer before changing its
    // metadata.
    return BufferPtr(gst_buffer_ref(cached.get()));
}

}  // namespace kv
