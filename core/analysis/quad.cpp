#include "analysis/quad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace kv::analysis {
namespace {

// Twice the signed area of the triangle o, a, b: positive when the turn is clockwise on screen,
// zero when the points are in line.
double cross(cv::Point2d o, cv::Point2d a, cv::Point2d b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

double polygonArea(const std::vector<cv::Point2f>& polygon) {
    return polygon.size() < 3 ? 0.0 : std::abs(cv::contourArea(polygon));
}

std::vector<cv::Point2f> clipConvex(const std::vector<cv::Point2f>& subject,
                                    const std::vector<cv::Point2f>& clip) {
    if (subject.size() < 3 || clip.size() < 3) return {};
    const double winding = cv::contourArea(clip, true);
    if (winding == 0) return {};
    // Inside is where each clip edge turns the same way as the clip's winding; points on an edge
    // count as inside, so shared edges survive.
    const double sign = winding > 0 ? 1.0 : -1.0;
    // Room for a vertex more at each clip edge, as a convex polygon gains at most one there.
    const std::size_t room = subject.size() + clip.size();
    std::vector<cv::Point2d> out, in;
    out.reserve(room);
    in.reserve(room);
    out.assign(subject.begin(), subject.end());
    for (std::size_t i = 0; i < clip.size() && !out.empty(); ++i) {
        const cv::Point2d a = clip[i], b = clip[(i + 1) % clip.size()];
        in.swap(out);
        out.clear();
        for (std::size_t k = 0; k < in.size(); ++k) {
            const cv::Point2d p = in[k], q = in[(k + 1) % in.size()];
            const double sp = sign * cross(a, b, p), sq = sign * cross(a, b, q);
            if (sp >= 0) out.push_back(p);
            if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0))
                out.push_back(p + (q - p) * (sp / (sp - sq)));
        }
    }
    return std::vector<cv::Point2f>(out.begin(), out.end());
}

double quadArea(const Quad& quad) {
    double twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f& a = quad.corners[i];
        const cv::Point2f& b = quad.corners[(i + 1) % 4];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::abs(twice) / 2;
}

// A degenerate outline must not upset the convex intersection: its hull is clipped.
std::vector<cv::Point2f> clippedToFrame(const Quad& quad, cv::Size frame) {
    std::vector<cv::Point2f> hull;
    cv::convexHull(std::vector<cv::Point2f>(quad.corners.begin(), quad.corners.end()), hull);
    if (hull.size() < 3) return {};
    const auto w = static_cast<float>(frame.width);
    const auto h = static_cast<float>(frame.height);
    // Clipping keeps a hull lying in the frame as it is, point for point.
    if (std::all_of(hull.begin(), hull.end(), [&](const cv::Point2f& p) {
            return p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h;
        }))
        return hull;
    const std::vector<cv::Point2f> box{{0, 0}, {w, 0}, {w, h}, {0, h}};
    return clipConvex(hull, box);
}

double overlapArea(const Quad& a, const Quad& b) {
    return polygonArea(clipConvex(std::vector<cv::Point2f>(a.corners.begin(), a.corners.end()),
                                  std::vector<cv::Point2f>(b.corners.begin(), b.corners.end())));
}

FramePart framePart(const Quad& quad, cv::Size frame) {
    if (frame.width <= 0 || frame.height <= 0) return {};
    FramePart part{clippedToFrame(quad, frame)};
    part.area = polygonArea(part.polygon);
    return part;
}

double jaccard(const Quad& a, const Quad& b, cv::Size frame) {
    return jaccard(framePart(a, frame), framePart(b, frame));
}

double jaccard(const FramePart& a, const FramePart& b) {
    if (a.area <= 0 || b.area <= 0) return 0;
    const double inter = polygonArea(clipConvex(a.polygon, b.polygon));
    const double uni = a.area + b.area - inter;
    return uni > 0 ? std::clamp(inter / uni, 0.0, 1.0) : 0.0;
}

Quad orderCorners(std::span<const cv::Point2f, 4> corners) {
    cv::Point2f centre(0, 0);
    for (const auto& c : corners) centre += c * 0.25f;
    // With rows growing downwards, increasing atan2 goes clockwise on screen.
    std::array<std::pair<float, cv::Point2f>, 4> byAngle;
    for (std::size_t i = 0; i < 4; ++i) {
        byAngle[i] = {std::atan2(corners[i].y - centre.y, corners[i].x - centre.x), corners[i]};
    }
    std::sort(byAngle.begin(), byAngle.end(),
              [](const auto& p, const auto& q) { return p.first < q.first; });
    std::array<cv::Point2f, 4> sorted;
    for (std::size_t i = 0; i < 4; ++i) sorted[i] = byAngle[i].second;
    const auto first = std::min_element(
        sorted.begin(), sorted.end(),
        [](const cv::Point2f& p, const cv::Point2f& q) { return p.x + p.y < q.x + q.y; });
    // Starts at the smallest x + y, so an upright rectangle comes out top left, top right, bottom
    // right, bottom left. On a tie the earlier angle wins.
    std::rotate(sorted.begin(), first, sorted.end());
    return Quad{sorted};
}

// All four turns must go the same way, in either winding. A self-crossing outline changes
// direction and fails, as does one with a straight corner or a side of almost no length.
bool isConvexQuad(const Quad& quad) {
    int sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f& a = quad.corners[i];
        const cv::Point2f& b = quad.corners[(i + 1) % 4];
        const cv::Point2f& c = quad.corners[(i + 2) % 4];
        if (cv::norm(b - a) < 1e-3) return false;
        const double cross = static_cast<double>(b.x - a.x) * (c.y - b.y) -
                             static_cast<double>(b.y - a.y) * (c.x - b.x);
        if (std::abs(cross) < 1e-9) return false;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

cv::Point2f quadCentre(const Quad& quad) {
    const auto& c = quad.corners;
    return (c[0] + c[1] + c[2] + c[3]) * 0.25f;
}

// The smallest signed distance to the four side lines, for a convex outline. In a 10 x 10 square
// at the origin, (2, 5) gives 2 and (-3, 5) gives -3. Outside, it measures to a line, not to the
// nearest corner: (-3, -4) gives -4.
float depthInside(const Quad& quad, cv::Point2f p) {
    const auto& c = quad.corners;
    const cv::Point2f centre = quadCentre(quad);
    float depth = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = c[i], b = c[(i + 1) % 4];
        const auto length = static_cast<float>(cv::norm(b - a));
        if (length < 1e-3f) return -std::numeric_limits<float>::max();
        // Signed distance from the side's line, positive towards the centre.
        const float sign = (b - a).cross(centre - a) < 0 ? -1.0f : 1.0f;
        depth = std::min(depth, sign * static_cast<float>((b - a).cross(p - a)) / length);
    }
    return depth;
}

}  // namespace kv::analysis
