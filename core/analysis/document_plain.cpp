#include "analysis/document_plain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "analysis/quad.h"

namespace kv::analysis {
namespace {

// Print strokes this thin (reduced pixels) vanish under the closing; a desk's stripes and tiles do
// not.
constexpr int kInkWidth = 5;
constexpr int kWindowRadius = 3;
// Spread of each colour channel within the window below which it is plain: noise and the faint
// print left after the closing stay under it, a desk's pattern does not.
constexpr int kMaxSpread = 12;
// A desk whose border is plain in this share or more is plain itself (wood, cloth, one colour).
constexpr double kMaxPlainBorder = 0.7;
// Reduced pixels of plain area cut off around texture and the frame: wider than the stripes and
// tile faces that join a page.
constexpr float kCoreDepth = 10.0f;
// Plain areas darker than this are sleeves and bold tiles, not paper.
constexpr double kMinLight = 110;
// A rough side may really lie on a straight edge this near it (reduced pixels, degrees); the
// longest few are tried.
constexpr float kNearEdge = 15.0f;
constexpr double kNearAngle = 8.0;
constexpr std::size_t kEdgesPerSide = 2;
// A widened side this close to the frame's edge, and this nearly along it, is on it.
constexpr float kOnFrame = 2.0f;
constexpr float kFrameParallel = 0.995f;

using Contour = std::vector<cv::Point>;

// The outline's region with the skin inside it: fingers holding a document bite into its plain
// area.
Outline withHandsIn(const Outline& outline, const Quad& quad, const cv::Mat& core,
                    const cv::Mat& skin) {
    const cv::Rect box = cv::boundingRect(quad.corners) & cv::Rect({}, skin.size());
    cv::Mat inside = cv::Mat::zeros(box.size(), CV_8UC1);
    std::vector<cv::Point> corners;
    for (const cv::Point2f& c : quad.corners) corners.emplace_back(cv::Point(c) - box.tl());
    cv::fillConvexPoly(inside, corners, cv::Scalar(255));
    // The core stops short of the fingers' edges as of any texture.
    cv::Mat hands;
    const int reach = 2 * static_cast<int>(kCoreDepth) + 1;
    cv::dilate(skin(box), hands, cv::getStructuringElement(cv::MORPH_RECT, {reach, reach}));
    Outline held = outline;
    held.regionArea += cv::countNonZero(inside & hands & ~core(box));
    return held;
}

// A side widened back onto the frame's edge is the frame standing in for a side cut off by it.
void markFrame(SideLine& side, cv::Size frame) {
    const bool vertical = std::abs(side.direction.x) < std::abs(side.direction.y);
    const float along = vertical ? side.direction.y : side.direction.x;
    if (std::abs(along) < kFrameParallel) return;
    const float edge =
        vertical ? static_cast<float>(frame.width - 1) : static_cast<float>(frame.height - 1);
    const float at = vertical ? side.point.x : side.point.y;
    for (const float f : {0.0f, edge}) {
        if (std::abs(at - f) > kOnFrame) continue;
        side.onFrame = true;
        side.direction = vertical ? cv::Point2f(0, 1) : cv::Point2f(1, 0);
        side.point = vertical ? cv::Point2f(f, 0) : cv::Point2f(0, f);
    }
}

}  // namespace

cv::Mat plainMask(const cv::Mat& smallBgr) {
    return plainMask(smallBgr, cv::Range(0, smallBgr.rows));
}

cv::Mat plainMask(const cv::Mat& smallBgr, cv::Range rows) {
    cv::Mat closed;
    cv::morphologyEx(smallBgr, closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kInkWidth, kInkWidth)));
    const int w = closed.cols, h = closed.rows, r = kWindowRadius;
    const auto channels = static_cast<std::size_t>(3 * w);
    // Sums of the values and their squares down each column over the window's rows, slid down
    // the picture, and their running totals along the row. (Within 32 bits: 49 squares of 255,
    // times 49, three times.)
    std::vector<std::int32_t> columnValues(channels, 0), columnSquares(channels, 0);
    std::vector<std::int32_t> totalValues(channels + 3, 0), totalSquares(channels + 3, 0);
    std::vector<std::int32_t> channelSpread(channels, 0);
    const auto addRow = [&](int y, std::int32_t sign) {
        const auto* p = closed.ptr<std::uint8_t>(y);
        for (std::size_t i = 0; i < channels; ++i) {
            const std::int32_t v = p[i];
            columnValues[i] += sign * v;
            columnSquares[i] += sign * v * v;
        }
    };
    // Ready for the first row's step, which adds the window's last row and takes out the row
    // before its first.
    for (int y = std::max(0, rows.start - r - 1); y < std::min(rows.start + r, h); ++y)
        addRow(y, 1);

    cv::Mat plain(rows.size(), w, CV_8UC1);
    constexpr std::int32_t kLimit = 3 * kMaxSpread * kMaxSpread;
    for (int y = rows.start; y < rows.end; ++y) {
        if (y + r < h) addRow(y + r, 1);
        if (y - r - 1 >= 0) addRow(y - r - 1, -1);
        for (std::size_t i = 0; i < channels; ++i) {
            totalValues[i + 3] = totalValues[i] + columnValues[i];
            totalSquares[i + 3] = totalSquares[i] + columnSquares[i];
        }
        const int windowRows = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
        auto* out = plain.ptr<std::uint8_t>(y - rows.start);
        // Near the row's ends the window is cut short.
        const auto edgePixel = [&](int x) {
            const int low = std::max(0, x - r), high = std::min(w, x + r + 1);
            const std::int32_t n = windowRows * (high - low);
            // The channels' variances summed, times n * n.
            std::int32_t spread = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const auto a = static_cast<std::size_t>(3 * low) + c;
                const auto b = static_cast<std::size_t>(3 * high) + c;
                const std::int32_t values = totalValues[b] - totalValues[a];
                spread += n * (totalSquares[b] - totalSquares[a]) - values * values;
            }
            out[x] = spread < kLimit * n * n ? 255 : 0;
        };
        for (int x = 0; x < std::min(r, w); ++x) edgePixel(x);
        for (int x = std::max(r, w - r); x < w; ++x) edgePixel(x);
        if (w <= 2 * r) continue;
        // Elsewhere the same sums for every channel of every pixel, one vector pass.
        const std::int32_t n = windowRows * (2 * r + 1);
        const auto ahead = static_cast<std::size_t>(3 * (r + 1)),
                   behind = static_cast<std::size_t>(3 * r);
        for (std::size_t i = behind; i < channels - behind; ++i) {
            const std::int32_t values = totalValues[i + ahead] - totalValues[i - behind];
            channelSpread[i] =
                n * (totalSquares[i + ahead] - totalSquares[i - behind]) - values * values;
        }
        for (int x = r; x < w - r; ++x) {
            const auto i = static_cast<std::size_t>(3 * x);
            out[x] = channelSpread[i] + channelSpread[i + 1] + channelSpread[i + 2] < kLimit * n * n
                         ? 255
                         : 0;
        }
    }
    return plain;
}

