#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "analysis/document_lines.h"
#include "analysis/document_outline.h"

namespace kv::analysis {

// A side found on an edge inside a document (where a card's band or a receipt's barcode strip
// begins) moves out to the parallel edge just beyond it when what lies between differs from the
// desk: the strip is part of the document. `foreground` marks what differs from the desk.
void growToOuterEdges(std::vector<Outline>& outlines, const std::vector<EdgeLine>& lines,
                      const cv::Mat& foreground);

}  // namespace kv::analysis
