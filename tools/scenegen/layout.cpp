/*
 * Builds a slightly tilted overhead camera and finds positions for documents by random trial.
 * makeCamera composes one matrix from desk to picture; project and unproject run points through it
 * and its inverse. placeDocuments draws a turn and a centre, has placeAt make four picture corners
 * of them, and keeps the candidate if it passes the frame test and lies far enough from the
 * outlines already placed. When one document finds no place, the whole round is dropped and
 * restarted at a smaller scale. The random draws come from the caller's generator, so adding or
 * reordering draws changes what follows.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <opencv2/imgproc.hpp>

namespace kv::scenegen {
namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Each round shrinks the scale by 8 %: by the last, documents are a thousandth of their size.
constexpr int kRounds = 90;

double clampedNormal(Random& random, double sigma, double limit) {
    return std::clamp(random.normal(0, sigma), -limit, limit);
}

std::vector<cv::Point2f> polygon(const Placement& placement) {
    std::vector<cv::Point2f> points;
    for (const auto& c : placement.corners) points.emplace_back(c);
    return points;
}

// Holds the foot of the perpendicular within the segment: with a = (0,0), b = (10,0) and p =
// (13,4), t is 1.3 before the clamp and 1 after, so the distance is 5. A segment of no length
// takes t = 0, which avoids a division by zero.
double pointToSegment(const cv::Point2f& p, const cv::Point2f& a, const cv::Point2f& b) {
    const cv::Point2f ab = b - a;
    const double length2 = ab.dot(ab);
    const double t = length2 > 0 ? std::clamp((p - a).dot(ab) / length2, 0.0, 1.0) : 0.0;
    return cv::norm(p - (a + ab * static_cast<float>(t)));
}

// Distance between two convex polygons; 0 when they touch or overlap.
double separation(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b) {
    std::vector<cv::Point2f> common;
    if (cv::intersectConvexConvex(a, b, common, true) > 0) return 0;
    double best = std::numeric_limits<double>::max();
    // The shortest gap between separate convex polygons has a corner at one end at least. The
    // first pass alone would miss a corner of b that faces the middle of an edge of a.
    for (int pass = 0; pass < 2; ++pass) {
        const auto& points = pass == 0 ? a : b;
        const auto& edges = pass == 0 ? b : a;
        for (const auto& p : points) {
            for (std::size_t i = 0; i < edges.size(); ++i)
                best = std::min(best, pointToSegment(p, edges[i], edges[(i + 1) % edges.size()]));
        }
    }
    return best;
}

// A quarter turn plus a deviation: quarter 1 with a jitter of -7 gives 83 degrees, returned in
// radians.
double orientation(Random& random) {
    const int quarter = random.weighted(std::array<double, 4>{0.45, 0.25, 0.15, 0.15});
    const double jitter =
        random.chance(0.65) ? clampedNormal(random, 3, 10) : random.uniform(-45, 45);
    return (quarter * 90 + jitter) * kDegree;
}

// The centre is given in the picture but the rectangle is laid out on the desk, so that the
// camera's perspective bends its corners. At angle 0 a 200 x 100 document gets the offsets
// (-100,-50), (100,-50), (100,50) and (-100,50), the corner order Placement promises; y points
// down, so a growing angle turns it clockwise on screen.
Placement placeAt(const cv::Point2d& centre, double angle, cv::Size2d sizePx,
                  const Camera& camera) {
    const cv::Point2d deskCentre = camera.unproject(centre);
    const cv::Point2d along(std::cos(angle), std::sin(angle));
    const cv::Point2d down(-along.y, along.x);
    const double hw = sizePx.width / 2, hh = sizePx.height / 2;
    Placement placement;
    const std::array<cv::Point2d, 4> offsets{-along * hw - down * hh, along * hw - down * hh,
                                             along * hw + down * hh, -along * hw + down * hh};
    for (std::size_t i = 0; i < 4; ++i)
        placement.corners[i] = camera.project(deskCentre + offsets[i]);
    return placement;
}

// A negative margin widens the accepted area beyond the frame, which cutByFrame relies on.
bool insideFrame(const Placement& placement, cv::Size frame, double margin) {
    return std::all_of(
        placement.corners.begin(), placement.corners.end(), [&](const cv::Point2d& c) {
            return c.x >= margin && c.y >= margin && c.x <= frame.width - 1 - margin &&
                   c.y <= frame.height - 1 - margin;
        });
}

// Cut by the frame: clearly over the edge, yet mostly in view.
bool cutByFrame(const Placement& placement, cv::Size frame) {
    const auto points = polygon(placement);
    const std::vector<cv::Point2f> box{{-0.5f, -0.5f},
                                       {frame.width - 0.5f, -0.5f},
                                       {frame.width - 0.5f, frame.height - 0.5f},
                                       {-0.5f, frame.height - 0.5f}};
    std::vector<cv::Point2f> common;
    const double visible = cv::intersectConvexConvex(points, box, common, true);
    const double fraction = visible / cv::contourArea(points);
    // At least one corner must lie more than 2 % of the short side outside, 21.6 pixels for 1080,
    // so that a document barely touching the edge does not count as cut.
    const double slack = 0.02 * std::min(frame.width, frame.height);
    const bool cornerOut = !insideFrame(placement, frame, -slack);
    return cornerOut && fraction > 0.5 && fraction < 0.9;
}

// Proposes a centre from a tenth of the document's shorter side outside the frame to four tenths
// inside: for 500 pixels, 50 out to 200 in. The turn is not considered here, so cutByFrame still
// has to judge the result.
cv::Point2d nearAnEdge(cv::Size frame, cv::Size2d sizePx, Random& random) {
    const double reach = std::min(sizePx.width, sizePx.height);
    const double inward = reach * random.uniform(-0.1, 0.4);
    const double along = random.uniform(0.2, 0.8);
    switch (random.integer(0, 3)) {
        case 0:
            return {frame.width * along, inward};
        case 1:
            return {frame.width - inward, frame.height * along};
        case 2:
            return {frame.width * along, frame.height - inward};
        default:
            return {inward, frame.height * along};
    }
}

}  // namespace

cv::Point2d Camera::project(const cv::Point2d& desk) const {
    const cv::Vec3d p = deskToPicture * cv::Vec3d(desk.x, desk.y, 1);
    return {p[0] / p[2], p[1] / p[2]};
}

cv::Point2d Camera::unproject(const cv::Point2d& picture) const {
    const cv::Vec3d p = deskToPicture.inv() * cv::Vec3d(picture.x, picture.y, 1);
    return {p[0] / p[2], p[1] / p[2]};
}

Camera makeCamera(cv::Size frame, Random& random) {
    const double f = std::max(frame.width, frame.height) * random.uniform(0.7, 1.0);
    const double cx = (frame.width - 1) / 2.0, cy = (frame.height - 1) / 2.0;
    const double ax = clampedNormal(random, 1.5, 4) * kDegree;
    const double ay = clampedNormal(random, 1.5, 4) * kDegree;
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax));
    const cv::Matx33d ry(std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay));
    const cv::Matx33d k(f, 0, cx, 0, f, cy, 0, 0, 1);
    // The desk seen from height f: identity when the camera looks straight down.
    const cv::Matx33d fromDesk(1, 0, -cx, 0, 1, -cy, 0, 0, f);
    Camera camera{k * ry * rx * fromDesk};
    // Keep the middle of the desk in the middle of the picture.
    const cv::Point2d centre = camera.project({cx, cy});
    // Multiplied from the left, the shift acts on picture coordinates after the perspective, so it
    // moves the view without changing its shape.
    const cv::Matx33d shift(1, 0, cx - centre.x, 0, 1, cy - centre.y, 0, 0, 1);
    camera.deskToPicture = shift * camera.deskToPicture;
    return camera;
}

Layout placeDocuments(const std::vector<cv::Size2d>& sizesMm, bool cutFirst, const Camera& camera,
                      cv::Size frame, Random& random) {
    const double shortSide = std::min(frame.width, frame.height);
    Layout layout;
    // The camera sees 23 to 33 cm across the frame's short side.
    layout.pxPerMm = shortSide / random.uniform(230, 330);
    const double margin = std::max(3.0, 0.012 * shortSide);
    const double gap = std::max(4.0, 0.01 * shortSide) * random.uniform(1, 3);

    // The biggest first: small ones fit in what is left.
    std::vector<std::size_t> order(sizesMm.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizesMm[a].area() > sizesMm[b].area();
    });
    // The cut document goes first whatever its size, while the frame's edges are still free; the
    // others keep their order by area.
    if (cutFirst && !order.empty()) {
        std::stable_partition(order.begin(), order.end(), [](std::size_t i) { return i == 0; });
    }

    // The scale shrinks between rounds, so a return from inside the loop leaves pxPerMm at the
    // value the placements were made with.
    for (int round = 0; round < kRounds; ++round, layout.pxPerMm *= 0.92) {
        layout.placements.assign(sizesMm.size(), Placement{});
        std::vector<std::vector<cv::Point2f>> placed;
        bool complete = true;
        for (const std::size_t index : order) {
            const bool cut = cutFirst && index == 0;
            const cv::Size2d sizePx = sizesMm[index] * layout.pxPerMm;
            bool found = false;
            for (int attempt = 0; attempt < (cut ? 300 : 100) && !found; ++attempt) {
                const double angle = orientation(random);
                cv::Point2d centre;
                if (cut) {
                    centre = nearAnEdge(frame, sizePx, random);
                } else {
                    // Only where the turned document's bounding box can fit.
                    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
                    const double ex = (c * sizePx.width + s * sizePx.height) / 2 + margin;
                    const double ey = (s * sizePx.width + c * sizePx.height) / 2 + margin;
                    // Drawn before the size test, so an attempt rejected there uses up these two
                    // numbers as well.
                    const double x = random.uniform(0, 1), y = random.uniform(0, 1);
                    if (2 * ex > frame.width || 2 * ey > frame.height) continue;
                    centre = {ex + x * (frame.width - 2 * ex), ey + y * (frame.height - 2 * ey)};
                }
                const Placement candidate = placeAt(centre, angle, sizePx, camera);
                // The bounding box above ignores the camera's tilt, so the projected corners are
                // checked again.
                if (cut ? !cutByFrame(candidate, frame) : !insideFrame(candidate, frame, margin))
                    continue;
                const auto outline = polygon(candidate);
                const bool apart = std::all_of(
                    placed.begin(), placed.end(),
                    [&](const auto& other) { return separation(outline, other) >= gap; });
                if (!apart) continue;
                // Stored under the caller's index, not the order of placing.
                layout.placements[index] = candidate;
                placed.push_back(outline);
                found = true;
            }
            if (!found) {
                complete = false;
                break;
            }
        }
        if (complete) return layout;
    }
    // Empty placements mean failure here, but an empty sizesMm also returns none, from the first
    // round.
    layout.placements.clear();
    return layout;
}

}  // namespace kv::scenegen
