#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "analysis/quad.h"

namespace kv::analysis {

// Every page, card or receipt lying in the picture (BGR or grey), largest first. A fast search
// on a reduced copy, then corners refined at full resolution.
//
// thresholdHint is the caller's grey-level threshold (128 for the preview, the picture's Otsu
// threshold for captures). The finder models the desk from the picture itself, which is more
// reliable than one global level on uneven light, so the hint is not needed and is ignored.
std::vector<Quad> findDocuments(const cv::Mat& picture, int thresholdHint = -1);

}  // namespace kv::analysis
