// Tests that tell a document from what only looks like one.

#include "analysis/document_checks.h"

#include <algorithm>
#include <cmath>

namespace kv::analysis {
namespace {

// Pens, rulers and sleeves are thinner than any page or long receipt.
constexpr double kMinElongation = 0.1;
// Skin along the side facing the frame's edge that marks an arm reaching in.
constexpr double kMaxFarSkin = 0.3;
// Long, thin and mostly skin. A card may be skin-coloured, but it is not that long.
constexpr double kMaxFingerElongation = 0.4;
constexpr double kMinFingerSkin = 0.6;
// How far a corner of a page cut by the frame may lie outside it, as a share of the frame.
constexpr float kMaxOutside = 1.0f;
// A side this close to a line of the desk's pattern lies on it (reduced pixels, sine).
constexpr float kDeskLineDistance = 2.0f;
constexpr float kDeskLineAngle = 0.05f;
// How far past a side's ends a desk line must run on: a share of the side, at least some pixels.
constexpr float kRunOnShare = 0.2f;
constexpr float kMinRunOn = 8.0f;
// A document cut by the frame is taken from the straight edges only where most of it differs
// from the desk: the frame's edge, the desk's lines and a sleeve close bands of plain desk.
constexpr double kMinForeground = 0.5;
// How much more of the band around an outline than of its inside may differ from the desk.
constexpr double kInsideOut = 0.3;
// Most of a band just outside one whole side that differs from the desk: what the outline
// runs into there (a hand at the end of a sleeve).
constexpr double kMaxSideForeign = 0.6;

int framedSides(const Outline& outline) {
    const auto& s = outline.sides;
    return s[0].onFrame + s[1].onFrame + s[2].onFrame + s[3].onFrame;
}

// Shorter over longer extent, from the mean lengths of opposite sides.
double elongation(const Quad& q) {
    const auto& c = q.corners;
    const double a = cv::norm(c[1] - c[0]) + cv::norm(c[2] - c[3]);
    const double b = cv::norm(c[3] - c[0]) + cv::norm(c[2] - c[1]);
    return std::max(a, b) > 0 ? std::min(a, b) / std::max(a, b) : 0;
}

// Share of the quadrilateral's visible part that differs from the desk, from a grid of points
// spread over it.
double foregroundShare(const cv::Mat& foreground, const Quad& quad) {
    constexpr int kSteps = 12;
    const auto& c = quad.corners;
    int inside = 0, set = 0;
    for (int i = 0; i < kSteps; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / kSteps;
        const cv::Point2f top = c[0] + (c[1] - c[0]) * u, bottom = c[3] + (c[2] - c[3]) * u;
        for (int j = 0; j < kSteps; ++j) {
            const cv::Point2f p = top + (bottom - top) * ((static_cast<float>(j) + 0.5f) / kSteps);
            const int x = cvFloor(p.x), y = cvFloor(p.y);
            if (x < 0 || y < 0 || x >= foreground.cols || y >= foreground.rows) continue;
            ++inside;
            set += foreground.at<std::uint8_t>(y, x) != 0 ? 1 : 0;
        }
    }
    return inside > 0 ? static_cast<double>(set) / inside : 0;
}

// How much of a band just outside the quadrilateral's sides differs from the desk: in all, and
// along the side with the most.
struct Surroundings {
    double all = 0;
    double worstSide = 0;
};

Surroundings surroundings(const cv::Mat& foreground, const Quad& quad) {
    constexpr int kSteps = 12;
    constexpr float kOffset = 3.0f;
    const auto& c = quad.corners;
    Surroundings out;
    int seen = 0, set = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const cv::Point2f a = c[k], b = c[(k + 1) % 4];
        const cv::Point2f edge = b - a;
        const float length = static_cast<float>(cv::norm(edge));
        if (length < 1) continue;
        // Corners go clockwise on screen, so the outside is to the left of each side.
        const cv::Point2f outward = cv::Point2f(edge.y, -edge.x) * (kOffset / length);
        int sideSeen = 0, sideSet = 0;
        for (int i = 0; i < kSteps; ++i) {
            const cv::Point2f p = a + edge * ((static_cast<float>(i) + 0.5f) / kSteps) + outward;
            const int x = cvFloor(p.x), y = cvFloor(p.y);
            if (x < 0 || y < 0 || x >= foreground.cols || y >= foreground.rows) continue;
            ++sideSeen;
            sideSet += foreground.at<std::uint8_t>(y, x) != 0 ? 1 : 0;
        }
        seen += sideSeen;
        set += sideSet;
        // A side cut short by the frame tells too little.
        if (sideSeen >= kSteps / 2) {
            out.worstSide = std::max(out.worstSide, static_cast<double>(sideSet) / sideSeen);
        }
    }
    out.all = seen > 0 ? static_cast<double>(set) / seen : 0;
    return out;
}

}  // namespace

