#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// Binarises a grey 8-bit picture in place by local thresholds (Sauvola's rule on the picture
// with its illumination divided out), so text stays black and paper white under shading and
// shadows; every pixel becomes 0 or 255. Pictures of another type are left unchanged.
void adaptiveThreshold(cv::Mat& grey);

}  // namespace kv::analysis
