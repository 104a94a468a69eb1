#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "analysis/quad.h"

namespace kv::analysis {

// Joins the two pages of an open book found as two documents: they share the gutter as a side,
// and the top and the bottom of one run straight on into the other's. Two separate sheets
// seldom touch along a whole side with both their ends aligned.
void joinSpreadHalves(std::vector<Quad>& quads, cv::Size frame);

}  // namespace kv::analysis
