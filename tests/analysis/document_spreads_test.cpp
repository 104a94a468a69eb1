// Joining the two pages of an open book found as two documents.
#include <gtest/gtest.h>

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
    Quad first, second;
    bool joined;
};

class SpreadHalves : public testing::TestWithParam<Pair> {};

TEST_P(SpreadHalves, JoinOnlyAlongAWholeSharedSide) {
    const Pair& p = GetParam();
    for (const bool swapped : {false, true}) {
        std::vector<Quad> quads =
            swapped ? std::vector{p.second, p.first} : std::vector{p.first, p.second};
        joinSpreadHalves(quads, kFrame);
        ASSERT_EQ(quads.size(), p.joined ? 1u : 2u) << (swapped ? "swapped" : "in order");
        if (!p.joined) continue;
        const Quad expected =
            quad(p.first.corners[0], p.second.corners[1], p.second.corners[2], p.first.corners[3]);
        EXPECT_GT(jaccard(quads[0], expected, kFrame), 0.999);
    }
}

// Left pages and right pages, slightly turned; the gutter's shading hides a band between them.
const Pair kPairs[] = {
    {"touching_halves", quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056}),
     quad({960, 152}, {1600, 143}, {1612, 1041}, {968, 1050}), true},
    {"halves_apart_by_the_gutter_shading", quad({400, 160}, {940, 152}, {948, 1050}, {410, 1056}),
     quad({1020, 151}, {1600, 143}, {1612, 1041}, {1028, 1049}), true},
    {"second_page_set_lower", quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056}),
     quad({990, 190}, {1600, 181}, {1612, 1079}, {998, 1088}), false},
    {"sheets_with_desk_between", quad({200, 160}, {760, 152}, {768, 1050}, {210, 1056}),
     quad({1000, 149}, {1600, 143}, {1612, 1041}, {1008, 1047}), false},
    {"small_card_beside_a_page", quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056}),
     quad({962, 152}, {1300, 148}, {1303, 400}, {965, 404}), false},
};

INSTANTIATE_TEST_SUITE_P(Pairs, SpreadHalves, testing::ValuesIn(kPairs),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::analysis
