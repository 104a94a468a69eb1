#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "analysis/quad.h"

namespace kv::analysis {

// Joins the two pages of an open book found as two documents: they share the gutter as a side,
// and the top and the bottom of one run straight on into the other's. Two separate sheets
// seldom touch along a whole side with both their ends aligned, and where they lie a little
// apart, the desk shows between them. `picture` is what they were found in (8-bit, 1, 3 or 4
// channels).
void joinSpreadHalves(std::vector<Quad>& quads, const cv::Mat& picture);

// Joins the two pieces of a document that something lying across it splits (an arm reaching over a
// page): they lie in line as a spread's halves do, apart by a gap that `covered` says is no desk.
// Across a corner, only one side of each runs on into the other's, and the corner neither shows
// lies where `covered` says is no desk too.
void joinPiecesAcrossOccluders(std::vector<Quad>& quads, cv::Size frame,
                               const std::function<bool(const Quad& gap)>& covered);

}  // namespace kv::analysis
