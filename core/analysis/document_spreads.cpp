#include "analysis/document_spreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "analysis/document_outline.h"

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
// Something lying across a document and splitting it is at least this wide, as a share of the
// frame's diagonal: a finger.
constexpr double kMinOccluderShare = 0.006;
// Sides of a document meet at 53 to 127 degrees (the sine of the angle between them).
constexpr float kMinCornerSine = 0.8f;
// Share of the gap another document may cover: its corner reaching in.
constexpr double kMaxDocumentAcross = 0.1;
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

// Two outlines in line: b continues a across a's side from a0 to a1, b's side facing it running
// from b0 (at a0's end) to b1, and the top and bottom of one run straight on into the other's.
struct InLine {
    Quad joined;  // the far sides of both
    cv::Point2f a0, a1, b0, b1;
};

// The first way b continues a in line that `accept` takes, joined.
template <typename Accept>
std::optional<Quad> joinedInLine(const Quad& a, const Quad& b, double diagonal, Accept&& accept) {
    const auto& p = a.corners;
    const auto& q = b.corners;
    const double straight = kStraightTolerance * diagonal;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // Both go clockwise, so the facing side runs the other way round on b.
            InLine line{{}, p[i], p[(i + 1) % 4], q[(j + 1) % 4], q[j]};
            const cv::Point2f& aFar0 = p[(i + 3) % 4];  // before a0 on a
            const cv::Point2f& aFar1 = p[(i + 2) % 4];  // after a1 on a
            const cv::Point2f& bFar0 = q[(j + 2) % 4];  // after b0 on b
            const cv::Point2f& bFar1 = q[(j + 3) % 4];  // before b1 on b
            if (distanceToLine(line.a0, aFar0, bFar0) > straight ||
                distanceToLine(line.b0, aFar0, bFar0) > straight ||
                distanceToLine(line.a1, aFar1, bFar1) > straight ||
                distanceToLine(line.b1, aFar1, bFar1) > straight) {
                continue;
            }
            line.joined = orderCorners(std::array<cv::Point2f, 4>{aFar1, aFar0, bFar0, bFar1});
            // Of the far sides, not of the facing ones: it holds both.
            if (isConvexQuad(line.joined) && depthInside(line.joined, quadCentre(a)) > 0 &&
                depthInside(line.joined, quadCentre(b)) > 0 && accept(line)) {
                return line.joined;
            }
        }
    }
    return std::nullopt;
}

// b lies past a's side from a0 to a1 across a corner of their document: the side of a after a1
// runs straight on into b's side before its facing one, while a's side before a0 ends against
// what lies across (an arm across a page's corner leaves a wedge of it beyond). Joined, a's three
// other sides and a far side of b that holds all of both.
template <typename Accept>
std::optional<Quad> joinedAcrossCorner(const Quad& a, const Quad& b, double diagonal,
                                       const std::function<bool(const Quad&)>& hidden,
                                       Accept&& accept) {
    const auto& p = a.corners;
    const auto& q = b.corners;
    const double straight = kStraightTolerance * diagonal;
    const auto holds = [&](const Quad& whole, const Quad& part) {
        return std::all_of(part.corners.begin(), part.corners.end(),
                           [&](cv::Point2f c) { return depthInside(whole, c) >= -straight; });
    };
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            InLine line{{}, p[i], p[(i + 1) % 4], q[(j + 1) % 4], q[j]};
            const cv::Point2f& aFar1 = p[(i + 2) % 4];
            const cv::Point2f& bFar1 = q[(j + 3) % 4];
            if (distanceToLine(line.a1, aFar1, bFar1) > straight ||
                distanceToLine(line.b1, aFar1, bFar1) > straight) {
                continue;
            }
            const SideLine before = sideThrough(p[(i + 3) % 4], p[i]);
            const SideLine shared = sideThrough(aFar1, bFar1);
            for (const std::size_t k : {(j + 1) % 4, (j + 2) % 4}) {
                const SideLine far = sideThrough(q[k], q[(k + 1) % 4]);
                if (std::abs(far.direction.cross(before.direction)) < kMinCornerSine ||
                    std::abs(far.direction.cross(shared.direction)) < kMinCornerSine) {
                    continue;
                }
                const auto c0 = intersectSides(before, far);
                const auto c1 = intersectSides(far, shared);
                if (!c0 || !c1) continue;
                line.joined =
                    orderCorners(std::array<cv::Point2f, 4>{*c0, *c1, aFar1, p[(i + 3) % 4]});
                if (!isConvexQuad(line.joined) || !holds(line.joined, a) || !holds(line.joined, b))
                    continue;
                // The corner the pieces do not show lies under what splits them.
                const cv::Point2f mid = (line.a0 + line.b0) * 0.5f;
                if (hidden(orderCorners(std::array<cv::Point2f, 4>{line.a0, *c0, line.b0, mid})) &&
                    accept(line)) {
                    return line.joined;
                }
            }
        }
    }
    return std::nullopt;
}

