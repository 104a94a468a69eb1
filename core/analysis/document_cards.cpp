#include "analysis/document_cards.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "analysis/document_checks.h"

namespace kv::analysis {
namespace {

constexpr double kCardAspect = 53.98 / 85.60;
// A band is a sixth to a tenth of the card's height; its region may be ragged.
constexpr double kMinBandAspect = 4.0;
constexpr double kMaxBandAspect = 16.0;
constexpr double kMinBandFill = 0.75;
// The rest of a card carries a photo and print: this much of it differs from the desk. A pen or a
// sleeve has bare desk beside it.
constexpr double kMinContent = 0.12;
// Beyond the band lies desk: bars of a chart on a page are no card's band.
constexpr double kMaxOutside = 0.5;

SideLine side(cv::Point2f point, cv::Point2f direction) {
    SideLine s;
    s.point = point;
    s.direction = direction;
    return s;
}

}  // namespace

std::vector<Outline> cardsFromBands(const cv::Mat& foreground, double minArea) {
    std::vector<std::vector<cv::Point>> regions;
    cv::findContours(foreground, regions, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<Outline> cards;
    for (const auto& region : regions) {
        // A card's band lies whole in the picture; stripes and fingers come from the frame.
        if (touchesFrame(cv::boundingRect(region), foreground.size())) continue;
        const double area = cv::contourArea(region);
        const cv::RotatedRect box = cv::minAreaRect(region);
        const float length = std::max(box.size.width, box.size.height);
        const float width = std::min(box.size.width, box.size.height);
        if (width < 1 || length / width < kMinBandAspect || length / width > kMaxBandAspect ||
            area < kMinBandFill * length * width) {
            continue;
        }
        const auto height = static_cast<float>(length * kCardAspect);
        if (static_cast<double>(length) * height < minArea) continue;
        const float angle = box.angle * static_cast<float>(CV_PI / 180);
        cv::Point2f along(std::cos(angle), std::sin(angle));
        if (box.size.width < box.size.height) along = cv::Point2f(-along.y, along.x);
        const cv::Point2f across(-along.y, along.x);
        for (const float towards : {1.0f, -1.0f}) {
            // The band's outer edge is the card's edge; the card reaches past its inner edge.
            const cv::Point2f inward = across * towards;
            const cv::Point2f edge = box.center - inward * (width / 2);
            const cv::Point2f from = edge - along * (length / 2), to = edge + along * (length / 2);
            if (stripShare(foreground, from, to, inward, width, height) < kMinContent ||
                stripShare(foreground, from, to, inward, -2 - width, -2) > kMaxOutside) {
                continue;
            }
            const cv::Point2f centre = box.center + inward * ((height - width) / 2);
            Outline card;
            card.sides = {side(centre - across * (height / 2), along),
                          side(centre + along * (length / 2), across),
                          side(centre + across * (height / 2), along),
                          side(centre - along * (length / 2), across)};
            card.regionArea = static_cast<double>(length) * height;
            cards.push_back(card);
        }
    }
    return cards;
}

}  // namespace kv::analysis
