// Joining the two pages of an open book found as two documents.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "analysis/document_spreads.h"

namespace kv::analysis {
namespace {

const cv::Size kFrame(1920, 1080);

Quad quad(cv::Point2f a, cv::Point2f b, cv::Point2f c, cv::Point2f d) {
    return orderCorners(std::array<cv::Point2f, 4>{a, b, c, d});
}

struct Pair {
    std::string name;
    Quad first, second;  // a left and a right page
    bool shadedBetween;  // a gutter's shading, not desk, between them
    bool joined;
};

void fill(cv::Mat& picture, const std::array<cv::Point2f, 4>& corners, double grey) {
    std::vector<cv::Point> points(corners.begin(), corners.end());
    cv::fillConvexPoly(picture, points, cv::Scalar::all(grey));
}

// White pages on a grey desk.
cv::Mat pictureOf(const Pair& p) {
    cv::Mat picture(kFrame, CV_8UC3, cv::Scalar::all(150));
    fill(picture, p.first.corners, 235);
    fill(picture, p.second.corners, 235);
    if (p.shadedBetween) {
        const auto& a = p.first.corners;
        const auto& b = p.second.corners;
        fill(picture, {a[1], b[0], b[3], a[2]}, 120);
    }
    return picture;
}

class SpreadHalves : public testing::TestWithParam<Pair> {};

TEST_P(SpreadHalves, JoinOnlyAlongAWholeSharedSide) {
    const Pair& p = GetParam();
    const cv::Mat colour = pictureOf(p);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    for (const bool swapped : {false, true}) {
        for (const cv::Mat& picture : {colour, grey}) {
            std::vector<Quad> quads =
                swapped ? std::vector{p.second, p.first} : std::vector{p.first, p.second};
            joinSpreadHalves(quads, picture);
            ASSERT_EQ(quads.size(), p.joined ? 1u : 2u)
                << (swapped ? "swapped, " : "in order, ") << picture.channels() << " channels";
            if (!p.joined) continue;
            const Quad expected = quad(p.first.corners[0], p.second.corners[1], p.second.corners[2],
                                       p.first.corners[3]);
            EXPECT_GT(jaccard(quads[0], expected, kFrame), 0.999);
        }
    }
}

// Left pages and right pages, slightly turned; the gutter's shading may hide a band between them.
const Pair kPairs[] = {
    {"touching_halves", quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056}),
     quad({960, 152}, {1600, 143}, {1612, 1041}, {968, 1050}), false, true},
    {"halves_apart_by_the_gutter_shading", quad({400, 160}, {940, 152}, {948, 1050}, {410, 1056}),
     quad({1020, 151}, {1600, 143}, {1612, 1041}, {1028, 1049}), true, true},
    {"sheets_a_strip_of_desk_apart", quad({400, 160}, {940, 152}, {948, 1050}, {410, 1056}),
     quad({1020, 151}, {1600, 143}, {1612, 1041}, {1028, 1049}), false, false},
    {"second_page_set_lower", quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056}),
     quad({990, 190}, {1600, 181}, {1612, 1079}, {998, 1088}), false, false},
    {"sheets_with_desk_between", quad({200, 160}, {760, 152}, {768, 1050}, {210, 1056}),
     quad({1000, 149}, {1600, 143}, {1612, 1041}, {1008, 1047}), false, false},
    {"small_card_beside_a_page", quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056}),
     quad({962, 152}, {1300, 148}, {1303, 400}, {965, 404}), false, false},
};

INSTANTIATE_TEST_SUITE_P(Pairs, SpreadHalves, testing::ValuesIn(kPairs),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::analysis
