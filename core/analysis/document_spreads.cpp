#include "analysis/document_spreads.h"

#include <cmath>
#include <optional>

namespace kv::analysis {
namespace {

// How far apart the two ends of the gutter may be found on the two pages, as a share of the
// gutter's length: its shading hides a band of the paper.
constexpr double kGutterTolerance = 0.15;
// How far off the joined top and bottom may bend, as a share of the frame's diagonal.
constexpr double kStraightTolerance = 0.005;

double distanceToLine(cv::Point2f p, cv::Point2f a, cv::Point2f b) {
    const cv::Point2f d = b - a;
    const double length = cv::norm(d);
    return length > 0 ? std::abs(d.cross(p - a)) / length : cv::norm(p - a);
}

// The spread of a and b, when b continues a across one of a's sides.
std::optional<Quad> spreadOf(const Quad& a, const Quad& b, double diagonal) {
    const auto& p = a.corners;
    const auto& q = b.corners;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // Both go clockwise, so the shared side runs the other way round on b.
            const cv::Point2f& a0 = p[i];
            const cv::Point2f& a1 = p[(i + 1) % 4];
            const double gutter = kGutterTolerance * cv::norm(a1 - a0);
            if (cv::norm(a0 - q[(j + 1) % 4]) > gutter || cv::norm(a1 - q[j]) > gutter) {
                continue;
            }
            const cv::Point2f& aFar0 = p[(i + 3) % 4];  // before a0 on a
            const cv::Point2f& aFar1 = p[(i + 2) % 4];  // after a1 on a
            const cv::Point2f& bFar0 = q[(j + 2) % 4];  // after the shared side's a0 end on b
            const cv::Point2f& bFar1 = q[(j + 3) % 4];  // before its a1 end on b
            const double straight = kStraightTolerance * diagonal;
            if (distanceToLine(a0, aFar0, bFar0) > straight ||
                distanceToLine(q[(j + 1) % 4], aFar0, bFar0) > straight ||
                distanceToLine(a1, aFar1, bFar1) > straight ||
                distanceToLine(q[j], aFar1, bFar1) > straight) {
                continue;
            }
            const Quad joined =
                orderCorners(std::array<cv::Point2f, 4>{aFar1, aFar0, bFar0, bFar1});
            if (isConvexQuad(joined)) return joined;
        }
    }
    return std::nullopt;
}

}  // namespace

void joinSpreadHalves(std::vector<Quad>& quads, cv::Size frame) {
    const double diagonal = std::hypot(frame.width, frame.height);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        for (std::size_t j = i + 1; j < quads.size(); ++j) {
            const auto spread = spreadOf(quads[i], quads[j], diagonal);
            if (!spread) continue;
            quads[i] = *spread;
            quads.erase(quads.begin() + static_cast<long>(j));
            j = i;  // the spread may meet yet another piece
        }
    }
}

}  // namespace kv::analysis
