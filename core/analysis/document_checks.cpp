// Tests that tell a document from what only looks like one.

#include "analysis/document_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <type_traits>

#include "analysis/document_segmentation.h"

namespace kv::analysis {
namespace {

// Pens, rulers and sleeves are thinner than any page or long receipt.
constexpr double kMinElongation = 0.1;
// Area over the half perimeter squared of a rectangle with sides in that ratio.
constexpr double kMinFullness = kMinElongation / ((1 + kMinElongation) * (1 + kMinElongation));
// Skin along the side facing the frame's edge that marks an arm reaching in, and how near the
// frame's edge (reduced pixels) a side of the arm's outline lies along it: a sleeve widening
// towards the frame closes its outline at a slant, a few pixels in at one end.
constexpr double kMaxFarSkin = 0.3;
constexpr float kAlongFrame = 6.0f;
// Long, thin and mostly skin: a finger, or two side by side. A card may be skin-coloured, but it
// is not that long (its short side is 0.63 of its long one), and its edges step clearly.
constexpr double kMaxFingerElongation = 0.5;
constexpr double kMinFingerSkin = 0.6;
// How far a corner of a page cut by the frame may lie outside it, as a share of the frame, and how
// much of the page must show: less is an outline guessed past the frame from a sliver.
constexpr float kMaxOutside = 1.0f;
constexpr double kMinShown = 1.0 / 3;
// A side this close to a line of the desk's pattern lies on it (reduced pixels, sine).
constexpr float kDeskLineDistance = 2.0f;
constexpr float kDeskLineAngle = 0.05f;
// How far past a side's ends a desk line must run on: a share of the side, at least some pixels.
constexpr float kRunOnShare = 0.2f;
constexpr float kMinRunOn = 8.0f;
// A document cut by the frame is taken from the straight edges only where most of it differs
// from the desk: the frame's edge, the desk's lines and a sleeve close bands of plain desk.
constexpr double kMinForeground = 0.5;
// A document is plain in most of its inside, a block of tiles in little of it.
constexpr double kMinPlain = 0.5;
// Share of a document's inside in the desk's bold colours beyond which it is the desk.
constexpr double kMaxBoldDesk = 0.5;
// Reduced pixels a side may lie off another document's side and still be closed on it, and the
// sine of the angle between them.
constexpr float kOnSide = 3.0f;
constexpr float kAlongSide = 0.05f;
// A page of a busy desk's own colours cut by the frame: a large plain area fills this much of it
// and of the band along each side the frame cuts (reduced pixels deep).
constexpr double kPlainPage = 0.8;
constexpr double kPlainToFrame = 0.5;
constexpr float kFrameBand = 6.0f;
// How much more of the band around an outline than of its inside may differ from the desk.
constexpr double kInsideOut = 0.3;
// Most of a band just outside one whole side that differs from the desk: what the outline
// runs into there (a hand at the end of a sleeve).
constexpr double kMaxSideForeign = 0.6;
// Desk contrast of what differs from the desk by far: a hand or a sleeve, not desk in dim light.
constexpr std::uint8_t kFarFromDesk = 200;
// A card's band is at least this thin (shorter over longer extent).
constexpr double kMaxBandElongation = 0.3;
// How far outside an outline its surroundings are looked at (reduced pixels).
constexpr float kRingOffset = 4.0f;
// Fewer colours than this tell nothing.
constexpr std::size_t kMinColours = 12;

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

// Points along each side of the grid overGrid spreads over a quadrilateral.
constexpr int kGridSteps = 12;

// Calls visit(point, x, y) at each point of a grid spread over the quadrilateral that lies in
// the picture; a visit that returns a bool ends the walk by returning false.
template <typename Visit>
void overGrid(const Quad& quad, cv::Size picture, Visit&& visit) {
    // The grid's positions along a side, (i + 0.5) / kGridSteps, worked out once.
    constexpr std::array<float, kGridSteps> kAt = [] {
        std::array<float, kGridSteps> at{};
        for (int i = 0; i < kGridSteps; ++i) at[i] = (static_cast<float>(i) + 0.5f) / kGridSteps;
        return at;
    }();
    const auto& c = quad.corners;
    for (const float u : kAt) {
        const cv::Point2f top = c[0] + (c[1] - c[0]) * u, bottom = c[3] + (c[2] - c[3]) * u;
        const cv::Point2f down = bottom - top;
        for (const float v : kAt) {
            const cv::Point2f p = top + down * v;
            // The pixel holding the point, as cvFloor gives it: in the picture, where no
            // coordinate is negative, the truncated one.
            if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(picture.width) &&
                  p.y < static_cast<float>(picture.height)))
                continue;
            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            if constexpr (std::is_same_v<decltype(visit(p, x, y)), bool>) {
                if (!visit(p, x, y)) return;
            } else {
                visit(p, x, y);
            }
        }
    }
}

