// The minimal renderer: the frame fitted into the window with its aspect ratio, centred on
// black, or the welcome fill; into offscreen windows and real X windows.
#include <gtest/gtest.h>

#include <cstring>

#include "capture_test_support.h"
#include "platform/x11_test_window.h"
#include "preview/preview_renderer.h"

namespace kv {
namespace {

using test::Bgr;
using test::near;
using test::pixelAt;

class FixedTarget final : public PreviewTarget {
public:
    explicit FixedTarget(KvWindow window) : window_(window) {}
    KvWindow window() const override { return window_; }
    FrameSnapshot frame() const override { return frame_; }
    PreviewViewState& viewState() override { return state_; }

    void show(Size size) {
        auto frame = std::make_shared<BgrFrame>();
        frame->size = size;
        frame->pixels = std::make_unique<std::uint8_t[]>(frame->bytes());
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const Bgr c = test::quadrantColour(x, y, size.width, size.height);
                // Rows are stride() bytes apart and pixels three bytes, stored blue, green, red.
                std::uint8_t* p = frame->data() + y * frame->stride() + 3 * x;
                p[0] = static_cast<std::uint8_t>(c.blue);
                p[1] = static_cast<std::uint8_t>(c.green);
                p[2] = static_cast<std::uint8_t>(c.red);
            }
        // The snapshot is replaced only once the frame is fully painted.
        frame_ = std::move(frame);
    }

private:
    KvWindow window_;
    FrameSnapshot frame_;
    PreviewViewState state_;
};

// The rectangle's right and bottom are exclusive: {40, 0, 360, 240} is 320 pixels wide.
struct FitCase {
    const char* name;
    Size window;
    PreviewRect expected;  // where the 320 x 240 frame lands
};

class FitTest : public testing::TestWithParam<FitCase> {
protected:
    // Destroying the window here covers tests that an ASSERT ends early.
    void TearDown() override { KvDestroyOffscreenWindow(window_); }
    KvWindow window_ = 0;
};

TEST_P(FitTest, FrameIsFittedCentredOnBlack) {
    const Size size = GetParam().window;
    window_ = KvCreateOffscreenWindow(size.width, size.height);
    FixedTarget target(window_);
    target.show({320, 240});
    renderPreview(target);

    const PreviewRect r = GetParam().expected;
    EXPECT_EQ(target.viewState().videoRect, r);
    const auto pixels = test::readOffscreen(window_, size.width, size.height);
    ASSERT_FALSE(pixels.empty());
    // A quarter of the rectangle in from each edge is the middle of a quadrant, away from the
    // borders where scaling may blend colours. For {40, 0, 360, 240} the steps are 80 and 60, so
    // the samples lie at x 120 and 280, y 60 and 180.
    const int qx = (r.right - r.left) / 4;
    const int qy = (r.bottom - r.top) / 4;
    EXPECT_TRUE(near(pixelAt(pixels.data(), size.width, r.left + qx, r.top + qy), test::kRed, 2));
    EXPECT_TRUE(
        near(pixelAt(pixels.data(), size.width, r.right - qx, r.top + qy), test::kGreen, 2));
    EXPECT_TRUE(
        near(pixelAt(pixels.data(), size.width, r.left + qx, r.bottom - qy), test::kBlue, 2));
    EXPECT_TRUE(
        near(pixelAt(pixels.data(), size.width, r.right - qx, r.bottom - qy), test::kWhite, 2));
    // Both pixels next to the picture must be pure black: with the rectangle from 40 to 360 these
    // are x 39 and x 360, the latter because right is exclusive.
    if (r.left > 0) {
        EXPECT_TRUE(
            near(pixelAt(pixels.data(), size.width, r.left - 1, size.height / 2), test::kBlack, 0));
        EXPECT_TRUE(
            near(pixelAt(pixels.data(), size.width, r.right, size.height / 2), test::kBlack, 0));
    }
    if (r.top > 0) {
        EXPECT_TRUE(
            near(pixelAt(pixels.data(), size.width, size.width / 2, r.top - 1), test::kBlack, 0));
        EXPECT_TRUE(
            near(pixelAt(pixels.data(), size.width, size.width / 2, r.bottom), test::kBlack, 0));
    }
}

// The smaller scale factor wins and the rest is split evenly. In 160 x 160 the frame shrinks by
// half to 160 x 120, leaving 40 rows, so it spans 20 to 140. In 640 x 600 it doubles to 640 x 480
// and spans 60 to 540.
INSTANTIATE_TEST_SUITE_P(
    Windows, FitTest,
    testing::Values(FitCase{"same_size", {320, 240}, {0, 0, 320, 240}},
                    FitCase{"wider_window_pillarbox", {400, 240}, {40, 0, 360, 240}},
                    FitCase{"taller_window_letterbox", {320, 400}, {0, 80, 320, 320}},
                    FitCase{"smaller_window_shrinks", {160, 160}, {0, 20, 160, 140}},
                    FitCase{"larger_window_grows", {640, 600}, {0, 60, 640, 540}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewRenderer, WithoutAFrameItPaintsTheWelcomeFill) {
    const KvWindow window = KvCreateOffscreenWindow(50, 40);
    FixedTarget target(window);
    renderPreview(target);
    const auto pixels = test::readOffscreen(window, 50, 40);
    // Two opposite corners and the centre, so a fill that stops short is noticed.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{49, 39}, std::pair{25, 20}})
        EXPECT_TRUE(near(pixelAt(pixels.data(), 50, x, y), test::kWelcome, 0));
    KvDestroyOffscreenWindow(window);
}

TEST(PreviewRenderer, GoneOrMissingWindowIsSkipped) {
    FixedTarget none(0);
    renderPreview(none);

    const KvWindow window = KvCreateOffscreenWindow(32, 24);
    FixedTarget target(window);
    target.show({32, 24});
    renderPreview(target);
    KvDestroyOffscreenWindow(window);
    renderPreview(target);  // the cached surface finds nothing and is dropped

    // A new window after the dropped one must still be drawn, and with no frame it shows the
    // welcome fill.
    const KvWindow next = KvCreateOffscreenWindow(32, 24);
    FixedTarget again(next);
    renderPreview(again);
    const auto pixels = test::readOffscreen(next, 32, 24);
    EXPECT_TRUE(near(pixelAt(pixels.data(), 32, 5, 5), test::kWelcome, 0));
    KvDestroyOffscreenWindow(next);
}

TEST(PreviewRenderer, DrawsIntoARealXWindow) {
    // Without a display the test is skipped, not failed.
    auto window = test::X11TestWindow::create({200, 150});
    if (!window) GTEST_SKIP() << "no X display";
    FixedTarget target(window->id());
    target.show({320, 240});
    renderPreview(target);
    // The test's connection sees the drawing once the drawing connection had its round trip,
    // which the next put's geometry query gives.
    renderPreview(target);
    const auto pixels = window->readBgr();
    ASSERT_EQ(pixels.size(), 200u * 150u * 3u);
    // 320 x 240 into 200 x 150 is 200 x 150 exactly.
    EXPECT_TRUE(near(pixelAt(pixels.data(), 200, 50, 37), test::kRed, 4));
    // Three quarters across and down is the white quadrant; the point before it, a quarter in, is
    // the red one.
    EXPECT_TRUE(near(pixelAt(pixels.data(), 200, 150, 112), test::kWhite, 4));

    window->destroy();
    renderPreview(target);  // a destroyed window costs nothing but the drawing
}

}  // namespace
}  // namespace kv
