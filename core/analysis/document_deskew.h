#pragma once

#include <opencv2/core.hpp>

#include "analysis/quad.h"

namespace kv::analysis {

// The document inside `quad` warped to an upright rectangle with the page's real aspect ratio
// (perspective taken into account) at the pixel density it has in the picture; empty when the
// quad is degenerate.
cv::Mat cropDocument(const cv::Mat& picture, const Quad& quad);

// Width over height of the flat rectangle that projects to `quad` in a picture of `frame`
// (pinhole camera, principal point at the frame centre); falls back to mean side lengths when
// the view is close to affine. 0 when the quad is degenerate.
double estimateAspectRatio(const Quad& quad, cv::Size frame);

}  // namespace kv::analysis
