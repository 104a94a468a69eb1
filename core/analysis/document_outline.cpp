#include "analysis/document_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

namespace kv::analysis {
namespace {

// A region this much smaller or larger than its outline is not one document alone.
constexpr double kMinFill = 0.85;
constexpr double kMaxFill = 1.2;
// A run of a region's hull shorter than this share of its longest is no side of a page cut at a
// corner of the frame.
constexpr double kShortRun = 0.2;

struct Edge {
    cv::Point2f a, b;
    double length;
    bool onFrame;
};

// Edges pooled into one side. Direction and anchor stay those of the edge that opened the group,
// while points and length grow with each edge that joins.
struct SideGroup {
    std::vector<cv::Point2f> points;
    cv::Point2f direction;  // of its longest edge
    cv::Point2f anchor;
    double length = 0;
    bool onFrame = false;
};

// The cross product of two unit directions is the sine of their angle, so edges running opposite
// ways still match. Both ends must also lie near the group's line, within 3% of its length so far:
// 12 pixels for a length of 400, never under 2. The edge's length must not be zero.
bool collinear(const SideGroup& g, const Edge& e) {
    const cv::Point2f d = (e.b - e.a) * static_cast<float>(1.0 / e.length);
    if (std::abs(g.direction.cross(d)) > std::sin(10.0 * std::numbers::pi / 180)) return false;
    const float tolerance = std::max(2.0f, 0.03f * static_cast<float>(g.length));
    const auto off = [&](cv::Point2f p) { return std::abs(g.direction.cross(p - g.anchor)); };
    return off(e.a) < tolerance && off(e.b) < tolerance;
}

// The longest straight runs of the polygon, collinear pieces joined (a finger over a side splits
// it), frame edges after the real ones (or before their short ones), longest first.
std::vector<SideGroup> pickSides(std::vector<Edge> edges, FrameSides frameSides) {
    double longest = 0;
    for (const Edge& e : edges) longest = std::max(longest, e.length);
    // With a longest edge of 300, runs under 60 rank behind the frame's edges; with Fallback the
    // limit is 0 and no run does.
    const double shortRun = frameSides == FrameSides::BeforeShortRuns ? kShortRun * longest : 0;
    const auto rank = [&](const Edge& e) {
        if (e.onFrame) return 1;
        return e.length < shortRun ? 2 : 0;
    };
    std::sort(edges.begin(), edges.end(), [&](const Edge& p, const Edge& q) {
        if (rank(p) != rank(q)) return rank(p) < rank(q);
        return p.length > q.length;
    });
    std::vector<SideGroup> groups;
    for (const Edge& e : edges) {
        // Keeps the divisions by length, here and in collinear, away from zero.
        if (e.length < 1e-3) continue;
        bool merged = false;
        for (auto& g : groups) {
            if (g.onFrame == e.onFrame && collinear(g, e)) {
                g.points.push_back(e.a);
                g.points.push_back(e.b);
                g.length += e.length;
                merged = true;
                break;
            }
        }
        // Once four groups exist the loop goes on, since later edges may still join one of them.
        if (merged || groups.size() >= 4) continue;
        SideGroup g;
        g.points = {e.a, e.b};
        g.direction = (e.b - e.a) * static_cast<float>(1.0 / e.length);
        g.anchor = e.a;
        g.length = e.length;
        g.onFrame = e.onFrame;
        groups.push_back(g);
    }
    return groups;
}

// Share of the outline's visible part that the region covers.
double fill(const Outline& outline, cv::Size frame) {
    const auto quad = outlineCorners(outline);
    if (!quad) return 0;
    const auto w = static_cast<float>(frame.width);
    const auto h = static_cast<float>(frame.height);
    const std::vector<cv::Point2f> box{{0, 0}, {w, 0}, {w, h}, {0, h}};
    // The region ends at the frame but the corners may lie outside it, so only the visible part is
    // compared. A region of 760 in an outline of 1000 with 800 visible fills 0.95, not 0.76.
    const double area = polygonArea(
        clipConvex(std::vector<cv::Point2f>(quad->corners.begin(), quad->corners.end()), box));
    return area > 0 ? outline.regionArea / area : 0;
}

}  // namespace

bool alongFrameEdge(cv::Point2f a, cv::Point2f b, cv::Size frame, float slack) {
    const float right = static_cast<float>(frame.width) - 1 - slack;
    const float bottom = static_cast<float>(frame.height) - 1 - slack;
    return (a.x <= slack && b.x <= slack) || (a.y <= slack && b.y <= slack) ||
           (a.x >= right && b.x >= right) || (a.y >= bottom && b.y >= bottom);
}

SideLine sideThrough(cv::Point2f a, cv::Point2f b) {
    const cv::Point2f d = b - a;
    const auto length = static_cast<float>(cv::norm(d));
    return {a, length > 0 ? d * (1.0f / length) : cv::Point2f(1, 0)};
}

// For unit directions denom is the sine of the angle between the sides, and t is the distance from
// p's point to the crossing.
std::optional<cv::Point2f> intersectSides(const SideLine& p, const SideLine& q) {
    const float denom = p.direction.cross(q.direction);
    if (std::abs(denom) < 1e-4f) return std::nullopt;
    const float t = (q.point - p.point).cross(q.direction) / denom;
    return p.point + p.direction * t;
}

std::optional<std::array<cv::Point2f, 2>> sideSpan(const Outline& outline, std::size_t i) {
    const auto from = intersectSides(outline.sides[(i + 3) % 4], outline.sides[i]);
    const auto to = intersectSides(outline.sides[i], outline.sides[(i + 1) % 4]);
    if (!from || !to) return std::nullopt;
    return std::array<cv::Point2f, 2>{*from, *to};
}

// The normal is flipped when it faces `inside`, because a side's direction may point either way
// along it. The direction must be unit length for the distance to be in pixels.
void moveSide(SideLine& side, cv::Point2f inside, float distance) {
    cv::Point2f outward(-side.direction.y, side.direction.x);
    if (outward.dot(inside - side.point) > 0) outward = -outward;
    side.point += outward * distance;
    side.onFrame = side.onFrame && distance == 0;
}

std::optional<Quad> outlineCorners(const Outline& outline) {
    std::array<cv::Point2f, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = intersectSides(outline.sides[i], outline.sides[(i + 1) % 4]);
        if (!c) return std::nullopt;
        corners[i] = *c;
    }
    // After this the corners' order is that of orderCorners, so a corner's index need not match a
    // side's number.
    Quad quad = orderCorners(corners);
    if (!isConvexQuad(quad)) return std::nullopt;
    return quad;
}

