#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// Number of pixels that really changed between two frames of equal size (0 when sizes differ or
// either is empty); insensitive to sensor noise and small exposure flicker. Frames are BGR, BGRx
// or grey 8-bit; the count is on the scale of the frames' own pixels.
unsigned compareFrames(const cv::Mat& current, const cv::Mat& previous);

}  // namespace kv::analysis
