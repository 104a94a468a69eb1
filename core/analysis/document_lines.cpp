// Straight edges on the reduced picture:
//
//   grey copy -> edge segments (low edge thresholds so that white paper on light grey still
//   shows) -> collinear segments joined into lines

#include "analysis/document_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "analysis/edge_segments.h"

namespace kv::analysis {
namespace {

// A page edge 8 grey levels above the desk gives a Sobel response of about 30: keep well below.
constexpr EdgeSegmentOptions kSegmentOptions{12, 24, 6, 1.414213562f};
constexpr int kPad = 4;
constexpr int kHalveAbove = 320;
constexpr float kJoinAngle = 0.06f;    // sine of the largest angle between joined pieces
constexpr float kJoinDistance = 2.5f;  // reduced pixels off the line
constexpr float kMinCrossingCoverage = 0.3f;
constexpr float kMinCrossingChord = 0.5f;
// Where a crossing line is looked at either side (reduced pixels), and the desk contrast from
// which a pixel is no desk.
constexpr float kSideSampleStep = 2.0f;
constexpr float kSideOffset = 3.0f;
constexpr std::uint8_t kForeignContrast = 128;

struct Segment {
    cv::Point2f a, b;
    float length;
};

float cross(cv::Point2f p, cv::Point2f q) {
    return p.x * q.y - p.y * q.x;
}

EdgeLine frameEdge(cv::Point2f point, cv::Point2f direction, float length) {
    EdgeLine line;
    line.point = point;
    line.direction = direction;
    line.pieces = {cv::Vec2f(0, length)};
    line.length = length;
    line.onFrame = true;
    return line;
}

// A line of the desk's own pattern (a stripe, a grout line) runs from one side of the frame to the
// other; a page's side reaches the frame at one end at most, when the page is cut by it.
bool crossesFrame(const EdgeLine& line, cv::Size frame) {
    const float margin = 0.04f * static_cast<float>(std::min(frame.width, frame.height));
    const auto w = static_cast<float>(frame.width - 1), h = static_cast<float>(frame.height - 1);
    // Where the line enters and leaves the frame, as positions along it.
    float t0 = -1e9f, t1 = 1e9f;
    const float start[2] = {line.point.x, line.point.y};
    const float delta[2] = {line.direction.x, line.direction.y};
    const float hi[2] = {w, h};
    for (int k = 0; k < 2; ++k) {
        if (std::abs(delta[k]) < 1e-6f) continue;
        float a = (0 - start[k]) / delta[k], b = (hi[k] - start[k]) / delta[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // A line cutting a corner of the frame off is too short to tell.
    if (t1 - t0 < kMinCrossingChord * static_cast<float>(std::min(frame.width, frame.height))) {
        return false;
    }
    return line.pieces.front()[0] <= t0 + margin && line.pieces.back()[1] >= t1 - margin &&
           line.coverage(t0, t1) >= kMinCrossingCoverage;
}

// A line with something other than desk along one side of it: a document's edge, even where
// it runs from one side of the frame to the other.
bool boundsDocument(const EdgeLine& line, const cv::Mat& deskContrast) {
    if (deskContrast.empty()) return false;
    const cv::Point2f normal(-line.direction.y, line.direction.x);
    int samples = 0;
    std::array<int, 2> foreign{};
    for (const auto& piece : line.pieces) {
        for (float t = piece[0]; t <= piece[1]; t += kSideSampleStep) {
            const cv::Point2f p = line.point + line.direction * t;
            std::array<bool, 2> seen{};
            for (int k = 0; k < 2; ++k) {
                const cv::Point2f q = p + normal * (k == 0 ? kSideOffset : -kSideOffset);
                const int x = cvRound(q.x), y = cvRound(q.y);
                if (x < 0 || y < 0 || x >= deskContrast.cols || y >= deskContrast.rows) break;
                seen[static_cast<std::size_t>(k)] = true;
                foreign[static_cast<std::size_t>(k)] +=
                    deskContrast.at<std::uint8_t>(y, x) >= kForeignContrast ? 1 : 0;
            }
            samples += seen[0] && seen[1] ? 1 : 0;
        }
    }
    return samples > 0 && std::max(foreign[0], foreign[1]) * 2 > samples;
}

// Segments of one single-channel picture, in reduced-picture coordinates. They are looked for
// at half the size again: a page's sides stay long there, and the search costs a quarter.
void addSegments(cv::Mat picture, std::vector<Segment>& segments) {
    const bool halve = picture.cols > kHalveAbove;
    if (halve) {
        cv::resize(picture, picture, cv::Size(picture.cols / 2, picture.rows / 2), 0, 0,
                   cv::INTER_AREA);
    }
    // A page's edge a pixel or two inside the frame is lost to the detector's own border; the
    // frame's pixels repeated outwards keep it an edge like any other.
    cv::copyMakeBorder(picture, picture, kPad, kPad, kPad, kPad, cv::BORDER_REPLICATE);
    const float scale = halve ? 2.0f : 1.0f;
    const float shift = (halve ? 0.5f : 0.0f) - kPad * scale;
    for (const EdgeSegment& r : findEdgeSegments(picture, kSegmentOptions)) {
        const cv::Point2f a = r.a * scale + cv::Point2f(shift, shift);
        const cv::Point2f b = r.b * scale + cv::Point2f(shift, shift);
        segments.push_back({a, b, static_cast<float>(cv::norm(b - a))});
    }
}

}  // namespace

float EdgeLine::coverage(float from, float to) const {
    if (to < from) std::swap(from, to);
    const float span = to - from;
    if (span <= 0) return 0;
    float covered = 0;
    for (const auto& p : pieces)
        covered += std::max(0.0f, std::min(to, p[1]) - std::max(from, p[0]));
    return std::min(1.0f, covered / span);
}

std::vector<EdgeLine> findEdgeLines(const cv::Mat& smallBgr, const cv::Mat& deskContrast,
                                    float minLength, int maxLines,
                                    std::vector<EdgeLine>* deskLines) {
    std::vector<Segment> segments;
    cv::Mat grey;
    cv::cvtColor(smallBgr, grey, cv::COLOR_BGR2GRAY);
    addSegments(grey, segments);
    if (!deskContrast.empty()) addSegments(deskContrast, segments);
    std::sort(segments.begin(), segments.end(),
              [](const Segment& p, const Segment& q) { return p.length > q.length; });

    std::vector<EdgeLine> lines;
    for (const Segment& s : segments) {
        if (s.length < 1e-3f) continue;
        const cv::Point2f d = (s.b - s.a) * (1.0f / s.length);
        EdgeLine* joined = nullptr;
        for (auto& line : lines) {
            if (std::abs(cross(line.direction, d)) > kJoinAngle) continue;
            if (std::abs(cross(line.direction, s.a - line.point)) > kJoinDistance ||
                std::abs(cross(line.direction, s.b - line.point)) > kJoinDistance) {
                continue;
            }
            joined = &line;
            break;
        }
        if (!joined) {
            if (static_cast<int>(lines.size()) >= 12 * maxLines) continue;
            EdgeLine line;
            line.point = s.a;
            line.direction = d;
            lines.push_back(line);
            joined = &lines.back();
        }
        const float ta = (s.a - joined->point).dot(joined->direction);
        const float tb = (s.b - joined->point).dot(joined->direction);
        joined->pieces.emplace_back(std::min(ta, tb), std::max(ta, tb));
        joined->length += s.length;
    }
    std::erase_if(lines, [&](const EdgeLine& l) { return l.length < minLength; });
    // Overlapping and touching pieces as one, so coverage stays cheap to measure.
    for (auto& line : lines) {
        std::sort(line.pieces.begin(), line.pieces.end(),
                  [](const cv::Vec2f& p, const cv::Vec2f& q) { return p[0] < q[0]; });
        std::vector<cv::Vec2f> merged;
        for (const auto& p : line.pieces) {
            if (!merged.empty() && p[0] <= merged.back()[1] + 1.0f) {
                merged.back()[1] = std::max(merged.back()[1], p[1]);
            } else {
                merged.push_back(p);
            }
        }
        line.pieces = std::move(merged);
    }
    std::erase_if(lines, [&](const EdgeLine& l) {
        if (!crossesFrame(l, smallBgr.size()) || boundsDocument(l, deskContrast)) return false;
        if (deskLines) deskLines->push_back(l);
        return true;
    });
    std::sort(lines.begin(), lines.end(),
              [](const EdgeLine& p, const EdgeLine& q) { return p.length > q.length; });
    if (static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<std::size_t>(maxLines));

    const auto w = static_cast<float>(smallBgr.cols - 1);
    const auto h = static_cast<float>(smallBgr.rows - 1);
    lines.push_back(frameEdge({0, 0}, {1, 0}, w));
    lines.push_back(frameEdge({w, 0}, {0, 1}, h));
    lines.push_back(frameEdge({0, h}, {1, 0}, w));
    lines.push_back(frameEdge({0, 0}, {0, 1}, h));
    return lines;
}

}  // namespace kv::analysis