bool busyDesk(const cv::Mat& smallBgr) {
    const int w = smallBgr.cols, h = smallBgr.rows;
    const int band = std::max(2, w / 40);
    if (w <= 2 * band || h <= 2 * band) return false;
    // Each piece of the band with enough of the picture around it for the closing and the
    // window to see what they see in the whole picture; the corners go with the top and bottom.
    const int reach = std::min(band + kInkWidth + kWindowRadius, std::min(w, h) / 2);
    const std::array<std::pair<cv::Rect, cv::Rect>, 4> pieces{{
        {{0, 0, w, reach}, {0, 0, w, band}},
        {{0, h - reach, w, reach}, {0, reach - band, w, band}},
        {{0, 0, reach, h}, {0, band, band, h - 2 * band}},
        {{w - reach, 0, reach, h}, {reach - band, band, band, h - 2 * band}},
    }};
    const double border =
        static_cast<double>(w) * h - static_cast<double>(w - 2 * band) * (h - 2 * band);
    const double plainEnough = kMaxPlainBorder * border;
    double plain = 0, unseen = border;
    for (const auto& [around, part] : pieces) {
        const cv::Rect inRows(part.x, 0, part.width, part.height);
        plain += cv::countNonZero(
            plainMask(smallBgr(around), cv::Range(part.y, part.y + part.height))(inRows));
        unseen -= part.area();
        // Decided either way before the rest is looked at.
        if (plain >= plainEnough || plain + unseen < plainEnough) break;
    }
    return plain < plainEnough;
}

