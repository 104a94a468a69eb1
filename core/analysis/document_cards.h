#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "analysis/document_outline.h"

namespace kv::analysis {

// Identity and bank cards (85.60 x 53.98 mm) often carry a coloured band along a long side; on a
// pale desk a pastel card's body may not differ from the desk, and the band is what shows. Each
// band-shaped region of the foreground mask proposes the card on either side of it.
std::vector<Outline> cardsFromBands(const cv::Mat& foreground, double minArea);

}  // namespace kv::analysis
