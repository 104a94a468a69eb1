#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <vector>

#include "analysis/document_outline.h"

namespace kv::analysis {

// Identity and bank cards (85.60 x 53.98 mm) often carry a coloured band along a long side; on a
// pale desk a pastel card's body may not differ from the desk, and the band is what shows. Each
// band-shaped region of the foreground mask proposes the card on either side of it.
struct BandCard {
    Outline outline;
    // Little print shows beside the band, as beside a pen or a sleeve: the card's edges must
    // show it.
    bool plain = false;
};
// `regions` are the mask's outer contours as cv::findContours finds them (RETR_EXTERNAL,
// CHAIN_APPROX_SIMPLE): the finder has them already.
std::vector<BandCard> cardsFromBands(const cv::Mat& foreground,
                                     const std::vector<std::vector<cv::Point>>& regions,
                                     double minArea);

// Whether the outline has a card's proportions.
bool cardShaped(const Outline& outline);

// The cards an outline may be part of, some of its sides moved out to the edges outside them
// (for each side, how far out each edge lies): those with a card's proportions. A card found on
// its text panel alone takes the edge of its photo, or of its band, for a side.
std::vector<Outline> cardsAround(const Outline& outline,
                                 const std::array<std::vector<float>, 4>& edges);

}  // namespace kv::analysis