std::vector<Outline> plainOutlines(const cv::Mat& smallBgr, const cv::Mat& plain, double minArea,
                                   const cv::Mat* skin) {
    // The frame counts as texture: a core never reaches it, and a page cut by the frame comes
    // back to the frame's edge when widened.
    cv::Mat padded, distance;
    cv::copyMakeBorder(plain, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::distanceTransform(padded, distance, cv::DIST_L2, 3);
    const cv::Mat core = distance(cv::Rect(1, 1, plain.cols, plain.rows)) > kCoreDepth;
    std::vector<Contour> cores;
    cv::findContours(core, cores, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

    std::vector<Outline> outlines;
    for (const Contour& c : cores) {
        // The core of the smallest document is about a quarter of it.
        if (cv::contourArea(c) < minArea / 4) continue;
        const cv::Rect box = cv::boundingRect(c);
        cv::Mat inside = cv::Mat::zeros(box.size(), CV_8UC1);
        cv::drawContours(inside, std::vector<Contour>{c}, 0, cv::Scalar(255), cv::FILLED,
                         cv::LINE_8, cv::noArray(), 0, -box.tl());
        const cv::Scalar colour = cv::mean(smallBgr(box), inside);
        if ((colour[0] + colour[1] + colour[2]) / 3 < kMinLight) continue;
        auto outline = outlineRegion(c, plain.size());
        if (!outline) continue;
        const auto quad = outlineCorners(*outline);
        if (!quad) continue;
        if (!looksWhole(outline, plain.size()) &&
            !(skin && looksWhole(withHandsIn(*outline, *quad, core, *skin), plain.size())))
            continue;
        const cv::Point2f centre = quadCentre(*quad);
        for (SideLine& side : outline->sides) {
            cv::Point2f outward(-side.direction.y, side.direction.x);
            if (outward.dot(centre - side.point) > 0) outward = -outward;
            side.point += outward * kCoreDepth;
            markFrame(side, plain.size());
        }
        outlines.push_back(*outline);
    }
    return outlines;
}

std::vector<Outline> alongEdges(const Outline& outline, const std::vector<EdgeLine>& lines) {
    const float minCos = static_cast<float>(std::cos(kNearAngle * std::numbers::pi / 180));
    std::array<std::vector<SideLine>, 4> choices;
    for (std::size_t i = 0; i < 4; ++i) {
        const SideLine& side = outline.sides[i];
        choices[i].push_back(side);
        const auto from = intersectSides(side, outline.sides[(i + 3) % 4]);
        const auto to = intersectSides(side, outline.sides[(i + 1) % 4]);
        if (!from || !to) continue;
        const cv::Point2f middle = (*from + *to) * 0.5f;
        std::vector<const EdgeLine*> near;
        for (const EdgeLine& line : lines) {
            if (std::abs(line.direction.dot(side.direction)) < minCos) continue;
            const cv::Point2f normal(-line.direction.y, line.direction.x);
            if (std::abs((middle - line.point).dot(normal)) <= kNearEdge) near.push_back(&line);
        }
        // A page's edge runs long; the edges of its print near a side are short.
        std::stable_sort(near.begin(), near.end(), [](const EdgeLine* a, const EdgeLine* b) {
            return a->length > b->length;
        });
        if (near.size() > kEdgesPerSide) near.resize(kEdgesPerSide);
        for (const EdgeLine* line : near) {
            choices[i].push_back({line->point, line->direction, line->onFrame});
        }
    }
    std::vector<Outline> variants;
    Outline variant = outline;
    for (const SideLine& s0 : choices[0]) {
        variant.sides[0] = s0;
        for (const SideLine& s1 : choices[1]) {
            variant.sides[1] = s1;
            for (const SideLine& s2 : choices[2]) {
                variant.sides[2] = s2;
                for (const SideLine& s3 : choices[3]) {
                    variant.sides[3] = s3;
                    variants.push_back(variant);
                }
            }
        }
    }
    return variants;
}

}  // namespace kv::analysis
