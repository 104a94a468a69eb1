/*
 * Checks how a frame becomes the shown picture: orientation, crop, drawing into a display
 * rectangle, colour modes and the dashed split line. Orientation is compared with a plain
 * reference that does one OpenCV step at a time, and the drawing tests reuse that reference or
 * compare a partial drawing with a whole one. Most pictures are noise from fixed seeds, so a pixel
 * in the wrong place shows up and a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>

#include "preview/frame_processing.h"

namespace kv {
namespace {

// The upper bound of a uniform fill is exclusive, so 256 lets every byte value from 0 to 255
// occur.
cv::Mat randomPicture(int width, int height, std::uint64_t seed) {
    cv::Mat picture(height, width, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

// Size and type are compared first because cv::norm raises an error when they differ. A NORM_INF
// of 0 means that no channel of any pixel differs.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Flips, then the turn, one step at a time as the description orders them.
cv::Mat stepByStep(const cv::Mat& src, const Orientation& o) {
    // A cv::Mat copy shares its pixels, so without clone() the in-place flips would change the
    // caller's source.
    cv::Mat out = src.clone();
    if (o.hflip) cv::flip(out, out, 1);
    if (o.vflip) cv::flip(out, out, 0);
    if (o.quarterTurns == 1) cv::rotate(out, out, cv::ROTATE_90_CLOCKWISE);
    if (o.quarterTurns == 2) cv::rotate(out, out, cv::ROTATE_180);
    if (o.quarterTurns == 3) cv::rotate(out, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

std::string describe(const Orientation& o) {
    return std::string(o.hflip ? "h" : "") + (o.vflip ? "v" : "") + "turn" +
           std::to_string(o.quarterTurns);
}

// The two low bits are the flips and the two above them the turns: 13 is binary 1101, so the first
// flag is set, the second clear, and there are three turns. Some entries give the same picture,
// such as both flips and a half turn.
std::vector<Orientation> everyOrientation() {
    std::vector<Orientation> all;
    for (int bits = 0; bits < 16; ++bits)
        all.push_back({(bits & 1) != 0, (bits & 2) != 0, bits >> 2});
    return all;
}

TEST(OrientTest, EveryCombinationMatchesFlipsThenTurn) {
    // Width and height differ, so a turn that forgets to swap them fails on the size alone.
    const cv::Mat src = randomPicture(7, 4, 1);
    for (const Orientation& o : everyOrientation()) {
        cv::Mat dst;
        orient(src, dst, o);
        EXPECT_TRUE(same(dst, stepByStep(src, o))) << describe(o);
        EXPECT_EQ(dst.size(), orientedSize(src.size(), o)) << describe(o);
    }
}

TEST(OrientTest, WritesIntoAViewOfALargerCanvas) {
    const cv::Mat src = randomPicture(5, 3, 2);
    cv::Mat canvas(10, 10, CV_8UC3, cv::Scalar::all(9));
    // A quarter turn makes the 5 x 3 source 3 x 5, exactly the size of this view. With another
    // size or type, OpenCV would allocate new pixels for the output and leave the canvas
    // untouched, which the pointer check below would catch.
    cv::Mat view = canvas(cv::Rect(2, 4, 3, 5));
    orient(src, view, {true, false, 1});
    EXPECT_EQ(view.data, canvas.ptr(4) + 3 * 2);  // still the canvas's pixels
    EXPECT_TRUE(same(canvas(cv::Rect(2, 4, 3, 5)), stepByStep(src, {true, false, 1})));
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
}

// unorientRect maps a rectangle of the oriented picture back to the source. Orienting only that
// source part must give the same pixels as cutting the part out of the whole oriented picture,
// which is what allows cropping before orienting.
TEST(OrientTest, UnorientedPartBecomesTheOrientedPart) {
    const cv::Mat src = randomPicture(9, 6, 3);
    cv::RNG rng(4);
    for (const Orientation& o : everyOrientation()) {
        cv::Mat whole;
        orient(src, whole, o);
        for (int i = 0; i < 20; ++i) {
            const int x = rng.uniform(0, whole.cols);
            const int y = rng.uniform(0, whole.rows);
            // The + 1 offsets the exclusive bound, so a part can reach the far edge. At x = cols -
            // 1 the width is drawn from [1, 2) and is 1.
            const cv::Rect part(x, y, rng.uniform(1, whole.cols - x + 1),
                                rng.uniform(1, whole.rows - y + 1));
            cv::Mat piece;
            orient(src(unorientRect(part, whole.size(), o)), piece, o);
            ASSERT_TRUE(same(piece, whole(part))) << describe(o);
        }
    }
}

// -90 is the same turn as 270, while 45 and 360 both count as no turn.
TEST(OrientationOfTest, RotationValuesMapToTurns) {
    const auto turns = [](int rotation) {
        ViewState state;
        state.rotation = rotation;
        return orientationOf(state).quarterTurns;
    };
    EXPECT_EQ(turns(0), 0);
    EXPECT_EQ(turns(90), 1);
    EXPECT_EQ(turns(180), 2);
    EXPECT_EQ(turns(270), 3);
    EXPECT_EQ(turns(-90), 3);
    EXPECT_EQ(turns(45), 0);
    EXPECT_EQ(turns(360), 0);
}

TEST(ScanRectangleTest, FractionsTimesTheFrameTruncated) {
    // Right and bottom are truncated as edges before the size is taken: 0.999 x 480 = 479.52 gives
    // 479, and 479 - 120 = 359 rows.
    const ScanArea area{"A5", 0.1f, 0.25f, 0.55f, 0.999f};
    EXPECT_EQ(scanRectangle(area, {640, 480}), cv::Rect(64, 120, 352 - 64, 479 - 120));
    EXPECT_EQ(scanRectangle(std::nullopt, {640, 480}), cv::Rect(0, 0, 640, 480));
}

// One row of the crop table. scan is in frame coordinates, roi is relative to what the scan crop
// left, and expected is in frame coordinates again: scan (100, 100) plus region (10, 20) starts at
// (110, 120).
struct CropCase {
    std::string name;
    std::optional<cv::Rect> scan;
    SubImage roi;
    cv::Rect expected;
};

class PictureCropTest : public testing::TestWithParam<CropCase> {};

TEST_P(PictureCropTest, CropsTheFrame) {
    EXPECT_EQ(pictureCrop({640, 480}, GetParam().scan, GetParam().roi), GetParam().expected);
}

// A region that starts inside and runs over the edge is cut: 600 + 100 in a 640 wide frame leaves
// 40. One that starts at or past the edge, is wider than the crop, has no height or has a negative
// origin is dropped whole, and the crop stays as the scan area left it. A scan area entirely
// outside the frame gives the full frame, not an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureCropTest,
    testing::Values(
        CropCase{"nothing", std::nullopt, {}, {0, 0, 640, 480}},
        CropCase{"whole_frame_scan_area", cv::Rect(0, 0, 640, 480), {}, {0, 0, 640, 480}},
        CropCase{"smaller_scan_area", cv::Rect(10, 20, 300, 200), {}, {10, 20, 300, 200}},
        CropCase{
            "scan_area_past_the_edge_is_cut", cv::Rect(600, 0, 100, 480), {}, {600, 0, 40, 480}},
        CropCase{
            "scan_area_outside_crops_nothing", cv::Rect(700, 0, 100, 480), {}, {0, 0, 640, 480}},
        CropCase{"region_of_interest", std::nullopt, {100, 50, 200, 100}, {100, 50, 200, 100}},
        CropCase{
            "region_stops_at_the_right_edge", std::nullopt, {600, 0, 100, 480}, {600, 0, 40, 480}},
        CropCase{
            "region_at_x_equal_width_ignored", std::nullopt, {640, 0, 10, 10}, {0, 0, 640, 480}},
        CropCase{
            "region_wider_than_frame_ignored", std::nullopt, {0, 0, 641, 10}, {0, 0, 640, 480}},
        CropCase{"region_without_height_ignored", std::nullopt, {0, 0, 10, 0}, {0, 0, 640, 480}},
        CropCase{"negative_region_ignored", std::nullopt, {-1, 0, 10, 10}, {0, 0, 640, 480}},
        CropCase{"region_inside_the_scan_crop",
                 cv::Rect(100, 100, 200, 200),
                 {10, 20, 30, 40},
                 {110, 120, 30, 40}},
        CropCase{"region_beyond_the_scan_crop_ignored",
                 cv::Rect(100, 100, 200, 200),
                 {300, 300, 10, 10},
                 {100, 100, 200, 200}}),
    [](const auto& info) { return info.param.name; });

TEST(DrawPictureTest, SameSizeIsACopyIntoTheDisplayRectangle) {
    const cv::Mat frame = randomPicture(40, 30, 5);
    cv::Mat canvas(50, 60, CV_8UC3, cv::Scalar::all(1));
    PictureScratch scratch;
    // The crop is x, y, width, height but the display is left, top, right, bottom: {10, 5, 50, 35}
    // is 40 x 30, the frame's own size, so nothing is scaled.
    const ViewRect drawn = drawPicture(frame, {0, 0, 40, 30}, {}, {10, 5, 50, 35}, canvas, scratch);
    EXPECT_EQ(drawn, (ViewRect{10, 5, 50, 35}));
    EXPECT_TRUE(same(canvas(cv::Rect(10, 5, 40, 30)), frame));
    EXPECT_EQ(canvas.at<cv::Vec3b>(4, 10), cv::Vec3b(1, 1, 1));
}

TEST(DrawPictureTest, CropAndOrientationComeOutAsOnTheFullFrame) {
    const cv::Mat frame = randomPicture(40, 30, 6);
    const cv::Rect crop(5, 3, 20, 16);
    // Shared by all sixteen orientations, so what one drawing leaves in it must not show in the
    // next, even when the shown size changes between 20 x 16 and 16 x 20.
    PictureScratch scratch;
    for (const Orientation& o : everyOrientation()) {
        const cv::Size shown = orientedSize(crop.size(), o);
        cv::Mat canvas(shown.height, shown.width, CV_8UC3);
        drawPicture(frame, crop, o, {0, 0, shown.width, shown.height}, canvas, scratch);
        EXPECT_TRUE(same(canvas, stepByStep(frame(crop), o))) << describe(o);
    }
}

TEST(DrawPictureTest, ZoomedInPartMatchesTheWholeZoomedPicture) {
    // A picture three times its size, 2 x 3 pixels each, seen through a smaller window at an
    // offset: the visible part must be the same pixels a whole resize gives.
    const cv::Mat frame = randomPicture(30, 20, 7);
    const Orientation o{false, true, 1};
    const cv::Size shown = orientedSize(cv::Size(60, 60), o);
    cv::Mat whole(shown.height, shown.width, CV_8UC3);
    PictureScratch scratch;
    drawPicture(frame, {0, 0, 30, 20}, o, {0, 0, shown.width, shown.height}, whole, scratch);

    cv::Mat canvas(25, 35, CV_8UC3, cv::Scalar::all(0));
    // Puts the picture's corner 13 left of and 7 above the canvas, so canvas pixel (0, 0) shows
    // pixel (13, 7) of the whole picture. The returned rectangle is the display clipped to the 35
    // x 25 canvas.
    const ViewRect display{-13, -7, -13 + shown.width, -7 + shown.height};
    const ViewRect drawn = drawPicture(frame, {0, 0, 30, 20}, o, display, canvas, scratch);
    EXPECT_EQ(drawn, (ViewRect{0, 0, 35, 25}));
    const cv::Mat expected = whole(cv::Rect(13, 7, 35, 25));
    // The warp places samples to 1/32 pixel: on noise that is a few levels; a grid shifted by
    // half a pixel would be off by tens.
    EXPECT_LE(cv::norm(canvas, expected, cv::NORM_INF), 4.0);
}

TEST(DrawPictureTest, DisplayOutsideTheCanvasDrawsNothing) {
    const cv::Mat frame = randomPicture(10, 10, 8);
    cv::Mat canvas(20, 20, CV_8UC3, cv::Scalar::all(3));
    PictureScratch scratch;
    EXPECT_EQ(drawPicture(frame, {0, 0, 10, 10}, {}, {30, 0, 40, 10}, canvas, scratch), ViewRect{});
    // countNonZero takes one channel only, so reshape(1) spreads the three channels out as single
    // bytes first.
    EXPECT_EQ(cv::countNonZero(canvas.reshape(1) != 3), 0);
}

TEST(ApplyColourTest, GreyAndBlackAndWhiteUseTheTruncatedGreyLevel) {
    cv::Mat picture(1, 3, CV_8UC3);
    picture.at<cv::Vec3b>(0, 0) = {0, 0, 255};      // grey 76
    picture.at<cv::Vec3b>(0, 1) = {255, 255, 255};  // 255
    picture.at<cv::Vec3b>(0, 2) = {100, 100, 100};  // 100
    // applyColour works in place, so each mode starts from its own clone.
    cv::Mat grey = picture.clone();
    applyColour(grey, {ColourMode::Grey, 0});
    EXPECT_EQ(grey.at<cv::Vec3b>(0, 0), cv::Vec3b(76, 76, 76));
    EXPECT_EQ(grey.at<cv::Vec3b>(0, 2), cv::Vec3b(100, 100, 100));
    cv::Mat bw = picture.clone();
    applyColour(bw, {ColourMode::BlackAndWhite, 100});  // above 100 is white, 100 itself black
    EXPECT_EQ(bw.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(bw.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(bw.at<cv::Vec3b>(0, 2), cv::Vec3b(0, 0, 0));
    cv::Mat colour = picture.clone();
    applyColour(colour, {colourModeOf(0), 0});
    EXPECT_TRUE(same(colour, picture));
    EXPECT_EQ(colourModeOf(3), ColourMode::Colour);
}

TEST(SplitLineTest, DashesSixteenOnFourOffFromTheBottom) {
    // A 41-row picture shown 1:1: two dashes (41 / 20), each 16 rows, counted from the bottom.
    cv::Mat canvas(41, 10, CV_8UC3, cv::Scalar::all(0));
    drawSplitLine(canvas, {10, 41}, {0, 0, 10, 41});
    const cv::Vec3b green(0, 255, 0);
    // Takes x first, while at() takes the row first. Canvas row y is row 40 - y from the bottom,
    // so y = 25 is row 15.
    const auto isGreen = [&](int x, int y) { return canvas.at<cv::Vec3b>(y, x) == green; };
    for (int x : {4, 5, 6}) {
        EXPECT_TRUE(isGreen(x, 40)) << x;   // row 0 from the bottom
        EXPECT_TRUE(isGreen(x, 25)) << x;   // row 15
        EXPECT_FALSE(isGreen(x, 24)) << x;  // rows 16 .. 19: the gap
        EXPECT_FALSE(isGreen(x, 21)) << x;
        EXPECT_TRUE(isGreen(x, 20)) << x;  // row 20: the second dash
        EXPECT_TRUE(isGreen(x, 5)) << x;   // row 35
        EXPECT_FALSE(isGreen(x, 4)) << x;  // above the last whole dash
    }
    // Columns 3 and 7 stay black: the line is three pixels wide around the middle column, 10 / 2 =
    // 5.
    EXPECT_FALSE(isGreen(3, 40));
    EXPECT_FALSE(isGreen(7, 40));
}

// 19 / 20 is 0 in whole numbers, so there is no dash to draw.
TEST(SplitLineTest, PicturesLowerThanTwentyRowsGetNone) {
    cv::Mat canvas(19, 10, CV_8UC3, cv::Scalar::all(0));
    drawSplitLine(canvas, {10, 19}, {0, 0, 10, 19});
    EXPECT_EQ(cv::countNonZero(canvas.reshape(1)), 0);
}

}  // namespace
}  // namespace kv
