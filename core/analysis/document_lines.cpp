// Straight edges on the reduced picture:
//
//   grey copy -> edge segments (low edge thresholds so that white paper on light grey still
//   shows) -> collinear segments joined into lines, each refitted to its segments as it grows

#include "analysis/document_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <opencv2/imgproc.hpp>
#include <span>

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
// Share of the margin within which a line of the desk runs into the frame's edge at one end.
constexpr float kIntoFrame = 0.5f;
constexpr float kMinCrossingChord = 0.5f;
// A piece shorter than this many of the margin, this share of the frame's chord away from the
// next, is a scrap.
constexpr float kScrap = 2.0f;
constexpr float kScrapApart = 0.15f;
// Where a crossing line is looked at either side (reduced pixels), and the desk contrast from
// which a pixel is no desk.
constexpr float kSideSampleStep = 2.0f;
constexpr float kSideOffset = 3.0f;
constexpr std::uint8_t kForeignContrast = 128;
// Shares of a line's samples with something other than desk along the side it bounds, and along
// the desk's side; and how many such lines are kept past the longest, as a share of them.
constexpr double kPartsForeign = 0.6;
constexpr double kPartsDesk = 0.2;
constexpr int kExtraShare = 3;

struct Segment {
    cv::Point2f a, b;
    float length;
};

float cross(cv::Point2f p, cv::Point2f q) {
    return p.x * q.y - p.y * q.x;
}

// Length-weighted moments of segments, each a uniform mass along its length.
struct Moments {
    double weight = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;

    void add(const Segment& s) {
        const double l = s.length;
        const cv::Point2d m = (s.a + s.b) * 0.5f, d = s.b - s.a;
        weight += l;
        x += l * m.x;
        y += l * m.y;
        // The centre's moments plus the segment's own spread, d d' / 12.
        xx += l * (m.x * m.x + d.x * d.x / 12);
        xy += l * (m.x * m.y + d.x * d.y / 12);
        yy += l * (m.y * m.y + d.y * d.y / 12);
    }
    void add(const Moments& o) {
        weight += o.weight;
        x += o.x;
        y += o.y;
        xx += o.xx;
        xy += o.xy;
        yy += o.yy;
    }
};

bool near(cv::Point2f point, cv::Point2f direction, const Segment& s) {
    return std::abs(cross(direction, s.a - point)) <= kJoinDistance &&
           std::abs(cross(direction, s.b - point)) <= kJoinDistance;
}

// The line through segments, least squares, refitted as they join: fitted to its first segment
// alone, a page's side broken into short pieces (by a striped desk) would wander off the far
// ones. Every segment stays near the fitted line, so a line cannot bend round a soft curve (the
// edge of a shadow) piece by piece.
struct LineFit {
    std::vector<Segment> segments;
    Moments moments;
    cv::Point2f point, direction;