// Calls visit(side, point, x, y) at points `offset` pixels outside each side of the
// quadrilateral that lie in the picture.
template <typename Visit>
void aroundSides(const Quad& quad, cv::Size picture, int steps, float offset, Visit&& visit) {
    const auto& c = quad.corners;
    const cv::Point2f centre = quadCentre(quad);
    for (std::size_t k = 0; k < 4; ++k) {
        const cv::Point2f a = c[k], b = c[(k + 1) % 4];
        const float length = static_cast<float>(cv::norm(b - a));
        if (length < 1) continue;
        cv::Point2f outward((b - a).y / length, -(b - a).x / length);
        if (outward.dot((a + b) * 0.5f - centre) < 0) outward = -outward;
        for (int i = 0; i < steps; ++i) {
            const cv::Point2f p =
                a + (b - a) * ((static_cast<float>(i) + 0.5f) / steps) + outward * offset;
            const int x = cvFloor(p.x), y = cvFloor(p.y);
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
            visit(k, p, x, y);
        }
    }
}

// Share of the quadrilateral's visible part set in the mask (what differs from the desk, or skin),
// from a grid of points spread over it, less the part inside `leftOut`.
double foregroundShare(const cv::Mat& foreground, const Quad& quad, const Quad* leftOut = nullptr) {
    int inside = 0, set = 0;
    overGrid(quad, foreground.size(), [&](cv::Point2f p, int x, int y) {
        if (leftOut && depthInside(*leftOut, p) > -kRingOffset) return;
        ++inside;
        set += foreground.at<std::uint8_t>(y, x) != 0 ? 1 : 0;
    });
    return inside > 0 ? static_cast<double>(set) / inside : 0;
}

// How much of a band just outside the quadrilateral's sides differs from the desk: in all, and
// along the side with the most. What differs is set in the mask, or at least `atLeast` in a
// picture of how far from the desk.
struct Surroundings {
    double all = 0;
    double worstSide = 0;
};

Surroundings surroundings(const cv::Mat& foreground, const Quad& quad, std::uint8_t atLeast = 1) {
    constexpr int kSteps = 12;
    std::array<int, 4> seen{}, set{};
    aroundSides(quad, foreground.size(), kSteps, 3.0f,
                [&](std::size_t side, cv::Point2f, int x, int y) {
                    ++seen[side];
                    set[side] += foreground.at<std::uint8_t>(y, x) >= atLeast ? 1 : 0;
                });
    Surroundings out;
    int allSeen = 0, allSet = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        allSeen += seen[k];
        allSet += set[k];
        // A side cut short by the frame tells too little.
        if (seen[k] >= kSteps / 2) {
            out.worstSide = std::max(out.worstSide, static_cast<double>(set[k]) / seen[k]);
        }
    }
    out.all = allSeen > 0 ? static_cast<double>(allSet) / allSeen : 0;
    return out;
}

