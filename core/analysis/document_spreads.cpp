#include "analysis/document_spreads.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace kv::analysis {
namespace {

// How far apart the two ends of the gutter may be found on the two pages, as a share of the
// gutter's length: its shading hides a band of the paper.
constexpr double kGutterTolerance = 0.15;
// How far off the joined top and bottom may bend, as a share of the frame's diagonal.
constexpr double kStraightTolerance = 0.005;
// How far either side of the spread's top and bottom the colour is looked at across a gap between
// the halves, as a share of the frame's diagonal; gaps narrower than two of these show nothing.
constexpr double kProbeShare = 0.003;
// A colour step smaller than this (0..255 per channel) across both ends of the gap: the desk runs
// on between the halves. A book's shaded gutter steps against the desk by 17 and more.
constexpr double kFlatStep = 8;

cv::Vec3f colourAt(const cv::Mat& picture, int x, int y) {
    const std::uint8_t* p = picture.ptr<std::uint8_t>(y) + x * picture.channels();
    return picture.channels() == 1 ? cv::Vec3f(p[0], p[0], p[0]) : cv::Vec3f(p[0], p[1], p[2]);
}

// How much the colour steps across the stretch from u to v of the spread's outline, from the
// mean colours just inside and just outside its middle half; nullopt where the stretch is too
// short or leaves the picture.
std::optional<double> stepAcross(const cv::Mat& picture, cv::Point2f u, cv::Point2f v,
                                 cv::Point2f inside, float probe) {
    const cv::Point2f along = v - u;
    const auto length = static_cast<float>(cv::norm(along));
    if (length < 2 * probe) return std::nullopt;
    cv::Point2f normal(-along.y / length, along.x / length);
    if (normal.dot(inside - (u + v) * 0.5f) < 0) normal = -normal;
    const cv::Rect frame(0, 0, picture.cols, picture.rows);
    cv::Vec3f in, out;
    int count = 0;
    for (float t = 0.25f; t <= 0.75f; t += 1.0f / length) {
        const cv::Point2f p = u + along * t;
        const cv::Point a(p + normal * probe), b(p - normal * probe);
        if (!frame.contains(a) || !frame.contains(b)) continue;
        in += colourAt(picture, a.x, a.y);
        out += colourAt(picture, b.x, b.y);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return cv::norm(in - out) / count;
}

// Whether the desk runs on between two halves set apart: where the spread's top and bottom cross
// the gap, the colour does not step. A book's gutter is its paper, shaded, and steps against the
// desk there like the rest of the book's edge.
bool deskBetweenHalves(const cv::Mat& picture, const Quad& spread, cv::Point2f a0, cv::Point2f b0,
                       cv::Point2f a1, cv::Point2f b1, float probe) {
    const cv::Point2f inside = quadCentre(spread);
    const auto top = stepAcross(picture, a0, b0, inside, probe);
    const auto bottom = stepAcross(picture, a1, b1, inside, probe);
    if (!top && !bottom) return false;
    return (!top || *top < kFlatStep) && (!bottom || *bottom < kFlatStep);
}

double distanceToLine(cv::Point2f p, cv::Point2f a, cv::Point2f b) {
    const cv::Point2f d = b - a;
    const double length = cv::norm(d);
    return length > 0 ? std::abs(d.cross(p - a)) / length : cv::norm(p - a);
}

// The spread of a and b, when b continues a across one of a's sides.
std::optional<Quad> spreadOf(const Quad& a, const Quad& b, const cv::Mat& picture) {
    const double diagonal = std::hypot(picture.cols, picture.rows);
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
            if (!isConvexQuad(joined)) continue;
            const auto probe = static_cast<float>(kProbeShare * diagonal);
            if (deskBetweenHalves(picture, joined, a0, q[(j + 1) % 4], a1, q[j], probe)) continue;
            return joined;
        }
    }
    return std::nullopt;
}

}  // namespace

void joinSpreadHalves(std::vector<Quad>& quads, const cv::Mat& picture) {
    for (std::size_t i = 0; i < quads.size(); ++i) {
        for (std::size_t j = i + 1; j < quads.size(); ++j) {
            const auto spread = spreadOf(quads[i], quads[j], picture);
            if (!spread) continue;
            quads[i] = *spread;
            quads.erase(quads.begin() + static_cast<long>(j));
            j = i;  // the spread may meet yet another piece
        }
    }
}

}  // namespace kv::analysis
