// renderPreview against windows that are missing, gone, or destroyed between two frames.
#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "platform/x11_test_window.h"
#include "preview/preview_renderer.h"

namespace kv {
namespace {

// Serves one window handle and one frame to renderPreview. The zoom rate display is off, so the
// colours compared in the tests come from the picture alone.
class FixedTarget final : public PreviewTarget {
public:
    explicit FixedTarget(KvWindow window) : window_(window) { state_.showZoomRate = false; }
    KvWindow window() const override { return window_; }
    FrameSnapshot frame() const override { return frame_; }
    PreviewViewState& viewState() override { return state_; }

    // Fills a new BgrFrame and then replaces frame_, so a snapshot that frame() handed out earlier
    // is not written to.
    void show(Size size) {
        auto frame = std::make_shared<BgrFrame>();
        frame->size = size;
        frame->pixels = std::make_unique<std::uint8_t[]>(frame->bytes());
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const test::Bgr c = test::quadrantColour(x, y, size.width, size.height);
                // Rows lie stride() bytes apart and a pixel takes three bytes, so pixel (2, 1)
                // starts at stride() + 6.
                std::uint8_t* p = frame->data() + y * frame->stride() + 3 * x;
                p[0] = static_cast<std::uint8_t>(c.blue);
                p[1] = static_cast<std::uint8_t>(c.green);
                p[2] = static_cast<std::uint8_t>(c.red);
            }
        }
        frame_ = std::move(frame);
    }

private:
    KvWindow window_;
    FrameSnapshot frame_;
    PreviewViewState state_;
};

TEST(PreviewRendererTest, MissingOrGoneWindowIsSkipped) {
    FixedTarget none(0);
    EXPECT_FALSE(renderPreview(none).establishedRate.has_value());

    const KvWindow window = KvCreateOffscreenWindow(32, 24);
    FixedTarget target(window);
    target.show({32, 24});
    EXPECT_TRUE(renderPreview(target).establishedRate.has_value());
    KvDestroyOffscreenWindow(window);
    renderPreview(target);  // the cached surface finds nothing and is dropped

    const KvWindow next = KvCreateOffscreenWindow(32, 24);
    FixedTarget again(next);
    again.show({32, 24});
    renderPreview(again);
    const auto pixels = test::readOffscreen(next, 32, 24);
    // Picture and window are both 32 x 24, so nothing is scaled and the colour must match with
    // tolerance 0. (4, 4) lies inside the upper left quadrant, which ends at (16, 12).
    EXPECT_TRUE(test::near(test::pixelAt(pixels.data(), 32, 4, 4), test::kRed, 0));
    KvDestroyOffscreenWindow(next);
}

TEST(PreviewRendererTest, XWindowDestroyedBetweenFrames) {
    auto window = test::X11TestWindow::create({200, 150});
    if (!window) GTEST_SKIP() << "no X display";
    FixedTarget target(window->id());
    target.show({320, 240});
    renderPreview(target);
    // The test's connection sees the drawing after the drawing connection's next round trip.
    renderPreview(target);
    const auto pixels = window->readBgr();
    ASSERT_EQ(pixels.size(), 200u * 150u * 3u);
    // 320 x 240 and 200 x 150 are both 4:3, so the picture fills the window without bars. (50, 37)
    // and (150, 112) are then about the centres of the upper left and lower right quadrants, far
    // from the edges that scaling could blend.
    EXPECT_TRUE(test::near(test::pixelAt(pixels.data(), 200, 50, 37), test::kRed, 4));
    EXPECT_TRUE(test::near(test::pixelAt(pixels.data(), 200, 150, 112), test::kWhite, 4));

    // FixedTarget goes on returning the old id after this, so both renders below name a window
    // that no longer exists. The test passes if they return.
    window->destroy();
    renderPreview(target);  // X errors on our connection are ignored; nothing is drawn
    renderPreview(target);
}

}  // namespace
}  // namespace kv