    // Joins the segments if they and those joined before all lie near the line through them.
    bool join(std::span<const Segment> more, const Moments& added) {
        Moments total = moments;
        total.add(added);
        const double cx = total.x / total.weight, cy = total.y / total.weight;
        const double angle = 0.5 * std::atan2(2 * (total.xy / total.weight - cx * cy),
                                              total.xx / total.weight - cx * cx -
                                                  (total.yy / total.weight - cy * cy));
        const cv::Point2f p(static_cast<float>(cx), static_cast<float>(cy));
        cv::Point2f d(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        const auto onLine = [&](const Segment& s) { return near(p, d, s); };
        if (!std::all_of(segments.begin(), segments.end(), onLine) ||
            !std::all_of(more.begin(), more.end(), onLine)) {
            return false;
        }
        segments.insert(segments.end(), more.begin(), more.end());
        moments = total;
        // Keep the first segment's sense: which side of a line is brighter is read from it.
        const cv::Point2f first = segments.front().b - segments.front().a;
        point = p;
        direction = d.dot(first) < 0 ? -d : d;
        return true;
    }
};

// Lines that the fits show to be one: the pieces of a side met before its line had settled.
void joinCollinear(std::vector<LineFit>& fits) {
    std::stable_sort(fits.begin(), fits.end(), [](const LineFit& p, const LineFit& q) {
        return p.moments.weight > q.moments.weight;
    });
    for (std::size_t i = 0; i < fits.size(); ++i) {
        for (std::size_t j = i + 1; j < fits.size();) {
            LineFit& line = fits[i];
            const LineFit& other = fits[j];
            const bool one = std::abs(cross(line.direction, other.direction)) <= kJoinAngle &&
                             std::all_of(other.segments.begin(), other.segments.end(),
                                         [&](const Segment& s) {
                                             return near(line.point, line.direction, s);
                                         }) &&
                             line.join(other.segments, other.moments);
            if (!one) {
                ++j;
                continue;
            }
            fits.erase(fits.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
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
// other, into the frame's edge at one end at least; a page's side reaches the frame at one end at
// most, when the page is cut by it, and a page nearly as tall as the frame stops a few pixels
// short of both edges. On a desk with no pattern, a scrap of the desk's grain in line with a
// page's side, far from it, makes no such line of it.
bool crossesFrame(const EdgeLine& line, cv::Size frame, bool patternedDesk) {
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
    // The pieces it ends in, less a scrap far from the rest.
    std::size_t front = 0, back = line.pieces.size() - 1;
    if (!patternedDesk) {
        const float scrap = kScrap * margin, apart = kScrapApart * (t1 - t0);
        const auto length = [&](std::size_t i) { return line.pieces[i][1] - line.pieces[i][0]; };
        if (front < back && length(front) < scrap &&
            line.pieces[front + 1][0] - line.pieces[front][1] > apart)
            ++front;
        if (front < back && length(back) < scrap &&
            line.pieces[back][0] - line.pieces[back - 1][1] > apart)
            --back;
    }
    const float first = line.pieces[front][0], last = line.pieces[back][1];
    // How far short of the frame's edge the line stops at either end.
    const float shortOfStart = first - t0;
    const float shortOfEnd = t1 - last;
    return std::max(shortOfStart, shortOfEnd) <= margin &&
           std::min(shortOfStart, shortOfEnd) <= kIntoFrame * margin &&
           line.coverage(t0, t1) >= kMinCrossingCoverage;
}

// How much of each side of a line, just off it, is no desk by the desk contrast picture.
struct SideForeign {
    int samples = 0;
    std::array<int, 2> foreign{};
};

SideForeign sideForeign(const EdgeLine& line, const cv::Mat& deskContrast) {
    SideForeign out;
    if (deskContrast.empty()) return out;
    const cv::Point2f normal(-line.direction.y, line.direction.x);
    for (const auto& piece : line.pieces) {
        for (float t = piece[0]; t <= piece[1]; t += kSideSampleStep) {
            const cv::Point2f p = line.point + line.direction * t;
            std::array<bool, 2> seen{};
            for (int k = 0; k < 2; ++k) {
                const cv::Point2f q = p + normal * (k == 0 ? kSideOffset : -kSideOffset);
                const int x = cvRound(q.x), y = cvRound(q.y);
                if (x < 0 || y < 0 || x >= deskContrast.cols || y >= deskContrast.rows) break;
                seen[static_cast<std::size_t>(k)] = true;
                out.foreign[static_cast<std::size_t>(k)] +=
                    deskContrast.at<std::uint8_t>(y, x) >= kForeignContrast ? 1 : 0;
            }
            out.samples += seen[0] && seen[1] ? 1 : 0;
        }
    }
    return out;
}

// A line with something other than desk along one side of it: a document's edge, even where
// it runs from one side of the frame to the other.
bool boundsDocument(const EdgeLine& line, const cv::Mat& deskContrast) {
    const SideForeign s = sideForeign(line, deskContrast);
    return s.samples > 0 && std::max(s.foreign[0], s.foreign[1]) * 2 > s.samples;
}

// Desk along one side of the line and something else along the other: the edge of a document,
// not a line of print inside it or of the desk's pattern.
bool partsDesk(const EdgeLine& line, const cv::Mat& deskContrast) {
    const SideForeign s = sideForeign(line, deskContrast);
    const auto [low, high] = std::minmax(s.foreign[0], s.foreign[1]);
    return s.samples > 0 && high >= kPartsForeign * s.samples && low <= kPartsDesk * s.samples;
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

std::vector<EdgeLine> findEdgeLines(const cv::Mat& smallBgr, const cv::Mat& deskContrast,
                                    float minLength, int maxLines, bool patternedDesk,
                                    std::vector<EdgeLine>* deskLines) {
    std::vector<Segment> segments;
    cv::Mat grey;
    cv::cvtColor(smallBgr, grey, cv::COLOR_BGR2GRAY);
    addSegments(grey, segments);
    if (!deskContrast.empty()) addSegments(deskContrast, segments);
    std::sort(segments.begin(), segments.end(),
              [](const Segment& p, const Segment& q) { return p.length > q.length; });

    std::vector<LineFit> fits;
    for (const Segment& s : segments) {
        if (s.length < 1e-3f) continue;
        const cv::Point2f d = (s.b - s.a) * (1.0f / s.length);
        Moments m;
        m.add(s);
        const std::span<const Segment> one(&s, 1);
        const bool joined = std::any_of(fits.begin(), fits.end(), [&](LineFit& fit) {
            return std::abs(cross(fit.direction, d)) <= kJoinAngle &&
                   near(fit.point, fit.direction, s) && fit.join(one, m);
        });
        if (joined || static_cast<int>(fits.size()) >= 12 * maxLines) continue;
        fits.emplace_back().join(one, m);
    }
    joinCollinear(fits);
    std::vector<EdgeLine> lines;
    for (const LineFit& fit : fits) {
        EdgeLine line;
        line.point = fit.point;
        line.direction = fit.direction;
        for (const Segment& s : fit.segments) {
            const float ta = (s.a - fit.point).dot(fit.direction);
            const float tb = (s.b - fit.point).dot(fit.direction);
            line.pieces.emplace_back(std::min(ta, tb), std::max(ta, tb));
            line.length += s.length;
        }
        lines.push_back(std::move(line));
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
        if (!crossesFrame(l, smallBgr.size(), patternedDesk) || boundsDocument(l, deskContrast))
            return false;
        if (deskLines) deskLines->push_back(l);
        return true;
    });
    std::sort(lines.begin(), lines.end(),
              [](const EdgeLine& p, const EdgeLine& q) { return p.length > q.length; });
    // Past the longest, a few more that part the desk from something else: the short side of a
    // card among the print of pages would not make the cut.
    if (static_cast<int>(lines.size()) > maxLines) {
        std::vector<EdgeLine> edges;
        for (auto l = lines.begin() + maxLines;
             l != lines.end() && static_cast<int>(edges.size()) < maxLines / kExtraShare; ++l) {
            if (partsDesk(*l, deskContrast)) edges.push_back(std::move(*l));
        }
        lines.resize(static_cast<std::size_t>(maxLines));
        std::move(edges.begin(), edges.end(), std::back_inserter(lines));
    }

    const auto w = static_cast<float>(smallBgr.cols - 1);
    const auto h = static_cast<float>(smallBgr.rows - 1);
    lines.push_back(frameEdge({0, 0}, {1, 0}, w));
    lines.push_back(frameEdge({w, 0}, {0, 1}, h));
    lines.push_back(frameEdge({0, h}, {1, 0}, w));
    lines.push_back(frameEdge({0, 0}, {0, 1}, h));
    return lines;
}

}  // namespace kv::analysis