// Colours on a grid over the quadrilateral's visible part, less the part inside `leftOut`.
std::vector<cv::Vec3b> coloursOver(const cv::Mat& bgr, const Quad& quad, const Quad* leftOut) {
    std::vector<cv::Vec3b> colours;
    overGrid(quad, bgr.size(), [&](cv::Point2f p, int x, int y) {
        if (!leftOut || depthInside(*leftOut, p) <= -kRingOffset) {
            colours.push_back(bgr.at<cv::Vec3b>(y, x));
        }
    });
    return colours;
}

// Colours just outside the quadrilateral's sides, less those inside `leftOut`.
std::vector<cv::Vec3b> coloursAround(const cv::Mat& bgr, const Quad& quad, const Quad& leftOut) {
    std::vector<cv::Vec3b> colours;
    aroundSides(quad, bgr.size(), 24, kRingOffset, [&](std::size_t, cv::Point2f p, int x, int y) {
        if (depthInside(leftOut, p) <= 0) colours.push_back(bgr.at<cv::Vec3b>(y, x));
    });
    return colours;
}

// Channel by channel.
cv::Vec3f medianColour(std::vector<cv::Vec3b> colours) {
    cv::Vec3f m;
    for (int ch = 0; ch < 3; ++ch) {
        const auto middle = colours.begin() + static_cast<long>(colours.size() / 2);
        std::nth_element(colours.begin(), middle, colours.end(),
                         [&](const cv::Vec3b& p, const cv::Vec3b& q) { return p[ch] < q[ch]; });
        m[ch] = (*middle)[ch];
    }
    return m;
}

}  // namespace

double stripShare(const cv::Mat& mask, cv::Point2f a, cv::Point2f b, cv::Point2f normal, float from,
                  float to) {
    return foregroundShare(
        mask, Quad{{a + normal * from, b + normal * from, b + normal * to, a + normal * to}});
}

double sideStripShare(const cv::Mat& mask, const Outline& outline, const Quad& quad, std::size_t i,
                      float from, float to) {
    const auto span = sideSpan(outline, i);
    if (!span) return 0;
    const auto& [a, b] = *span;
    const SideLine& side = outline.sides[i];
    cv::Point2f inward(-side.direction.y, side.direction.x);
    if (inward.dot(quadCentre(quad) - (a + b) * 0.5f) < 0) inward = -inward;
    return stripShare(mask, a, b, inward, from, to);
}

