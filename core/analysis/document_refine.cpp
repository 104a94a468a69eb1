// Full-resolution corner refinement. For every side of a coarse outline:
//
//   samples along the side -> colour profile across it (bilinear, both ways)
//     -> inside and outside colours -> profile projected on their difference
//     -> steepest inside-to-outside step, to a tenth of a pixel
//     -> robust line through the steps -> corners where neighbouring sides meet

#include "analysis/document_refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kv::analysis {
namespace {

constexpr int kMaxSamples = 64;
constexpr float kSampleSpacing = 6.0f;

// Bilinear colour at (x, y); false outside the picture.
bool sampleAt(const cv::Mat& picture, float x, float y, cv::Vec3f& out) {
    if (!(x >= 0 && y >= 0 && x <= static_cast<float>(picture.cols - 1) &&
          y <= static_cast<float>(picture.rows - 1))) {
        return false;
    }
    const int x0 = std::min(static_cast<int>(x), picture.cols - 2 < 0 ? 0 : picture.cols - 2);
    const int y0 = std::min(static_cast<int>(y), picture.rows - 2 < 0 ? 0 : picture.rows - 2);
    const int x1 = std::min(x0 + 1, picture.cols - 1);
    const int y1 = std::min(y0 + 1, picture.rows - 1);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const int channels = picture.channels();
    const auto px = [&](int xx, int yy) {
        const std::uint8_t* p = picture.ptr<std::uint8_t>(yy) + xx * channels;
        return channels >= 3 ? cv::Vec3f(p[0], p[1], p[2]) : cv::Vec3f(p[0], p[0], p[0]);
    };
    out = (px(x0, y0) * (1 - fx) + px(x1, y0) * fx) * (1 - fy) +
          (px(x0, y1) * (1 - fx) + px(x1, y1) * fx) * fy;
    return true;
}

// Total least squares with Tukey reweighting; false with too few points left.
bool robustLine(const std::vector<cv::Point2f>& points, SideLine& line) {
    if (points.size() < 4) return false;
    std::vector<float> weight(points.size(), 1.0f);
    for (int iteration = 0; iteration < 4; ++iteration) {
        double sw = 0, mx = 0, my = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            sw += weight[i];
            mx += weight[i] * points[i].x;
            my += weight[i] * points[i].y;
        }
        if (sw < 3) return false;
        mx /= sw;
        my /= sw;
        double sxx = 0, syy = 0, sxy = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double dx = points[i].x - mx, dy = points[i].y - my;
            sxx += weight[i] * dx * dx;
            syy += weight[i] * dy * dy;
            sxy += weight[i] * dx * dy;
        }
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
        line.point = cv::Point2f(static_cast<float>(mx), static_cast<float>(my));
        line.direction =
            cv::Point2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        std::vector<float> residual(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            residual[i] = std::abs(line.direction.cross(points[i] - line.point));
        }
        std::vector<float> sorted = residual;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                         sorted.end());
        const float scale = std::max(0.5f, 1.4826f * sorted[sorted.size() / 2]);
        const float c = 4.0f * scale;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float u = residual[i] / c;
            weight[i] = u < 1 ? (1 - u * u) * (1 - u * u) : 0.0f;
        }
    }
    return true;
}

struct SideResult {
    SideLine line;
    int samples = 0;
    int supported = 0;
};