std::optional<Outline> outlineRegion(const std::vector<cv::Point>& contour, cv::Size frame,
                                     FrameSides frameSides) {
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    if (hull.size() < 3) return std::nullopt;
    std::vector<cv::Point> polygon;
    // One percent of the hull's perimeter, 10 pixels for 1000; the floor of 1.5 takes over below
    // 150.
    const double tolerance = std::max(1.5, 0.01 * cv::arcLength(hull, true));
    cv::approxPolyDP(hull, polygon, tolerance, true);
    if (polygon.size() < 3) return std::nullopt;

    // Simplified edges can end a few pixels short of the frame, so the wider slack still counts
    // them as lying on it.
    const auto frameSlack =
        static_cast<float>(frameSides == FrameSides::BeforeShortRuns ? tolerance : 1.0);
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point2f a = polygon[i];
        const cv::Point2f b = polygon[(i + 1) % polygon.size()];
        edges.push_back({a, b, cv::norm(b - a), alongFrameEdge(a, b, frame, frameSlack)});
    }
    const std::vector<SideGroup> groups = pickSides(edges, frameSides);
    if (groups.size() < 4) return std::nullopt;

    // Around the outline in order of the sides' middles seen from the hull's centre.
    cv::Point2f centre(0, 0);
    for (const auto& p : hull) centre += cv::Point2f(p);
    centre *= 1.0f / static_cast<float>(hull.size());
    std::array<std::pair<double, std::size_t>, 4> order;
    for (std::size_t i = 0; i < 4; ++i) {
        cv::Point2f mid(0, 0);
        for (const auto& p : groups[i].points) mid += p;
        mid *= 1.0f / static_cast<float>(groups[i].points.size());
        // With y pointing down, ascending angles run clockwise on screen: top near -90 degrees,
        // right 0, bottom 90. A left side may sort first or last, near -180 or 180, which leaves
        // the neighbours the same.
        order[i] = {std::atan2(mid.y - centre.y, mid.x - centre.x), i};
    }
    std::sort(order.begin(), order.end());

    Outline outline;
    // Taken from the contour, not the hull, so that bites out of the region lower its fill in
    // looksWhole.
    outline.regionArea = cv::contourArea(contour);
    for (std::size_t i = 0; i < 4; ++i) {
        const SideGroup& g = groups[order[i].second];
        cv::Vec4f line;
        // Fits the end points of the group's edges, not the contour's pixels; fitLine returns the
        // unit direction first, then a point on the line.
        cv::fitLine(g.points, line, cv::DIST_L2, 0, 0.01, 0.01);
        outline.sides[i].direction = cv::Point2f(line[0], line[1]);
        outline.sides[i].point = cv::Point2f(line[2], line[3]);
        outline.sides[i].onFrame = g.onFrame;
    }
    // An outline that is returned therefore has four corners forming a convex quad.
    if (!outlineCorners(outline)) return std::nullopt;
    return outline;
}

bool looksWhole(const std::optional<Outline>& outline, cv::Size frame) {
    if (!outline) return false;
    const double f = fill(*outline, frame);
    return f >= kMinFill && f <= kMaxFill;
}

}  // namespace kv::analysis
