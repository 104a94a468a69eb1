// The pictures an image: or images: virtual camera shows, decoded and scaled to the streamed
// size once per opening, and turned into exactly what a camera of the chosen format sends
// (GStreamer's converters: videoconvert for raw subtypes, jpegenc for MJPG) once per picture
// and setting, so sending a frame costs no conversion.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "capture/gst_ptr.h"
#include "capture/media_subtype.h"
#include "capture/virtual_controls.h"
#include "registry/virtual_devices.h"

namespace kv {

// The files of an image: or images: source in showing order (a folder's regular files by
// name); empty for a pattern source.
std::vector<std::filesystem::path> pictureFiles(const VirtualSource& source);

// pixel * gain + offset on every channel, saturated.
void adjustPicture(cv::Mat& bgr, const PictureAdjustment& adjustment);

// A GStreamer buffer of BGR rows as a BGR caps of this size expects them.
BufferPtr bgrBuffer(const cv::Mat& bgr);

// bgr converted or encoded into format (its size must be bgr's); nullptr on failure.
BufferPtr encodePicture(const cv::Mat& bgr, const Capability& format);

// A picture file decoded and scaled to size; nullopt when it cannot be read.
std::optional<cv::Mat> loadPicture(const std::filesystem::path& file, Size size);

class VirtualPictures {
public:
    // Unreadable files are left out.
    VirtualPictures(const std::vector<std::filesystem::path>& files, const Capability& format);
    ~VirtualPictures();
    VirtualPictures(const VirtualPictures&) = delete;
    VirtualPictures& operator=(const VirtualPictures&) = delete;

    std::size_t count() const { return pictures_.size(); }
    const std::filesystem::path& file(std::size_t index) const { return files_[index]; }

    // Picture index as the camera sends it with this adjustment: a new reference, or nullptr
    // when it cannot be encoded.
    BufferPtr encoded(std::size_t index, const PictureAdjustment& adjustment);

private:
    Capability format_;
    std::vector<cv::Mat> pictures_;
    std::vector<std::filesystem::path> files_;
    std::vector<BufferPtr> encoded_;  // per picture, for encodedAdjustment_
    PictureAdjustment encodedAdjustment_;
};

}  // namespace kv
