/*
 * Checks the arithmetic that places a picture in a window and the zoom state behind it. fittedRect
 * gives the largest centred rectangle that keeps the aspect; displayRect starts from it, grows it
 * by zoomFactor and shifts it by the pan. The state travels between calls: a first displayRect
 * turns the unknown rate -1 into the fitted rate, and zoomBy, zoomTo and resetZoom then change it.
 * The zoom tests begin with a hand-made fitted state in place of that first render. Many expected
 * values pin down where fractions are truncated.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "preview/view_geometry.h"

namespace kv {

// GoogleTest prints a ViewRect through this operator when a comparison fails. It stands in kv
// itself because argument-dependent lookup would not find it in the unnamed namespace below.
std::ostream& operator<<(std::ostream& os, const ViewRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// The name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores. An expected value of {} stands for nothing to draw.
struct FitCase {
    std::string name;
    int width;
    int height;
    ViewRect client;
    ViewRect expected;
};

class FittedRectTest : public testing::TestWithParam<FitCase> {};

TEST_P(FittedRectTest, PlacesThePicture) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fittedRect(c.width, c.height, c.client), c.expected);
}

// The tighter side sets the scale. 640 x 240 in 320 x 240 is halved to 320 x 120, and (240 - 120)
// / 2 = 60 leaves the picture between 60 and 180. 240 x 480 is limited by its height, becomes 120
// wide and starts at (320 - 120) / 2 = 100; a client area starting at (10, 20) moves that to (110,
// 20). A zero side in the picture or the window gives the empty rectangle, as no ratio can be
// formed.
INSTANTIATE_TEST_SUITE_P(
    Table, FittedRectTest,
    testing::Values(
        FitCase{"same_aspect_fills_the_window", 640, 480, {0, 0, 320, 240}, {0, 0, 320, 240}},
        FitCase{"wider_gets_bars_above_and_below", 640, 240, {0, 0, 320, 240}, {0, 60, 320, 180}},
        FitCase{"taller_gets_bars_left_and_right", 240, 480, {0, 0, 320, 240}, {100, 0, 220, 240}},
        // 33 * 320 / 100 = 105.6: (240 - 105.6) / 2 = 67.2 and (240 + 105.6) / 2 = 172.8.
        FitCase{"edges_are_truncated", 100, 33, {0, 0, 320, 240}, {0, 67, 320, 172}},
        FitCase{"client_offset_is_kept", 240, 480, {10, 20, 330, 260}, {110, 20, 230, 260}},
        FitCase{"no_picture", 0, 480, {0, 0, 320, 240}, {}},
        FitCase{"zero_height_picture", 640, 0, {0, 0, 320, 240}, {}},
        FitCase{"window_without_area", 640, 480, {0, 0, 0, 240}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(DisplayRectTest, FirstRenderEstablishesTheFittedRate) {
    ZoomState zoom;
    // 320 / 640 and 240 / 480 both give 0.5, which becomes the fit ratio and, since a new
    // ZoomState has no rate yet, the rate too.
    const DisplayRect d = displayRect(zoom, 640, 480, {0, 0, 320, 240});
    EXPECT_EQ(d.rect, (ViewRect{0, 0, 320, 240}));
    EXPECT_FLOAT_EQ(zoom.fitRatio, 0.5f);
    EXPECT_FLOAT_EQ(zoom.zoomRate, 0.5f);
    ASSERT_TRUE(d.establishedRate.has_value());
    EXPECT_FLOAT_EQ(*d.establishedRate, 0.5f);

    // Known rate: the fit ratio follows the window, the rate stays and nothing is reported.
    const DisplayRect again = displayRect(zoom, 640, 480, {0, 0, 640, 480});
    EXPECT_FLOAT_EQ(zoom.fitRatio, 1.0f);
    EXPECT_FLOAT_EQ(zoom.zoomRate, 0.5f);
    EXPECT_FALSE(again.establishedRate.has_value());
}

TEST(DisplayRectTest, GrowsAboutTheCentreAndMovesByThePan) {
    ZoomState zoom;
    // A rate that is already set keeps displayRect from establishing one. The size comes from
    // zoomFactor: the expected width of 480 is 1.5 x 320, whatever the rate says.
    zoom.zoomRate = 1.0f;
    zoom.zoomFactor = 1.5f;
    zoom.panX = 7;
    zoom.panY = -3;
    // Fitted (0, 60, 320, 180): width 320 -> 480, dx 80; height 120 -> 180, dy 30.
    EXPECT_EQ(displayRect(zoom, 640, 240, {0, 0, 320, 240}).rect,
              (ViewRect{-80 + 7, 30 - 3, 400 + 7, 210 - 3}));
}

TEST(DisplayRectTest, GrowthIsHalvedAsIntegers) {
    ZoomState zoom;
    zoom.zoomRate = 1.0f;
    zoom.zoomFactor = 1.5f;
    // Fitted width 213: 1.5 x 213 = 319.5 -> 319, (319 - 213) / 2 = 53.
    const ViewRect r = displayRect(zoom, 213, 240, {0, 0, 213, 240}).rect;
    // Both edges move outward by the same dx, so the rectangle runs from -53 to 266, which is
    // exactly 319 wide.
    EXPECT_EQ(r.left, -53);
    EXPECT_EQ(r.right, 213 + 53);
    zoom.zoomFactor = 1.015f;  // 216.195 -> 216: an odd growth of 3 gives dx 1
    EXPECT_EQ(displayRect(zoom, 213, 240, {0, 0, 213, 240}).rect.left, -1);
}

TEST(DisplayRectTest, PeekLeavesTheStateAlone) {
    ZoomState zoom;
    // Gives the rectangle a first render would give, but leaves the rate at -1, so that the real
    // render can still establish and report it.
    const ViewRect peeked = peekDisplayRect(zoom, 640, 480, {0, 0, 320, 240});
    EXPECT_EQ(peeked, (ViewRect{0, 0, 320, 240}));
    EXPECT_FLOAT_EQ(zoom.zoomRate, -1.0f);
    EXPECT_FLOAT_EQ(zoom.fitRatio, 1.0f);
}

TEST(DisplayRectTest, NoPictureChangesNothing) {
    ZoomState zoom;
    const DisplayRect d = displayRect(zoom, 0, 0, {0, 0, 320, 240});
    EXPECT_EQ(d.rect, ViewRect{});
    EXPECT_FALSE(d.establishedRate.has_value());
    // With the rate still unknown, the first real picture can establish it as usual.
    EXPECT_FLOAT_EQ(zoom.zoomRate, -1.0f);
}

// A state as a render of a 640-wide picture into a 320-wide window leaves it.
ViewState fittedAtHalf() {
    ViewState state;
    state.zoom.fitRatio = 0.5f;
    // The factor is the rate divided by the fit ratio. Both are 0.5 here, which agrees with the
    // factor's initial 1.
    state.zoom.zoomRate = 0.5f;
    return state;
}

TEST(ZoomTest, ZoomInMultipliesTheRateAndScalesThePan) {
    ViewState state = fittedAtHalf();
    state.zoom.panX = 7;
    state.zoom.panY = -7;
    // Starts away from 0 so that the last check proves zoomBy sets the count back.
    state.zoomTextFrames = 5;
    // 0.5 x 1.2 = 0.6 is the new rate, and 0.6 / 0.5 = 1.2 the new factor. The pan grows by the
    // same step, 7 x 1.2 = 8.4, so the shift keeps pace with the picture.
    EXPECT_FLOAT_EQ(zoomBy(state, kZoomStep), 0.6f);
    EXPECT_FLOAT_EQ(state.zoom.zoomRate, 0.6f);
    EXPECT_FLOAT_EQ(state.zoom.zoomFactor, 1.2f);
    EXPECT_EQ(state.zoom.panX, 8);   // 8.4 truncated
    EXPECT_EQ(state.zoom.panY, -8);  // toward zero
    EXPECT_EQ(state.zoomTextFrames, 0);
}

TEST(ZoomTest, ZoomInNearTheTopStopsAtExactlyTheMaximum) {
    ViewState state = fittedAtHalf();
    ASSERT_TRUE(zoomTo(state, 19.0f).has_value());
    // 19 x 1.2 = 22.8 would pass the limit. The comparison is exact, so the rate must be set to
    // the bound and not computed close to it.
    EXPECT_EQ(zoomBy(state, kZoomStep), 20.0f);
    EXPECT_EQ(state.zoom.zoomRate, 20.0f);
    // The factor is what reaches 20 from 19, not 1.2.
    EXPECT_NEAR(state.zoom.zoomFactor * state.zoom.fitRatio, 20.0f, 1e-4f);
}

TEST(ZoomTest, ZoomOutNearTheBottomStopsAtTheMinimum) {
    ViewState state = fittedAtHalf();
    ASSERT_TRUE(zoomTo(state, 0.11f).has_value());
    // 0.11 / 1.2 is about 0.092, below kZoomMin, so the rate is held at the bound and the factor
    // is worked out from the held rate.
    EXPECT_EQ(zoomBy(state, 1.0f / kZoomStep), kZoomMin);
    EXPECT_NEAR(state.zoom.zoomFactor * state.zoom.fitRatio, kZoomMin, 1e-6f);
}

struct ZoomToCase {
    std::string name;
    float rate;
    bool accepted;
};

class ZoomToTest : public testing::TestWithParam<ZoomToCase> {};

// zoomBy holds a rate at the bound, while zoomTo refuses one outside the range and leaves rate,
// factor, pan and text count untouched. The bounds themselves are accepted.
TEST_P(ZoomToTest, AcceptsOnlyRatesWithinTheBounds) {
    ViewState state = fittedAtHalf();
    state.zoom.panX = 10;
    state.zoomTextFrames = 4;
    const auto reported = zoomTo(state, GetParam().rate);
    if (GetParam().accepted) {
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(*reported, GetParam().rate);
        EXPECT_EQ(state.zoom.zoomRate, GetParam().rate);
        EXPECT_FLOAT_EQ(state.zoom.zoomFactor, GetParam().rate / 0.5f);
        EXPECT_EQ(state.zoomTextFrames, 0);
    } else {
        EXPECT_FALSE(reported.has_value());
        EXPECT_EQ(state.zoom.zoomRate, 0.5f);
        EXPECT_EQ(state.zoom.zoomFactor, 1.0f);
        EXPECT_EQ(state.zoom.panX, 10);
        EXPECT_EQ(state.zoomTextFrames, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ZoomToTest,
                         testing::Values(ZoomToCase{"minimum", 0.1f, true},
                                         ZoomToCase{"maximum", 20.0f, true},
                                         ZoomToCase{"one", 1.0f, true},
                                         ZoomToCase{"above_the_maximum", 25.0f, false},
                                         ZoomToCase{"below_the_minimum", 0.09f, false},
                                         ZoomToCase{"negative", -1.0f, false}),
                         [](const auto& info) { return info.param.name; });

TEST(ZoomTest, ResetForgetsRateFactorAndPan) {
    ViewState state = fittedAtHalf();
    zoomBy(state, 2.0f);
    state.zoom.panX = 9;
    // After the reset the rate is -1 again, so the next displayRect will establish the fitted rate
    // as on a first render.
    resetZoom(state.zoom);
    EXPECT_EQ(state.zoom.zoomRate, -1.0f);
    EXPECT_EQ(state.zoom.zoomFactor, 1.0f);
    EXPECT_EQ(state.zoom.panX, 0);
    EXPECT_EQ(state.zoom.panY, 0);
}

TEST(RectTest, PictureToWindowUsesIntegerArithmetic) {
    // Frame 640 x 480 shown at (10, 20, 330, 260): half size, offset.
    EXPECT_EQ(pictureToWindow({64, 48, 577, 433}, 640, 480, {10, 20, 330, 260}),
              (ViewRect{10 + 32, 20 + 24, 10 + 288, 20 + 216}));
}

TEST(RectTest, IntersectionOfDisjointRectanglesIsEmpty) {
    // Taking the larger starts and the smaller ends would give the inverted (20, 20, 10, 10); the
    // empty rectangle has to come back in its place.
    EXPECT_EQ(intersect({0, 0, 10, 10}, {20, 20, 30, 30}), ViewRect{});
    EXPECT_EQ(intersect({-5, -5, 10, 10}, {0, 0, 30, 30}), (ViewRect{0, 0, 10, 10}));
}

}  // namespace
}  // namespace kv