bool onDeskLines(const Outline& outline, const std::vector<EdgeLine>& deskLines) {
    int sides = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const SideLine& side = outline.sides[i];
        if (side.onFrame) continue;
        const auto span = sideSpan(outline, i);
        if (!span) continue;
        const cv::Point2f from = (*span)[0], to = (*span)[1];
        const bool onLine = std::any_of(deskLines.begin(), deskLines.end(), [&](const EdgeLine& l) {
            if (std::abs(l.direction.cross(side.direction)) >= kDeskLineAngle ||
                std::abs(l.direction.cross(side.point - l.point)) >= kDeskLineDistance) {
                return false;
            }
            float a = (from - l.point).dot(l.direction), b = (to - l.point).dot(l.direction);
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

bool cutAtACorner(const Outline& outline) {
    return framedSides(outline) == 2 && !crossesFrame(outline);
}

bool sliverAtACorner(const Outline& outline, float minSide) {
    if (!cutAtACorner(outline)) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto span = sideSpan(outline, i);
        if (!outline.sides[i].onFrame && span && cv::norm((*span)[1] - (*span)[0]) < minSide)
            return true;
    }
    return false;
}

bool touchesFrame(const cv::Rect& box, cv::Size frame) {
    return box.x <= 1 || box.y <= 1 || box.br().x >= frame.width - 1 ||
           box.br().y >= frame.height - 1;
}

bool notADocument(const Outline& outline, const Quad& quad, const cv::Mat& desk,
                  const cv::Mat& foreground, const cv::Mat& deskContrast, PageShown shown) {
    const double inside = foregroundShare(foreground, quad);
    const Surroundings around = surroundings(desk, quad);
    if (around.all > inside + kInsideOut && shown != PageShown::Clearly) return true;
    if (!cutByFrame(outline)) return false;
    if (shown == PageShown::No && inside < kMinForeground) return true;
    const double worstSide = shown == PageShown::Clearly && !deskContrast.empty()
                                 ? surroundings(deskContrast, quad, kFarFromDesk).worstSide
                                 : around.worstSide;
    return worstSide > kMaxSideForeign;
}

bool plainPageToFrame(const Outline& outline, const Quad& quad, const cv::Mat& plainAreas,
                      const cv::Mat& skin) {
    if (!cutByFrame(outline) || plainAreas.empty() ||
        foregroundShare(plainAreas, quad) < kPlainPage) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const bool reaches =
            outline.sides[i].onFrame
                ? sideStripShare(plainAreas, outline, quad, i, 1, kFrameBand) >= kPlainToFrame
                : skin.empty() ||
                      sideStripShare(skin, outline, quad, i, -1, -kFrameBand) <= kMaxFarSkin;
        if (!reaches) return false;
    }
    return true;
}

bool armFromFrame(const Outline& outline, const Quad& quad, const cv::Mat& skin) {
    if (skin.empty()) return false;
    // The frame's edge, or a side along it or past it: a sleeve's edges close the outline there
    // as well as the frame does.
    const auto atFrame = [&](std::size_t i) {
        if (outline.sides[i].onFrame) return true;
        const auto span = sideSpan(outline, i);
        return span && alongFrameEdge((*span)[0], (*span)[1], skin.size(), kAlongFrame);
    };
    std::array<bool, 4> framed{};
    for (std::size_t i = 0; i < 4; ++i) framed[i] = atFrame(i);
    if (std::count(framed.begin(), framed.end(), true) != 1) return false;
    std::size_t far = 0;
    while (!framed[(far + 2) % 4]) ++far;
    return sideStripShare(skin, outline, quad, far, 1, 7) > kMaxFarSkin;
}

bool deskInside(const Quad& quad, const cv::Mat& desk) {
    // foregroundShare(desk, quad) < kMinForeground, a half, counted only until the points left
    // could no longer change it: the finder asks it of every edge outline of a busy desk.
    static_assert(kMinForeground == 0.5);
    int seen = 0, set = 0;
    std::optional<bool> answer;
    overGrid(quad, desk.size(), [&](cv::Point2f, int x, int y) {
        ++seen;
        set += desk.at<std::uint8_t>(y, x) != 0 ? 1 : 0;
        // At most this many more points are seen, each perhaps set.
        const int left = kGridSteps * kGridSteps - seen;
        if (2 * set >= seen + left) {
            answer = false;
        } else if (2 * set + left < seen) {
            answer = true;
        }
        return !answer;
    });
    return answer.value_or(seen == 0 || 2 * set < seen);
}

bool boldDeskInside(const Quad& quad, const cv::Mat& bgr, const cv::Mat& desk) {
    int inside = 0, bold = 0;
    overGrid(quad, desk.size(), [&](cv::Point2f, int x, int y) {
        ++inside;
        bold += desk.at<std::uint8_t>(y, x) == 0 && boldHue(bgr.at<cv::Vec3b>(y, x)) ? 1 : 0;
    });
    return inside > 0 && bold > kMaxBoldDesk * inside;
}

std::optional<std::size_t> sideClosedOn(const Outline& outline, const Quad& quad,
                                        const Quad& other) {
    if (depthInside(other, quadCentre(quad)) > 0) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto span = sideSpan(outline, i);
        if (outline.sides[i].onFrame || !span) continue;
        const cv::Point2f a = (*span)[0], b = (*span)[1];
        const auto length = static_cast<float>(cv::norm(b - a));
        if (length < 1) continue;
        for (std::size_t k = 0; k < 4; ++k) {
            const cv::Point2f from = other.corners[k], along = other.corners[(k + 1) % 4] - from;
            const auto otherLength = static_cast<float>(cv::norm(along));
            if (otherLength < 1) continue;
            const cv::Point2f u = along * (1.0f / otherLength);
            if (std::abs(u.cross(b - a)) > kAlongSide * length ||
                std::abs(u.cross(a - from)) > kOnSide || std::abs(u.cross(b - from)) > kOnSide) {
                continue;
            }
            const float at = u.dot(a - from), bt = u.dot(b - from);
            if (std::min(std::max(at, bt), otherLength) - std::max(std::min(at, bt), 0.0f) >=
                0.5f * length) {
                return i;
            }
        }
    }
    return std::nullopt;
}