// Joins two of the quads that `join` makes one of; false when no two join.
template <typename Join>
bool joinOnce(std::vector<Quad>& quads, Join& join) {
    for (std::size_t i = 0; i < quads.size(); ++i) {
        for (std::size_t j = i + 1; j < quads.size(); ++j) {
            const std::optional<Quad> joined = join(quads[i], quads[j]);
            if (!joined) continue;
            quads[i] = *joined;
            quads.erase(quads.begin() + static_cast<long>(j));
            return true;
        }
    }
    return false;
}

// Joins every two of the quads that `join` makes one of. The whole may meet yet another piece,
// one looked at before it too: a page found in two pieces joins them first, then the other page
// of its spread.
template <typename Join>
void joinAll(std::vector<Quad>& quads, Join&& join) {
    while (joinOnce(quads, join)) {
    }
}

}  // namespace

void joinSpreadHalves(std::vector<Quad>& quads, const cv::Mat& picture) {
    const double diagonal = std::hypot(picture.cols, picture.rows);
    const auto probe = static_cast<float>(kProbeShare * diagonal);
    joinAll(quads, [&](const Quad& a, const Quad& b) {
        return joinedInLine(a, b, diagonal, [&](const InLine& l) {
            const double gutter = kGutterTolerance * cv::norm(l.a1 - l.a0);
            return cv::norm(l.a0 - l.b0) <= gutter && cv::norm(l.a1 - l.b1) <= gutter &&
                   !deskBetweenHalves(picture, l.joined, l.a0, l.b0, l.a1, l.b1, probe);
        });
    });
}

void joinPiecesAcrossOccluders(std::vector<Quad>& quads, cv::Size frame,
                               const std::function<bool(const Quad& gap)>& covered) {
    const double diagonal = std::hypot(frame.width, frame.height);
    joinAll(quads, [&](const Quad& a, const Quad& b) -> std::optional<Quad> {
        const auto across = [&](const Quad& near, const Quad& far, const InLine& l) {
            // Each lies past the other's facing side, a gap at least a finger's width between,
            // and no other document across it: three sheets in a row are three documents.
            const Quad gap = orderCorners(std::array<cv::Point2f, 4>{l.a0, l.a1, l.b1, l.b0});
            const auto documentAcross = [&](const Quad& q) {
                return &q != &near && &q != &far &&
                       overlapArea(gap, q) > kMaxDocumentAcross * quadArea(gap);
            };
            return depthInside(near, l.b0) < 0 && depthInside(near, l.b1) < 0 &&
                   depthInside(far, l.a0) < 0 && depthInside(far, l.a1) < 0 &&
                   std::min(cv::norm(l.b0 - l.a0), cv::norm(l.b1 - l.a1)) >=
                       kMinOccluderShare * diagonal &&
                   isConvexQuad(gap) && covered(gap) &&
                   std::none_of(quads.begin(), quads.end(), documentAcross);
        };
        if (auto joined =
                joinedInLine(a, b, diagonal, [&](const InLine& l) { return across(a, b, l); }))
            return joined;
        // Either piece may keep three of the page's sides, and the side in line be at either
        // end of the facing one: both pieces' corners the other way round turn one end into the
        // other.
        const auto reversed = [](const Quad& q) {
            return Quad{{q.corners[3], q.corners[2], q.corners[1], q.corners[0]}};
        };
        for (const auto& pieces : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            const Quad& near = *pieces.first;
            const Quad& far = *pieces.second;
            for (const bool turned : {false, true}) {
                const auto joined = joinedAcrossCorner(
                    turned ? reversed(near) : near, turned ? reversed(far) : far, diagonal, covered,
                    [&](const InLine& l) { return across(near, far, l); });
                if (joined) return joined;
            }
        }
        return std::nullopt;
    });
}

}  // namespace kv::analysis
