// Crop and deskew. The aspect ratio of the flat page comes from the quadrilateral with the
// perspective taken into account (Zhang and He's rectangle-from-homography estimate, principal
// point at the frame centre and square pixels), so an A4 sheet comes out A4-shaped even when the
// camera looks at it slightly obliquely.
//
// The warp itself runs tile by tile, each tile through the affine map that touches the homography
// at its centre: cv::warpPerspective spends a quarter of its time dividing per pixel, and small
// tiles keep the rotated reads from the picture in cache.

#include "analysis/document_deskew.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace kv::analysis {
namespace {

// Focal length over the frame's longer side of a typical overhead document camera.
constexpr double kTypicalFocal = 0.9;

double side(const Quad& q, int i) {
    return cv::norm(q.corners[static_cast<std::size_t>(i)] -
                    q.corners[static_cast<std::size_t>((i + 1) % 4)]);
}

double sideLengthAspect(const Quad& q) {
    const double width = (side(q, 0) + side(q, 2)) / 2;
    const double height = (side(q, 1) + side(q, 3)) / 2;
    return height > 0 ? width / height : 0;
}

constexpr int kTile = 64;
constexpr int kSmallestTile = 8;
// How far, in picture pixels, a tile's affine map may stray from the homography: the step OpenCV
// rounds warp coordinates to anyway.
constexpr double kAffineTolerance = 1.0 / 32;

cv::Point2d apply(const cv::Matx33d& h, double x, double y) {
    const cv::Vec3d p = h * cv::Vec3d(x, y, 1);
    return {p[0] / p[2], p[1] / p[2]};
}

// Tile pixel -> picture, exact at the tile's centre, slopes taken across its middle.
cv::Matx23d tileAffine(const cv::Matx33d& toPicture, const cv::Rect& tile) {
    const double hx = std::max(0.5, (tile.width - 1) / 2.0);
    const double hy = std::max(0.5, (tile.height - 1) / 2.0);
    const double cx = tile.x + (tile.width - 1) / 2.0;
    const double cy = tile.y + (tile.height - 1) / 2.0;
    const cv::Point2d c = apply(toPicture, cx, cy);
    const cv::Point2d dx =
        (apply(toPicture, cx + hx, cy) - apply(toPicture, cx - hx, cy)) / (2 * hx);
    const cv::Point2d dy =
        (apply(toPicture, cx, cy + hy) - apply(toPicture, cx, cy - hy)) / (2 * hy);
    const double ux = cx - tile.x, uy = cy - tile.y;
    return {dx.x, dy.x, c.x - dx.x * ux - dy.x * uy, dx.y, dy.y, c.y - dx.y * ux - dy.y * uy};
}

// The error is largest at the corners, the farthest from where the map touches.
double cornerError(const cv::Matx33d& toPicture, const cv::Matx23d& a, const cv::Rect& tile) {
    double worst = 0;
    for (const int u : {0, tile.width - 1}) {
        for (const int v : {0, tile.height - 1}) {
            const cv::Point2d exact = apply(toPicture, tile.x + u, tile.y + v);
            const cv::Point2d near(a(0, 0) * u + a(0, 1) * v + a(0, 2),
                                   a(1, 0) * u + a(1, 1) * v + a(1, 2));
            const double e = cv::norm(exact - near);
            worst = std::isfinite(e) ? std::max(worst, e) : HUGE_VAL;
        }
    }
    return worst;
}

void warpTile(const cv::Mat& picture, cv::Mat& out, const cv::Matx33d& toPicture,
              const cv::Rect& tile) {
    const cv::Matx23d a = tileAffine(toPicture, tile);
    if (std::max(tile.width, tile.height) > kSmallestTile &&
        cornerError(toPicture, a, tile) > kAffineTolerance) {
        const int w = (tile.width + 1) / 2, h = (tile.height + 1) / 2;
        for (const cv::Rect& part :
             {cv::Rect(tile.x, tile.y, w, h), cv::Rect(tile.x + w, tile.y, tile.width - w, h),
              cv::Rect(tile.x, tile.y + h, w, tile.height - h),
              cv::Rect(tile.x + w, tile.y + h, tile.width - w, tile.height - h)}) {
            if (!part.empty()) warpTile(picture, out, toPicture, part);
        }
        return;
    }
    cv::Mat part = out(tile);
    cv::warpAffine(picture, part, a, tile.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
}

}  // namespace

double estimateAspectRatio(const Quad& quad, cv::Size frame) {
    if (!isConvexQuad(quad)) return 0;
    const double fallback = sideLengthAspect(quad);
    const double u0 = (frame.width - 1) / 2.0;
    const double v0 = (frame.height - 1) / 2.0;
    const auto h = [](const cv::Point2f& p) { return cv::Vec3d(p.x, p.y, 1.0); };
    // m1..m4: top-left, top-right, bottom-left, bottom-right.
    const cv::Vec3d m1 = h(quad.corners[0]);
    const cv::Vec3d m2 = h(quad.corners[1]);
    const cv::Vec3d m4 = h(quad.corners[2]);
    const cv::Vec3d m3 = h(quad.corners[3]);

    const cv::Vec3d m14 = m1.cross(m4);
    const double d2 = m2.cross(m4).dot(m3);
    const double d3 = m3.cross(m4).dot(m2);
    if (std::abs(d2) < 1e-9 || std::abs(d3) < 1e-9) return fallback;
    const double k2 = m14.dot(m3) / d2;
    const double k3 = m14.dot(m2) / d3;
    const cv::Vec3d n2 = k2 * m2 - m1;
    const cv::Vec3d n3 = k3 * m3 - m1;

    // The focal length is observable only when both vanishing points are finite; otherwise (the
    // page seen straight on, or tilted along one of its sides) a typical document camera's
    // focal length serves, and the estimate barely depends on it then.
    const double scale = std::max(frame.width, frame.height);
    const auto finite = [&](const cv::Vec3d& n) {
        return std::abs(n[2]) * scale > 0.05 * cv::norm(cv::Vec2d(n[0], n[1]));
    };
    double f2 = kTypicalFocal * kTypicalFocal * scale * scale;
    if (finite(n2) && finite(n3)) {
        const double observed =
            -((n2[0] * n3[0] - (n2[0] * n3[2] + n2[2] * n3[0]) * u0 + n2[2] * n3[2] * u0 * u0) +
              (n2[1] * n3[1] - (n2[1] * n3[2] + n2[2] * n3[1]) * v0 + n2[2] * n3[2] * v0 * v0)) /
            (n2[2] * n3[2]);
        // Outside what a document camera can have, the corners are too noisy for it.
        if (std::isfinite(observed) && observed > 0.09 * scale * scale &&
            observed < 25 * scale * scale) {
            f2 = observed;
        }
    }
    const double f = std::sqrt(f2);
    const auto normSq = [&](const cv::Vec3d& n) {
        // |A^-1 n|^2 with A = [f 0 u0; 0 f v0; 0 0 1].
        const double x = (n[0] - u0 * n[2]) / f;
        const double y = (n[1] - v0 * n[2]) / f;
        return x * x + y * y + n[2] * n[2];
    };
    const double num = normSq(n2);
    const double den = normSq(n3);
    if (!(den > 0) || !(num > 0)) return fallback;
    const double aspect = std::sqrt(num / den);
    return std::isfinite(aspect) ? aspect : fallback;
}

cv::Mat cropDocument(const cv::Mat& picture, const Quad& quad) {
    if (picture.empty() || !isConvexQuad(quad) || quadArea(quad) < 16) return {};
    const double aspect = estimateAspectRatio(quad, picture.size());
    if (!(aspect > 0)) return {};
    // Keep the density of the better-resolved direction: never scale the page down.
    const double seenWidth = std::max(side(quad, 0), side(quad, 2));
    const double seenHeight = std::max(side(quad, 1), side(quad, 3));
    double width = seenWidth;
    double height = seenWidth / aspect;
    if (height < seenHeight) {
        height = seenHeight;
        width = seenHeight * aspect;
    }
    const int w = std::max(1, static_cast<int>(std::lround(width)));
    const int hgt = std::max(1, static_cast<int>(std::lround(height)));
    const std::array<cv::Point2f, 4> target{
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(w), 0),
        cv::Point2f(static_cast<float>(w), static_cast<float>(hgt)),
        cv::Point2f(0, static_cast<float>(hgt))};
    const cv::Matx33d toPicture(cv::getPerspectiveTransform(target.data(), quad.corners.data()));
    cv::Mat source = picture;
    if (picture.channels() == 1) cv::cvtColor(picture, source, cv::COLOR_GRAY2BGR);
    if (picture.channels() == 4) cv::cvtColor(picture, source, cv::COLOR_BGRA2BGR);
    cv::Mat out(hgt, w, source.type());
    for (int y = 0; y < hgt; y += kTile) {
        for (int x = 0; x < w; x += kTile) {
            warpTile(source, out, toPicture,
                     cv::Rect(x, y, std::min(kTile, w - x), std::min(kTile, hgt - y)));
        }
    }
    return out;
}

}  // namespace kv::analysis
