// Telling tiles of a tiled desk from documents by the grout lines' grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/desk_grid.h"

namespace kv::analysis {
namespace {

// A reduced picture of a desk with square tiles, its grout lines this far apart.
const cv::Size kFrame(480, 270);
constexpr float kTile = 32;
constexpr float kFirstGrout = 16;

struct Box {
    float left, top, right, bottom;
};

// The edge lines along the grout: each found once, or as both its edges a few pixels apart.
// Where a document lies on the desk, the grout under it does not show.
std::vector<EdgeLine> groutLines(bool bothEdges, const std::vector<Box>& covering) {
    std::vector<EdgeLine> lines;
    const auto add = [&](cv::Point2f point, cv::Point2f direction, float length) {
        EdgeLine line{point, direction, {}, 0, false};
        float from = 0;
        for (const Box& b : covering) {
            const bool vertical = direction.y != 0;
            const float across = vertical ? point.x : point.y;
            if (across <= (vertical ? b.left : b.top) || across >= (vertical ? b.right : b.bottom))
                continue;
            line.pieces.push_back({from, vertical ? b.top : b.left});
            from = vertical ? b.bottom : b.right;
        }
        line.pieces.push_back({from, length});
        for (const auto& p : line.pieces) line.length += p[1] - p[0];
        lines.push_back(line);
    };
    const std::vector<float> edges = bothEdges ? std::vector<float>{-2, 2} : std::vector<float>{0};
    for (float x = kFirstGrout; x < static_cast<float>(kFrame.width); x += kTile) {
        for (const float e : edges) add({x + e, 0}, {0, 1}, static_cast<float>(kFrame.height));
    }
    for (float y = kFirstGrout; y < static_cast<float>(kFrame.height); y += kTile) {
        for (const float e : edges) add({0, y + e}, {1, 0}, static_cast<float>(kFrame.width));
    }
    return lines;
}

// Its left side the frame's edge when cut by the frame.
Outline outlineOf(const Box& b, bool cutByFrame) {
    Outline o;
    o.sides = {SideLine{{b.left, b.top}, {1, 0}}, SideLine{{b.right, b.top}, {0, 1}},
               SideLine{{b.right, b.bottom}, {-1, 0}}, SideLine{{b.left, b.bottom}, {0, -1}}};
    o.sides[3].onFrame = cutByFrame;
    return o;
}

Quad quadOf(const Box& b) {
    return Quad{{cv::Point2f(b.left, b.top), cv::Point2f(b.right, b.top),
                 cv::Point2f(b.right, b.bottom), cv::Point2f(b.left, b.bottom)}};
}

struct GridCase {
    std::string name;
    bool bothEdges;              // each grout line found as its two edges
    Box outline;                 // its sides on the grid's lines, or a document's
    bool cutByFrame;             // its left side the frame's edge
    std::vector<Box> documents;  // lying on the desk, hiding the grout under them
    bool tiles;
};

class DeskGridCase : public testing::TestWithParam<GridCase> {};

TEST_P(DeskGridCase, TellsTilesFromDocuments) {
    const GridCase& c = GetParam();
    const std::vector<EdgeLine> lines = groutLines(c.bothEdges, c.documents);
    const DeskGrid grid(lines, {});
    EXPECT_EQ(grid.holdsTiles(outlineOf(c.outline, c.cutByFrame), quadOf(c.outline)), c.tiles);
}

const Box kOneTile{144, 112, 176, 144};
const Box kThreeByTwo{144, 112, 240, 176};
// From the frame's edge to a page's side off the grid, one tile high, or three.
const Box kBesidePage{0, 112, 100, 144};
const Box kReceiptCut{0, 112, 100, 208};
const Box kPage{100, 0, 480, 270};

const GridCase kGridCases[] = {
    {"one_tile", false, kOneTile, false, {}, true},
    {"one_tile_of_grout_found_as_two_edges", true, kOneTile, false, {}, true},
    {"block_crossed_by_grout", false, kThreeByTwo, false, {}, true},
    {"block_crossed_by_grout_found_as_two_edges", true, kThreeByTwo, false, {}, true},
    {"block_cut_by_the_frame_beside_a_page", false, kBesidePage, true, {kPage}, true},
    {"card_lying_on_the_grid", false, kThreeByTwo, false, {kThreeByTwo}, false},
    {"card_lying_on_the_grid_of_two_edged_grout", true, kThreeByTwo, false, {kThreeByTwo}, false},
    {"receipt_cut_by_the_frame_on_the_grid", false, kReceiptCut, true, {kReceiptCut}, false},
};

INSTANTIATE_TEST_SUITE_P(Grids, DeskGridCase, testing::ValuesIn(kGridCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::analysis
