// Camera frames to BGR: cv::cvtColor for the raw subtypes, libjpeg-turbo for MJPG, both
// several times faster than GStreamer's videoconvert and jpegdec.
#pragma once

#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/frame_store.h"
#include "capture/media_subtype.h"

namespace kv {

// Where each plane of a raw frame lies in its buffer. Offsets and strides come from the
// buffer's video meta when it has one (cameras with padded rows), else from the caps.
struct RawLayout {
    std::size_t offset[3] = {0, 0, 0};
    std::size_t stride[3] = {0, 0, 0};
    std::size_t bytes = 0;  // bytes the layout needs
};

// The default layout GStreamer gives a frame of this format (rows rounded up to 4 bytes).
RawLayout defaultLayout(const Capability& format);

class FrameConverter {
public:
    explicit FrameConverter(const Capability& format);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    const Capability& format() const { return format_; }

    // Converts one frame into out (already format().size). False, leaving out unspecified,
    // when the data is shorter than a frame, or a JPEG does not decode to that size; why is
    // then in lastProblem().
    bool convert(const std::uint8_t* data, std::size_t size, const RawLayout& layout,
                 BgrFrame& out);
    bool convert(GstBuffer* buffer, BgrFrame& out);

    const std::string& lastProblem() const { return problem_; }

private:
    bool convertRaw(const std::uint8_t* data, std::size_t size, const RawLayout& layout,
                    BgrFrame& out);
    bool decodeJpeg(const std::uint8_t* data, std::size_t size, BgrFrame& out);

    Capability format_;
    void* jpeg_ = nullptr;  // tjhandle, created at the first JPEG
    std::string problem_;
};

}  // namespace kv
