#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// The page with its paper flattened to white: uneven light, shadows and paper tint divided out,
// while ink, coloured stamps and photos keep their tones. Takes BGR (grey and BGRx are accepted)
// 8-bit, returns BGR of the same size; an empty Mat when it cannot.
cv::Mat removeBackground(const cv::Mat& bgr);

}  // namespace kv::analysis
