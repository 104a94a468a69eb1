// The working picture of a still capture and the tags its files carry.
#pragma once

#include <opencv2/core.hpp>

namespace kv::output {

// Pictures made from a fresh canvas or an analysis result start with these tags.
inline constexpr int kDefaultDpi = 96;
inline constexpr int kDefaultJpegQuality = 90;

struct StillImage {
    // Rows top-down. CV_8UC3 in the byte order blue, green, red, or CV_8UC1 grey.
    cv::Mat pixels;
    // A CV_8UC1 picture that holds only 0 (black) and 255 (white) and is written with one bit
    // per pixel wherever the format allows it.
    bool bilevel = false;
    int dpi = kDefaultDpi;  // written as kDefaultDpi when not positive
    int jpegQuality = kDefaultJpegQuality;
};

}  // namespace kv::output