double stripShare(const cv::Mat& mask, cv::Point2f a, cv::Point2f b, cv::Point2f normal, float from,
                  float to) {
    constexpr int kAlong = 12, kAcross = 12;
    int seen = 0, set = 0;
    for (int i = 0; i < kAlong; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / kAlong;
        for (int j = 0; j < kAcross; ++j) {
            const float v = from + (to - from) * (static_cast<float>(j) + 0.5f) / kAcross;
            const cv::Point2f p = a + (b - a) * u + normal * v;
            const int x = cvFloor(p.x), y = cvFloor(p.y);
            if (x < 0 || y < 0 || x >= mask.cols || y >= mask.rows) continue;
            ++seen;
            set += mask.at<std::uint8_t>(y, x) != 0 ? 1 : 0;
        }
    }
    return seen > 0 ? static_cast<double>(set) / seen : 0;
}

bool onDeskLines(const Outline& outline, const std::vector<EdgeLine>& deskLines) {
    int sides = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const SideLine& side = outline.sides[i];
        if (side.onFrame) continue;
        const auto from = intersectSides(outline.sides[(i + 3) % 4], side);
        const auto to = intersectSides(side, outline.sides[(i + 1) % 4]);
        if (!from || !to) continue;
        const bool onLine = std::any_of(deskLines.begin(), deskLines.end(), [&](const EdgeLine& l) {
            if (std::abs(l.direction.cross(side.direction)) >= kDeskLineAngle ||
                std::abs(l.direction.cross(side.point - l.point)) >= kDeskLineDistance) {
                return false;
            }
            float a = (*from - l.point).dot(l.direction), b = (*to - l.point).dot(l.direction);
            if (a > b) std::swap(a, b);
            const float reach = std::max(kMinRunOn, kRunOnShare * (b - a));
            return l.coverage(a - reach, a) >= 0.5f && l.coverage(b, b + reach) >= 0.5f;
        });
        sides += onLine ? 1 : 0;
    }
    return sides >= 2;
}

bool crossesFrame(const Outline& outline) {
    const auto& s = outline.sides;
    return framedSides(outline) == 2 &&
           ((s[0].onFrame && s[2].onFrame) || (s[1].onFrame && s[3].onFrame));
}

bool cutByFrame(const Outline& outline) {
    return framedSides(outline) > 0;
}

bool touchesFrame(const cv::Rect& box, cv::Size frame) {
    return box.x <= 1 || box.y <= 1 || box.br().x >= frame.width - 1 ||
           box.br().y >= frame.height - 1;
}

bool notADocument(const Outline& outline, const Quad& quad, const cv::Mat& desk,
                  const cv::Mat& foreground, bool clearEdges) {
    const double inside = foregroundShare(foreground, quad);
    const Surroundings around = surroundings(desk, quad);
    if (around.all > inside + kInsideOut) return true;
    return cutByFrame(outline) &&
           ((!clearEdges && inside < kMinForeground) || around.worstSide > kMaxSideForeign);
}

bool armFromFrame(const Outline& outline, const Quad& quad, const cv::Mat& skin) {
    const auto& s = outline.sides;
    if (framedSides(outline) != 1 || skin.empty()) return false;
    std::size_t far = 0;
    while (!s[(far + 2) % 4].onFrame) ++far;
    const auto a = intersectSides(s[(far + 3) % 4], s[far]);
    const auto b = intersectSides(s[far], s[(far + 1) % 4]);
    if (!a || !b) return false;
    const cv::Point2f centre =
        (quad.corners[0] + quad.corners[1] + quad.corners[2] + quad.corners[3]) * 0.25f;
    cv::Point2f inward(-s[far].direction.y, s[far].direction.x);
    if (inward.dot(centre - (*a + *b) * 0.5f) < 0) inward = -inward;
    return stripShare(skin, *a, *b, inward, 1, 7) > kMaxFarSkin;
}

bool deskInside(const Quad& quad, const cv::Mat& desk) {
    return foregroundShare(desk, quad) < kMinForeground;
}

bool finger(const Quad& quad, const cv::Mat& skin) {
    return !skin.empty() && elongation(quad) < kMaxFingerElongation &&
           foregroundShare(skin, quad) > kMinFingerSkin;
}

bool mostlyInside(const Quad& quad, cv::Size frame) {
    const auto w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    return std::all_of(quad.corners.begin(), quad.corners.end(), [&](const cv::Point2f& c) {
        return c.x > -kMaxOutside * w && c.x < (1 + kMaxOutside) * w && c.y > -kMaxOutside * h &&
               c.y < (1 + kMaxOutside) * h;
    });
}

bool tooThin(const Quad& quad) {
    return elongation(quad) < kMinElongation;
}

}  // namespace kv::analysis