bool texturedInside(const Quad& quad, const cv::Mat& plain) {
    return foregroundShare(plain, quad) < kMinPlain;
}

double addedForeground(const cv::Mat& desk, const Quad& inner, const Quad& outer) {
    return foregroundShare(desk, outer, &inner);
}

bool deskBetween(const cv::Mat& desk, const Quad& a, const Quad& b) {
    const cv::Point2f from = quadCentre(a), to = quadCentre(b);
    const int steps = static_cast<int>(cv::norm(to - from));
    int between = 0, differs = 0;
    for (int k = 1; k < steps; ++k) {
        const cv::Point2f p = from + (to - from) * (static_cast<float>(k) / steps);
        const int x = cvRound(p.x), y = cvRound(p.y);
        if (x < 0 || y < 0 || x >= desk.cols || y >= desk.rows || depthInside(a, p) >= 0 ||
            depthInside(b, p) >= 0) {
            continue;
        }
        ++between;
        differs += desk.at<std::uint8_t>(y, x) != 0 ? 1 : 0;
    }
    return differs * 2 <= between;
}

bool mostlySkin(const Quad& quad, const cv::Mat& skin) {
    return !skin.empty() && foregroundShare(skin, quad) > kMinFingerSkin;
}

bool handOutline(const Quad& quad, const cv::Mat& skin, bool clearlyOutlined) {
    return (!clearlyOutlined || elongation(quad) < kMaxFingerElongation) && mostlySkin(quad, skin);
}

bool mostlyInside(const Quad& quad, cv::Size frame) {
    const auto w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    return std::all_of(quad.corners.begin(), quad.corners.end(),
                       [&](const cv::Point2f& c) {
                           return c.x > -kMaxOutside * w && c.x < (1 + kMaxOutside) * w &&
                                  c.y > -kMaxOutside * h && c.y < (1 + kMaxOutside) * h;
                       }) &&
           polygonArea(clippedToFrame(quad, frame)) >= kMinShown * quadArea(quad);
}

bool tooThin(const Quad& quad) {
    // The area too, against the sides' lengths: a pen outlined on a slant has long short sides.
    const auto& c = quad.corners;
    const double halfPerimeter = 0.5 * (cv::norm(c[1] - c[0]) + cv::norm(c[2] - c[1]) +
                                        cv::norm(c[3] - c[2]) + cv::norm(c[0] - c[3]));
    return elongation(quad) < kMinElongation ||
           quadArea(quad) < kMinFullness * halfPerimeter * halfPerimeter;
}

bool deskAdded(const cv::Mat& smallBgr, const Quad& inner, const Quad& outer) {
    // A card's band with the card's pale body added looks the same.
    if (elongation(inner) < kMaxBandElongation) return false;
    const auto added = coloursOver(smallBgr, outer, &inner);
    const auto inside = coloursOver(smallBgr, inner, nullptr);
    const auto around = coloursAround(smallBgr, inner, outer);
    if (added.size() < kMinColours || inside.size() < kMinColours || around.size() < kMinColours) {
        return false;
    }
    const cv::Vec3f addedColour = medianColour(added);
    return cv::norm(addedColour - medianColour(around)) <
           cv::norm(addedColour - medianColour(inside));
}

}  // namespace kv::analysis
