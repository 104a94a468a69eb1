#include "analysis/edge_segments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace kv::analysis {
namespace {

// Edges closer than this to the picture's border, along it, are the border's own (pixels).
constexpr int kBorder = 5;

// The eight neighbours around a pixel in the order they are tried, from down-right clockwise.
// The rows above a seed have been searched already, so the first step from it looks downwards.
constexpr std::array<int, 8> kDx{1, 0, -1, -1, -1, 0, 1, 1};
constexpr std::array<int, 8> kDy{1, 1, 1, 0, -1, -1, -1, 0};

// A step's heading in eighths of a turn, from -3 (up) through 0 (down-right) to 4 (up-left);
// headings are averaged as these numbers.
float heading(std::size_t k) {
    return static_cast<float>(k > 4 ? static_cast<int>(k) - 8 : static_cast<int>(k));
}

// The edge from seed, its pixels cleared as they join the chain: at each step the neighbour
// closest to the mean heading so far (the last tried of equally close ones), never one that
// turns by a right angle or more. `edges` has a frame of zeros one pixel wide around the
// picture's, so that every neighbour can be looked at; the chain is in the picture's
// coordinates.
void followChain(cv::Mat& edges, cv::Point seed, std::vector<cv::Point>& chain) {
    const cv::Point frame(1, 1);
    chain.assign(1, seed - frame);
    edges.at<std::uint8_t>(seed) = 0;
    cv::Point p = seed;
    float mean = 0;
    for (int taken = 0;; ++taken) {
        std::optional<std::size_t> best;
        float bestTurn = 2;
        for (std::size_t k = 0; k < 8; ++k) {
            if (edges.at<std::uint8_t>(p.y + kDy[k], p.x + kDx[k]) == 0) continue;
            if (taken == 0) {
                best = k;
                break;
            }
            float turn = std::abs(heading(k) - mean);
            if (turn > 4) turn = 8 - turn;
            if (turn <= bestTurn && turn < 2) {
                bestTurn = turn;
                best = k;
            }
        }
        if (!best) return;
        mean = (mean * static_cast<float>(taken) + heading(*best)) / static_cast<float>(taken + 1);
        p += cv::Point(kDx[*best], kDy[*best]);
        edges.at<std::uint8_t>(p) = 0;
        chain.push_back(p - frame);
    }
}

// Least-squares line through a run of points, kept as running sums.
class LineFit {
public:
    void add(cv::Point p) {
        const double x = p.x, y = p.y;
        ++n_;
        sx_ += x, sy_ += y, sxx_ += x * x, syy_ += y * y, sxy_ += x * y;
    }
    void fit() {
        const double mx = sx_ / n_, my = sy_ / n_;
        const double cxx = sxx_ / n_ - mx * mx, cyy = syy_ / n_ - my * my;
        const double cxy = sxy_ / n_ - mx * my;
        const float angle = static_cast<float>(std::atan2(2 * cxy, cxx - cyy)) / 2;
        centre_ = cv::Point2f(static_cast<float>(mx), static_cast<float>(my));
        direction_ = cv::Point2f(std::cos(angle), std::sin(angle));
    }
    double distance(cv::Point2f p) const {
        const double dx = static_cast<double>(p.x) - centre_.x,
                     dy = static_cast<double>(p.y) - centre_.y;
        const double vx = direction_.x, vy = direction_.y;
        return std::abs(dx * vy - dy * vx) / std::sqrt(vx * vx + vy * vy);
    }
    cv::Point2f project(cv::Point2f p) const {
        const double vx = direction_.x, vy = direction_.y;
        const double t = ((p.x - centre_.x) * vx + (p.y - centre_.y) * vy) / (vx * vx + vy * vy);
        return cv::Point2f(static_cast<float>(centre_.x + vx * t),
                           static_cast<float>(centre_.y + vy * t));
    }

private:
    int n_ = 0;
    double sx_ = 0, sy_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0;
    cv::Point2f centre_, direction_;
};

// Within `tolerance` of the chord from a to b.
bool nearChord(cv::Point a, cv::Point b, cv::Point p, float tolerance) {
    const double dx = b.x - a.x, dy = b.y - a.y, rx = p.x - a.x, ry = p.y - a.y;
    return std::abs(rx * dy - ry * dx) / std::sqrt(dx * dx + dy * dy) <= tolerance;
}

bool alongBorder(const EdgeSegment& s, cv::Size size) {
    constexpr auto near = static_cast<float>(kBorder);
    const float right = static_cast<float>(size.width - kBorder);
    const float bottom = static_cast<float>(size.height - kBorder);
    return (s.a.x <= near && s.b.x <= near) || (s.a.y <= near && s.b.y <= near) ||
           (s.a.x >= right && s.b.x >= right) || (s.a.y >= bottom && s.b.y >= bottom);
}

// Puts the segment's brighter side on its left, seen along it with rows growing downwards, so
// that where a segment starts does not depend on which end its chain was followed from. The
// sides are sampled a pixel off it, clear of the border.
void orient(const cv::Mat& grey, EdgeSegment& s) {
    constexpr int kSamples = 10;
    const cv::Point2f along = s.b - s.a;
    const float length = static_cast<float>(cv::norm(along));
    if (length <= 0) return;
    const cv::Point2f normal(-along.y / length, along.x / length);
    const auto clamped = [&](cv::Point2f p) {
        return cv::Point(std::clamp(cvRound(p.x), kBorder, grey.cols - kBorder),
                         std::clamp(cvRound(p.y), kBorder, grey.rows - kBorder));
    };
    int right = 0, left = 0;
    for (int i = 0; i < kSamples; ++i) {
        const cv::Point2f p = s.a + along * (static_cast<float>(i) / (kSamples - 1));
        right += grey.at<std::uint8_t>(clamped(p + normal));
        left += grey.at<std::uint8_t>(clamped(p - normal));
    }
    if (right > left) std::swap(s.a, s.b);
}

// Cuts a chain into straight runs: a run starts where minLength pixels lie near their chord and
// grows while each next pixel lies near the line fitted to the run.
void splitChain(const std::vector<cv::Point>& chain, const cv::Mat& grey,
                const EdgeSegmentOptions& options, std::vector<EdgeSegment>& segments) {
    const cv::Size size = grey.size();
    const std::size_t n = chain.size();
    const auto window = static_cast<std::size_t>(options.minLength);
    std::size_t i = 0;
    while (i + window < n) {
        bool straight = true;
        for (std::size_t k = i + 1; k < i + window && straight; ++k)
            straight = nearChord(chain[i], chain[i + window], chain[k], options.tolerance);
        if (!straight) {
            ++i;
            continue;
        }
        LineFit line;
        for (std::size_t k = i; k <= i + window; ++k) line.add(chain[k]);
        line.fit();
        // The start as first placed on the window's line, to a whole pixel; the end is placed
        // on the line fitted to the whole run.
        const cv::Point2f placed = line.project(chain[i]);
        const cv::Point start(cvRound(placed.x), cvRound(placed.y));
        std::size_t j = i + window + 1;
        for (; j < n; ++j) {
            if (line.distance(chain[j]) > options.tolerance) {
                line.fit();
                if (line.distance(chain[j]) > options.tolerance) break;
            }
            line.add(chain[j]);
        }
        line.fit();
        const auto clamp = [&](cv::Point2f p) {
            return cv::Point2f(std::clamp(p.x, 0.0f, static_cast<float>(size.width - 1)),
                               std::clamp(p.y, 0.0f, static_cast<float>(size.height - 1)));
        };
        EdgeSegment s{clamp(line.project(start)), clamp(line.project(chain[j - 1]))};
        if (cv::norm(s.b - s.a) >= options.minLength && !alongBorder(s, size)) {
            orient(grey, s);
            segments.push_back(s);
        }
        i = j;
    }
}

// The first set pixel of the row from x on, or end: eight at a time across the empty stretches
// that make up most of an edge map.
int nextSet(const std::uint8_t* row, int x, int end) {
    for (std::uint64_t word = 0; x + 8 <= end; x += 8) {
        std::memcpy(&word, row + x, sizeof word);
        if (word != 0) break;
    }
    while (x < end && row[x] == 0) ++x;
    return x;
}

}  // namespace

std::vector<EdgeSegment> findEdgeSegments(const cv::Mat& grey, const EdgeSegmentOptions& options) {
    cv::Mat edges;
    cv::Canny(grey, edges, options.cannyLow, options.cannyHigh, 3);
    cv::copyMakeBorder(edges, edges, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    std::vector<EdgeSegment> segments;
    std::vector<cv::Point> chain;
    const int end = edges.cols - 1;
    for (int y = 1; y + 1 < edges.rows; ++y) {
        const auto* row = edges.ptr<std::uint8_t>(y);
        // Each chain clears its pixels, this row's further on too, before the search goes on.
        for (int x = nextSet(row, 1, end); x < end; x = nextSet(row, x + 1, end)) {
            followChain(edges, cv::Point(x, y), chain);
            if (chain.size() > static_cast<std::size_t>(options.minLength))
                splitChain(chain, grey, options, segments);
        }
    }
    return segments;
}

}  // namespace kv::analysis
