// Telling tiles of a tiled desk from documents by the grout lines' grid.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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

// What the outline's left side is closed on.
enum class Left { Grid, Frame, Document };
constexpr std::size_t kLeftSide = 3;

// The bottom side's left end lies `slant` pixels lower than its right end.
Outline outlineOf(const Box& b, Left left, float slant) {
    const cv::Point2f bottom =
        cv::Point2f(b.left - b.right, slant) * (1.0f / std::hypot(b.right - b.left, slant));
    Outline o;
    o.sides = {SideLine{{b.left, b.top}, {1, 0}}, SideLine{{b.right, b.top}, {0, 1}},
               SideLine{{b.right, b.bottom}, bottom}, SideLine{{b.left, b.bottom}, {0, -1}}};
    o.sides[kLeftSide].onFrame = left == Left::Frame;
    return o;
}

Quad quadOf(const Box& b, float slant) {
    return Quad{{cv::Point2f(b.left, b.top), cv::Point2f(b.right, b.top),
                 cv::Point2f(b.right, b.bottom), cv::Point2f(b.left, b.bottom + slant)}};
}

// The desk's tiles white; or so with their grout a shade darker: where no edge line is found
// along it (as under the documents), the picture shows it all the same; or the tiles below one
// grout line a shade darker than those above it, a step too slight for an edge line.
enum class Shades { White, FaintGrout, TwoRows };
constexpr int kShadedFrom = static_cast<int>(kFirstGrout + 4 * kTile);

struct GridCase {
    std::string name;
    bool bothEdges;  // each grout line found as its two edges
    Box outline;     // its sides on the grid's lines, or a document's
    Left left;
    std::vector<Box> documents;  // lying on the desk, hiding the grout under them
    bool tiles;
    Shades shades = Shades::White;
    float slant = 0;  // of the outline's bottom side
};

cv::Mat deskPicture(Shades shades) {
    cv::Mat picture(kFrame, CV_8UC3, cv::Scalar::all(245));
    if (shades == Shades::TwoRows)
        picture.rowRange(kShadedFrom, kFrame.height).setTo(cv::Scalar::all(236));
    if (shades != Shades::FaintGrout) return picture;
    const cv::Scalar grout = cv::Scalar::all(236);
    for (auto x = static_cast<int>(kFirstGrout); x < kFrame.width; x += static_cast<int>(kTile))
        picture.col(x).setTo(grout);
    for (auto y = static_cast<int>(kFirstGrout); y < kFrame.height; y += static_cast<int>(kTile))
        picture.row(y).setTo(grout);
    return picture;
}

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}

class DeskGridCase : public testing::TestWithParam<GridCase> {};

TEST_P(DeskGridCase, TellsTilesFromDocuments) {
    const GridCase& c = GetParam();
    const std::vector<EdgeLine> lines = groutLines(c.bothEdges, c.documents);
    const DeskGrid grid(lines, {}, deskPicture(c.shades));
    const auto closedOnDocument =
        c.left == Left::Document ? std::optional<std::size_t>(kLeftSide) : std::nullopt;
    EXPECT_EQ(grid.holdsTiles(outlineOf(c.outline, c.left, c.slant), quadOf(c.outline, c.slant),
                              closedOnDocument),
              c.tiles);
}

const Box kOneTile{144, 112, 176, 144};
const Box kThreeByTwo{144, 112, 240, 176};
// From the frame's edge to a page's side off the grid, one tile high, or three; from a page's
// side to the next grout line but one, one tile high.
const Box kBesidePage{0, 112, 100, 144};
const Box kReceiptCut{0, 112, 100, 208};
const Box kPage{100, 0, 480, 270};
const Box kPageOnLeft{0, 0, 100, 270};
const Box kAgainstPage{100, 112, 144, 144};
// A tile and the top of the one below it, where the grout between them does not show as an edge
// line: a tile's outline runs on across the slant of a half tile below it.
const Box kTileAndPart{144, 112, 176, 150};

const GridCase kGridCases[] = {
    {"one_tile", false, kOneTile, Left::Grid, {}, true},
    {"one_tile_of_grout_found_as_two_edges", true, kOneTile, Left::Grid, {}, true},
    {"block_crossed_by_grout", false, kThreeByTwo, Left::Grid, {}, true},
    {"block_crossed_by_grout_found_as_two_edges", true, kThreeByTwo, Left::Grid, {}, true},
    {"block_cut_by_the_frame_beside_a_page", false, kBesidePage, Left::Frame, {kPage}, true},
    {"block_closed_on_a_page_beside_it", false, kAgainstPage, Left::Document, {kPageOnLeft}, true},
    {"block_closed_on_a_side_off_the_grid", false, kAgainstPage, Left::Grid, {kPageOnLeft}, false},
    {"card_lying_on_the_grid", false, kThreeByTwo, Left::Grid, {kThreeByTwo}, false},
    {"card_lying_on_the_grid_of_two_edged_grout",
     true,
     kThreeByTwo,
     Left::Grid,
     {kThreeByTwo},
     false},
    {"receipt_cut_by_the_frame_on_the_grid", false, kReceiptCut, Left::Frame, {kReceiptCut}, false},
    {"white_block_of_faint_grout",
     false,
     kThreeByTwo,
     Left::Grid,
     {kThreeByTwo},
     true,
     Shades::FaintGrout},
    {"tile_outlined_across_a_half_tile_of_another_shade",
     false,
     kTileAndPart,
     Left::Grid,
     {kTileAndPart},
     true,
     Shades::TwoRows,
     12},
    {"card_outlined_across_its_corner_on_the_grid",
     false,
     kTileAndPart,
     Left::Grid,
     {kTileAndPart},
     false,
     Shades::White,
     12},
};

INSTANTIATE_TEST_SUITE_P(Grids, DeskGridCase, testing::ValuesIn(kGridCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::analysis
