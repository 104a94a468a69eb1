#include "analysis/document_cards.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "analysis/disk_dilation.h"
#include "analysis/document_checks.h"

namespace kv::analysis {
namespace {

using Contour = std::vector<cv::Point>;

constexpr double kCardAspect = 53.98 / 85.60;
// A band is a sixth to a tenth of the card's height. Its region may be ragged: its box may be up
// to twice as wide as the band is thick.
constexpr double kMinBandAspect = 4.0;
constexpr double kMaxBandAspect = 16.0;
constexpr double kMinBandFill = 0.5;
// Parts of a region thinner than this share of its thickest part are not band.
constexpr double kTrim = 0.6;
// The rest of a card carries a photo and print: this much of it differs from the desk. A pen or a
// sleeve has bare desk beside it.
constexpr double kMinContent = 0.12;
// A pale card's faint print may show less of it at the reduced size, down to this much.
constexpr double kMinPlainContent = 0.02;
// Beyond the band lies desk: bars of a chart on a page are no card's band. Clearly so for a card
// reaching out of the picture, which shows too little of itself to tell: the band of a card lying
// the other way, near the frame, has that card's body beyond it.
constexpr double kMaxOutside = 0.5;
constexpr double kMaxOutsideLeavingPicture = 0.2;
// Proportions this far off a card's (a share of them) are still a card's, in perspective.
constexpr double kCardTolerance = 0.08;

SideLine side(cv::Point2f point, cv::Point2f direction) {
    SideLine s;
    s.point = point;
    s.direction = direction;
    return s;
}

// A region drawn into a mask of its bounding box, with a pixel of margin.
cv::Mat drawRegion(const Contour& region, cv::Rect& box) {
    const cv::Rect tight = cv::boundingRect(region);
    box = cv::Rect(tight.x - 1, tight.y - 1, tight.width + 2, tight.height + 2);
    cv::Mat mask = cv::Mat::zeros(box.size(), CV_8UC1);
    cv::drawContours(mask, std::vector<Contour>{region}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                     cv::noArray(), 0, -box.tl());
    return mask;
}

// Never more than half the thickness of the region's thickest part: measured on a copy a quarter
// the size, so that a page-sized region costs next to nothing.
double halfThicknessFloor(const Contour& region) {
    constexpr int kShrink = 4;
    Contour coarse;
    coarse.reserve(region.size());
    for (const cv::Point& p : region) coarse.emplace_back(p.x / kShrink, p.y / kShrink);
    cv::Rect box;
    cv::Mat distance;
    cv::distanceTransform(drawRegion(coarse, box), distance, cv::DIST_L2, 3);
    double thickest = 0;
    cv::minMaxLoc(distance, nullptr, &thickest);
    return std::max(0.0, thickest - 1.5) * kShrink;
}

// The region without parts much thinner than its thickest: the card's edge or a line of print
// touching the band joins them into one region. Nothing when what is left would be too thick for
// a band as long as the region reaches.
std::vector<Contour> trimmed(const Contour& region, double reach) {
    if (2 * kTrim * halfThicknessFloor(region) * kMinBandAspect > reach) return {};
    cv::Rect box;
    const cv::Mat mask = drawRegion(region, box);
    cv::Mat distance;
    cv::distanceTransform(mask, distance, cv::DIST_L2, 3);
    double thickest = 0;
    cv::minMaxLoc(distance, nullptr, &thickest);
    const float radius = static_cast<float>(kTrim * thickest);
    if (2 * radius * kMinBandAspect > reach) return {};
    if (radius < 1.5f) return {region};
    const int grow = static_cast<int>(std::ceil(radius)) * 2 + 1;
    cv::Mat core = dilateByDisk(distance > radius, grow) & mask;
    std::vector<Contour> parts;
    cv::findContours(core, parts, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, box.tl());
    return parts;
}

}  // namespace

std::vector<BandCard> cardsFromBands(const cv::Mat& foreground, const std::vector<Contour>& regions,
                                     double minArea) {
    // The band runs along the card's long side, so it reaches across at least the smallest card's
    // length.
    const double minLength = std::sqrt(minArea / kCardAspect);
    std::vector<Contour> bands;
    for (const Contour& region : regions) {
        // A card's band lies whole in the picture; stripes and fingers come from the frame.
        if (touchesFrame(cv::boundingRect(region), foreground.size())) continue;
        const cv::Size2f box = cv::minAreaRect(region).size;
        const double reach = std::hypot(box.width, box.height);
        if (reach < minLength) continue;
        for (Contour& part : trimmed(region, reach)) bands.push_back(std::move(part));
    }
    std::vector<BandCard> cards;
    const cv::Rect2f picture(0, 0, static_cast<float>(foreground.cols),
                             static_cast<float>(foreground.rows));
    for (const Contour& band : bands) {
        const cv::RotatedRect box = cv::minAreaRect(band);
        const float length = std::max(box.size.width, box.size.height);
        const float boxWidth = std::min(box.size.width, box.size.height);
        const float thickness = length > 0 ? static_cast<float>(cv::contourArea(band)) / length : 0;
        if (thickness < 1 || length / thickness < kMinBandAspect ||
            length / thickness > kMaxBandAspect || thickness < kMinBandFill * boxWidth) {
            continue;
        }
        const auto height = static_cast<float>(length * kCardAspect);
        if (static_cast<double>(length) * height < minArea) continue;
        const float angle = box.angle * static_cast<float>(CV_PI / 180);
        cv::Point2f along(std::cos(angle), std::sin(angle));
        if (box.size.width < box.size.height) along = cv::Point2f(-along.y, along.x);
        for (const float towards : {1.0f, -1.0f}) {
            // The band's outer edge is the card's edge; the card reaches past its inner edge.
            const cv::Point2f inward = cv::Point2f(-along.y, along.x) * towards;
            const cv::Point2f edge = box.center - inward * (thickness / 2);
            const cv::Point2f from = edge - along * (length / 2), to = edge + along * (length / 2);
            const bool leavesPicture = !picture.contains(from + inward * height) ||
                                       !picture.contains(to + inward * height);
            const double content = stripShare(foreground, from, to, inward, thickness, height);
            if (content < kMinPlainContent ||
                stripShare(foreground, from, to, inward, -2 - thickness, -2) >
                    (leavesPicture ? kMaxOutsideLeavingPicture : kMaxOutside)) {
                continue;
            }
            const cv::Point2f centre = edge + inward * (height / 2);
            Outline card;
            card.sides = {side(centre - inward * (height / 2), along),
                          side(centre + along * (length / 2), inward),
                          side(centre + inward * (height / 2), along),
                          side(centre - along * (length / 2), inward)};
            card.regionArea = static_cast<double>(length) * height;
            cards.push_back({card, content < kMinContent});
        }
    }
    return cards;
}

bool cardShaped(const Outline& outline) {
    const auto quad = outlineCorners(outline);
    if (!quad) return false;
    const auto& c = quad->corners;
    const double a = 0.5 * (cv::norm(c[1] - c[0]) + cv::norm(c[3] - c[2]));
    const double b = 0.5 * (cv::norm(c[2] - c[1]) + cv::norm(c[0] - c[3]));
    if (a <= 0 || b <= 0) return false;
    return std::abs(std::min(a, b) / std::max(a, b) - kCardAspect) <= kCardTolerance * kCardAspect;
}

std::vector<Outline> cardsAround(const Outline& outline,
                                 const std::array<std::vector<float>, 4>& edges) {
    std::vector<Outline> cards;
    const auto quad = outlineCorners(outline);
    if (!quad) return cards;
    const cv::Point2f centre = quadCentre(*quad);
    // Each side at its place or at one of the edges outside it, every way.
    std::array<std::size_t, 4> choice{};
    for (;;) {
        Outline card = outline;
        bool moved = false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (choice[i] == 0) continue;
            moveSide(card.sides[i], centre, edges[i][choice[i] - 1]);
            moved = true;
        }
        if (moved && cardShaped(card)) cards.push_back(card);
        std::size_t i = 0;
        while (i < 4 && ++choice[i] > edges[i].size()) choice[i++] = 0;
        if (i == 4) break;
    }
    return cards;
}

}  // namespace kv::analysis
