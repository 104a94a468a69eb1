#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "analysis/document_lines.h"
#include "analysis/document_outline.h"

namespace kv::analysis {

// On a busy desk (stripes, tiles, dots) a page may share the desk's colours, so the desk model
// cannot tell it apart; it still shows as a large area with no texture among the desk's.

// Little of the border is plain: the desk has a texture for plain areas to stand out from. Looks
// at the border alone.
bool busyDesk(const cv::Mat& smallBgr);

// Plain (255) where the colours hardly vary within a few pixels, once dark print is closed over.
cv::Mat plainMask(const cv::Mat& smallBgr);
// The same, of the rows `rows` alone (the window still looks at the rows around them).
cv::Mat plainMask(const cv::Mat& smallBgr, cv::Range rows);

// The outlines of the large, light areas of a mask of plain (or paper-coloured) areas. The narrow
// plain stripes or tile faces that join a page where they share its colour are cut off first: each
// area is taken back to its core, the part farther than a few pixels from texture or the frame,
// outlined, and widened again. Skin inside an outline, given `skin`, counts as its area: fingers on
// a document.
std::vector<Outline> plainOutlines(const cv::Mat& smallBgr, const cv::Mat& plain, double minArea,
                                   const cv::Mat* skin = nullptr);

// The outline and its variants with sides moved onto nearby straight edges: an area's outline is
// rough where a stripe of the page's colour meets its side, the page's edge is not.
std::vector<Outline> alongEdges(const Outline& outline, const std::vector<EdgeLine>& lines);

}  // namespace kv::analysis
