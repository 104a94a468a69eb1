#pragma once

#include <algorithm>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

namespace kv::analysis {

// A long straight edge of the reduced picture: collinear segments joined (a finger over a page's
// side splits it into pieces that still make one line).
struct EdgeLine {
    cv::Point2f point;              // on the line
    cv::Point2f direction;          // unit
    std::vector<cv::Vec2f> pieces;  // covered stretches, positions along direction from point
    float length = 0;               // covered length in all
    bool onFrame = false;           // the frame's own edge, standing in for a side cut off by it

    // Covered share of the stretch [from, to] (positions along the line). Here, to be inlined
    // into the search for outlines, which asks it tens of thousands of times a picture.
    float coverage(float from, float to) const {
        if (to < from) std::swap(from, to);
        const float span = to - from;
        if (span <= 0) return 0;
        float covered = 0;
        for (const auto& p : pieces)
            covered += std::max(0.0f, std::min(to, p[1]) - std::max(from, p[0]));
        return std::min(1.0f, covered / span);
    }
};

// Straight edges at least minLength long in the reduced BGR picture, and in the desk contrast
// picture when one is given (the edges of colours that differ from the desk in hue only),
// longest first, at most maxLines of them and a third as many again of the shorter ones with desk
// along one side only, followed by the frame's four edges. Edges that run
// across the whole frame with desk along both sides (stripes and grout lines of a patterned
// desk) are no page's side: they go to deskLines instead when it is given. `patternedDesk` says
// whether the desk has a pattern of its own to show such lines.
std::vector<EdgeLine> findEdgeLines(const cv::Mat& smallBgr, const cv::Mat& deskContrast,
                                    float minLength, int maxLines, bool patternedDesk,
                                    std::vector<EdgeLine>* deskLines = nullptr);

}  // namespace kv::analysis
