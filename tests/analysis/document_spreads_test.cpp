// Joining the pieces of one document found apart: the two pages of an open book, and a page an
// arm lying across splits in two.
#include <gtest/gtest.h>

#include <array>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "analysis/document_checks.h"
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

// A page of the spread found in two pieces, split across its middle: its pieces join, and then
// the whole page joins the other page, listed before them.
TEST(SpreadHalves, PageFoundInTwoPiecesJoinsThemThenTheOtherPage) {
    const Quad left = quad({400, 160}, {960, 152}, {968, 1050}, {410, 1056});
    const Quad right = quad({960, 152}, {1600, 143}, {1612, 1041}, {968, 1050});
    const Quad upper = quad({960, 152}, {1600, 143}, {1606, 592}, {964, 601});
    const Quad lower = quad({964, 601}, {1606, 592}, {1612, 1041}, {968, 1050});
    cv::Mat picture(kFrame, CV_8UC3, cv::Scalar::all(150));
    fill(picture, left.corners, 235);
    fill(picture, right.corners, 235);
    std::vector<Quad> quads{left, lower, upper};
    joinSpreadHalves(quads, picture);
    ASSERT_EQ(quads.size(), 1u);
    const Quad spread = quad(left.corners[0], right.corners[1], right.corners[2], left.corners[3]);
    EXPECT_GT(jaccard(quads[0], spread, kFrame), 0.999);
}

// The page's two pieces either side of an arm, what lies between them marked in a mask of what
// differs from the desk.
struct Split {
    std::string name;
    bool armBetween;      // or bare desk
    bool sheetAcrossGap;  // a third document lying between the pieces
    bool joined;
};

// The quads after joining, the pieces (and the arm, when given) marked in a mask of what differs
// from the desk.
std::vector<Quad> joinedAcross(std::vector<Quad> quads, const std::vector<const Quad*>& pieces,
                               const std::array<cv::Point2f, 4>* arm) {
    cv::Mat differs(kFrame, CV_8UC1, cv::Scalar(0));
    for (const Quad* q : pieces) fill(differs, q->corners, 255);
    if (arm) fill(differs, *arm, 255);
    joinPiecesAcrossOccluders(quads, kFrame,
                              [&](const Quad& gap) { return !deskInside(gap, differs); });
    return quads;
}

class PiecesAcrossAnArm : public testing::TestWithParam<Split> {};

TEST_P(PiecesAcrossAnArm, JoinOnlyOverWhatIsNoDeskNorDocument) {
    const Split& split = GetParam();
    const Quad top = quad({400, 100}, {1000, 92}, {1004, 400}, {404, 430});
    const Quad bottom = quad({406, 560}, {1007, 520}, {1012, 1000}, {412, 1008});
    const Quad sheet = quad({600, 380}, {800, 380}, {800, 580}, {600, 580});
    const std::array<cv::Point2f, 4> arm{cv::Point2f(0, 420), cv::Point2f(1920, 300),
                                         cv::Point2f(1920, 460), cv::Point2f(0, 580)};
    std::vector<Quad> quads{top, bottom};
    if (split.sheetAcrossGap) quads.push_back(sheet);
    quads = joinedAcross(quads, {&top, &bottom}, split.armBetween ? &arm : nullptr);
    ASSERT_EQ(quads.size(), (split.joined ? 1u : 2u) + (split.sheetAcrossGap ? 1u : 0u));
    if (!split.joined) return;
    const Quad page = quad(top.corners[0], top.corners[1], bottom.corners[2], bottom.corners[3]);
    EXPECT_GT(jaccard(quads[0], page, kFrame), 0.999);
}

const Split kSplits[] = {
    {"arm_across_a_page", true, false, true},
    {"two_sheets_in_line_with_desk_between", false, false, false},
    {"three_sheets_in_a_row_under_an_arm", true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Splits, PiecesAcrossAnArm, testing::ValuesIn(kSplits),
                         [](const auto& info) { return info.param.name; });

// An arm across a page's corner: the piece below keeps three of the page's sides, the wedge beyond
// the arm the top and the left side, in line with the piece's; the top right corner lies under the
// arm.
class PiecesAcrossACorner : public testing::TestWithParam<Split> {};

TEST_P(PiecesAcrossACorner, JoinWhereTheHiddenCornerLiesUnderTheArm) {
    const Split& split = GetParam();
    const Quad lower = quad({400, 700}, {1000, 300}, {1000, 1000}, {400, 1000});
    const Quad wedge = quad({400, 100}, {925, 100}, {910, 110}, {400, 450});
    // Between the lines y = 450 - 2/3 (x - 400) and y = 700 - 2/3 (x - 400).
    const std::array<cv::Point2f, 4> arm{cv::Point2f(0, 717), cv::Point2f(1475, -267),
                                         cv::Point2f(1850, -267), cv::Point2f(0, 967)};
    const std::vector<Quad> quads =
        joinedAcross({lower, wedge}, {&lower, &wedge}, split.armBetween ? &arm : nullptr);
    ASSERT_EQ(quads.size(), split.joined ? 1u : 2u);
    if (!split.joined) return;
    const Quad page = quad({400, 100}, {1000, 100}, {1000, 1000}, {400, 1000});
    EXPECT_GT(jaccard(quads[0], page, kFrame), 0.999);
}

const Split kCorners[] = {
    {"arm_across_a_corner", true, false, true},
    {"two_sheets_one_side_in_line_with_desk_between", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Corners, PiecesAcrossACorner, testing::ValuesIn(kCorners),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::analysis