// One side: the segment from `from` to `to` on `side`, outward normal `outward`.
SideResult refineSide(const cv::Mat& picture, const SideLine& side, cv::Point2f from,
                      cv::Point2f to, cv::Point2f outward, float radius) {
    SideResult result{side, 0, 0};
    const float length = static_cast<float>(cv::norm(to - from));
    if (length < 4) return result;
    const int count = std::clamp(static_cast<int>(length / kSampleSpacing), 8, kMaxSamples);
    const int steps = static_cast<int>(std::ceil(radius));
    const int width = 2 * steps + 1;

    std::vector<cv::Vec3f> profiles;
    std::vector<cv::Point2f> bases;
    profiles.reserve(static_cast<std::size_t>(count * width));
    cv::Vec3f inside(0, 0, 0), outside(0, 0, 0);
    for (int i = 0; i < count; ++i) {
        // Keep off the corners, where the neighbouring side's edge would pull.
        const float t = 0.06f + 0.88f * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const cv::Point2f base = from + (to - from) * t;
        const std::size_t start = profiles.size();
        bool complete = true;
        for (int s = -steps; s <= steps && complete; ++s) {
            cv::Vec3f c;
            const cv::Point2f p = base + outward * static_cast<float>(s);
            complete = sampleAt(picture, p.x, p.y, c);
            profiles.push_back(c);
        }
        if (!complete) {
            profiles.resize(start);
            continue;
        }
        bases.push_back(base);
        inside += profiles[start] + profiles[start + 1];
        outside += profiles[start + static_cast<std::size_t>(width) - 1] +
                   profiles[start + static_cast<std::size_t>(width) - 2];
    }
    result.samples = static_cast<int>(bases.size());
    if (result.samples < 4) return result;

    // Project the profiles on the inside-outside colour difference: the page's own contrast,
    // whatever colour the desk and the card are.
    cv::Vec3f axis = (inside - outside) * (1.0f / (2.0f * static_cast<float>(result.samples)));
    float contrast = static_cast<float>(cv::norm(axis));
    bool signedSearch = contrast >= 6;
    if (!signedSearch) {
        axis = cv::Vec3f(1, 1, 1) * (1.0f / std::sqrt(3.0f));
        contrast = 0;
    } else {
        axis *= 1.0f / contrast;
    }
    const float minimumStep = std::max(3.0f, 0.2f * contrast);

    std::vector<cv::Point2f> edges;
    std::vector<float> values(static_cast<std::size_t>(width));
    std::vector<float> steepness(static_cast<std::size_t>(width - 1));
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const cv::Vec3f* p = &profiles[i * static_cast<std::size_t>(width)];
        for (int s = 0; s < width; ++s) values[static_cast<std::size_t>(s)] = axis.dot(p[s]);
        int best = -1;
        float bestValue = minimumStep;
        for (int s = 0; s + 1 < width; ++s) {
            // Going outwards the projection drops from inside to outside.
            float g = values[static_cast<std::size_t>(s)] - values[static_cast<std::size_t>(s + 1)];
            if (!signedSearch) g = std::abs(g);
            steepness[static_cast<std::size_t>(s)] = g;
            if (g > bestValue) {
                bestValue = g;
                best = s;
            }
        }
        if (best < 0) continue;
        float offset = 0;
        if (best > 0 && best + 1 < width - 1) {
            const float l = steepness[static_cast<std::size_t>(best - 1)];
            const float c = steepness[static_cast<std::size_t>(best)];
            const float r = steepness[static_cast<std::size_t>(best + 1)];
            const float denom = l - 2 * c + r;
            if (denom < 0) offset = std::clamp(0.5f * (l - r) / denom, -0.5f, 0.5f);
        }
        const float position = static_cast<float>(best - steps) + 0.5f + offset;
        edges.push_back(bases[i] + outward * position);
    }
    SideLine fitted = side;
    if (static_cast<int>(edges.size()) < std::max(4, result.samples / 4) ||
        !robustLine(edges, fitted)) {
        return result;
    }
    // Stay on the side that was searched for: a fit that wanders off found something else.
    const float shift = std::abs(side.direction.cross(fitted.point - side.point));
    const float turn = std::abs(side.direction.cross(fitted.direction));
    if (shift > radius + 1 || turn > 0.1f) return result;
    if (fitted.direction.dot(side.direction) < 0) fitted.direction = -fitted.direction;
    result.line = fitted;
    for (const auto& e : edges) {
        if (std::abs(fitted.direction.cross(e - fitted.point)) <= 1.5f) ++result.supported;
    }
    return result;
}

}  // namespace

std::optional<RefinedDocument> refineOutline(const cv::Mat& picture, const Outline& outline,
                                             float searchRadius) {
    Outline current = outline;
    double support = 0;
    const std::array<float, 2> radii{searchRadius, 3.0f};
    for (std::size_t pass = 0; pass < radii.size(); ++pass) {
        const float radius = radii[pass];
        std::array<cv::Point2f, 4> corners;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto c = intersectSides(current.sides[i], current.sides[(i + 1) % 4]);
            if (!c) return std::nullopt;
            corners[i] = *c;
        }
        cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
        int samples = 0, supported = 0;
        Outline next = current;
        for (std::size_t i = 0; i < 4; ++i) {
            if (current.sides[i].onFrame) continue;
            // Side i runs between corner i-1 (with side i-1) and corner i (with side i+1).
            const cv::Point2f from = corners[(i + 3) % 4];
            const cv::Point2f to = corners[i];
            const SideLine& side = current.sides[i];
            cv::Point2f outward(-side.direction.y, side.direction.x);
            if (outward.dot((from + to) * 0.5f - centre) < 0) outward = -outward;
            const SideResult r = refineSide(picture, side, from, to, outward, radius);
            next.sides[i] = r.line;
            samples += r.samples;
            supported += r.supported;
        }
        current = next;
        // Measured in the wide search: across its window a soft edge (a shadow's) has no step
        // standing out, where the narrow one finds some step of the noise about anywhere.
        if (pass == 0) support = samples > 0 ? static_cast<double>(supported) / samples : 0;
    }
    const auto quad = outlineCorners(current);
    if (!quad) return std::nullopt;
    return RefinedDocument{*quad, support};
}

}  // namespace kv::analysis
