#include "analysis/document_grow.h"

#include <cmath>

#include "analysis/document_checks.h"

namespace kv::analysis {
namespace {

constexpr float kMaxTurn = 0.05f;        // sine of the largest angle to the side
constexpr float kMinGrow = 2.0f;         // reduced pixels
constexpr float kMaxGrowShare = 0.3f;    // of the document's depth behind the side
constexpr float kMinCoverage = 0.6f;     // of the side's length, by the outer edge
constexpr double kMinStripShare = 0.8;   // of the strip differing from the desk
constexpr double kMaxBeyondShare = 0.5;  // of a strip just beyond the outer edge
constexpr float kBeyond = 4.0f;          // reduced pixels

// The outer edge for side i of the outline, if there is one.
const EdgeLine* outerEdge(const Outline& outline, std::size_t i, const std::vector<EdgeLine>& lines,
                          const cv::Mat& foreground) {
    const SideLine& side = outline.sides[i];
    const auto span = sideSpan(outline, i);
    if (!span) return nullptr;
    const auto& [a, b] = *span;
    const cv::Point2f middle = (a + b) * 0.5f;
    const SideLine& opposite = outline.sides[(i + 2) % 4];
    const float behind = opposite.direction.cross(middle - opposite.point);
    // Outward: away from the opposite side.
    cv::Point2f outward(-side.direction.y, side.direction.x);
    if (std::abs(opposite.direction.cross(middle + outward - opposite.point)) < std::abs(behind)) {
        outward = -outward;
    }
    const float maxGrow = kMaxGrowShare * std::abs(behind);
    const EdgeLine* best = nullptr;
    float bestGrow = 0;
    for (const EdgeLine& line : lines) {
        if (line.onFrame || std::abs(line.direction.cross(side.direction)) > kMaxTurn) continue;
        // How far out the line lies at both ends of the side.
        const auto offset = [&](cv::Point2f p) {
            return line.direction.cross(p - line.point) / line.direction.cross(outward);
        };
        const float ga = -offset(a), gb = -offset(b);
        if (std::min(ga, gb) < kMinGrow || std::max(ga, gb) > maxGrow) continue;
        const float ta = (a + outward * ga - line.point).dot(line.direction);
        const float tb = (b + outward * gb - line.point).dot(line.direction);
        if (line.coverage(ta, tb) < kMinCoverage) continue;
        const float grow = 0.5f * (ga + gb);
        // Document up to the edge, desk beyond it.
        if (grow <= bestGrow ||
            stripShare(foreground, a, b, outward, 0.2f * grow, 0.8f * grow) < kMinStripShare ||
            stripShare(foreground, a, b, outward, grow + 1, grow + kBeyond) > kMaxBeyondShare) {
            continue;
        }
        best = &line;
        bestGrow = grow;
    }
    return best;
}

}  // namespace

void growToOuterEdges(std::vector<Outline>& outlines, const std::vector<EdgeLine>& lines,
                      const cv::Mat& foreground) {
    for (Outline& outline : outlines) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (outline.sides[i].onFrame) continue;
            const EdgeLine* edge = outerEdge(outline, i, lines, foreground);
            if (!edge) continue;
            outline.sides[i].point = edge->point;
            outline.sides[i].direction = edge->direction;
        }
    }
}

}  // namespace kv::analysis
