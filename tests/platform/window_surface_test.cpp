#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/offscreen_window.h"
#include "platform/x11_test_window.h"

namespace kv {
namespace {

// Odd so that any slip between 3-byte source pixels and 4-byte X pixels shows.
constexpr Size kWindowSize{333, 201};

// Every pixel differs from its neighbours in blue and green, and each quadrant has its own red,
// so a swapped channel, a wrong stride or a misplaced row all change the picture.
std::vector<std::uint8_t> patternImage(int width, int height, int strideBytes) {
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(strideBytes) * height, 0xA5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &bgr[static_cast<std::size_t>(y) * strideBytes + 3 * x];
            pixel[0] = static_cast<std::uint8_t>(3 * x + y);
            pixel[1] = static_cast<std::uint8_t>(x + 5 * y);
            pixel[2] =
                static_cast<std::uint8_t>(64 * (1 + (x >= width / 2) + 2 * (y >= height / 2)) - 1);
        }
    }
    return bgr;
}

// A window of either kind, with a way to read back what it shows.
class TestWindow {
  public:
    virtual ~TestWindow() = default;
    virtual KvWindow id() const = 0;
    virtual std::vector<std::uint8_t> readBgr() const = 0;
};

class X11Window final : public TestWindow {
  public:
    explicit X11Window(std::unique_ptr<test::X11TestWindow> window) : window_(std::move(window)) {}
    KvWindow id() const override { return window_->id(); }
    std::vector<std::uint8_t> readBgr() const override { return window_->readBgr(); }

  private:
    std::unique_ptr<test::X11TestWindow> window_;
};

class OffscreenWindow final : public TestWindow {
  public:
    explicit OffscreenWindow(Size size) : size_(size), id_(createOffscreenWindow(size)) {}
    ~OffscreenWindow() override { destroyOffscreenWindow(id_); }
    KvWindow id() const override { return id_; }
    std::vector<std::uint8_t> readBgr() const override {
        std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(size_.width) * size_.height);
        EXPECT_EQ(readOffscreenWindow(id_, bgr.data(), bgr.size()), bgr.size());
        return bgr;
    }

  private:
    const Size size_;
    const KvWindow id_;
};

enum class Backend { X11, Offscreen };

std::string backendName(Backend backend) {
    return backend == Backend::X11 ? "x11" : "offscreen";
}

// nullptr when the backend cannot run here (no X display).
std::unique_ptr<TestWindow> makeWindow(Backend backend, Size size) {
    if (backend == Backend::Offscreen) return std::make_unique<OffscreenWindow>(size);
    auto window = test::X11TestWindow::create(size);
    return window ? std::make_unique<X11Window>(std::move(window)) : nullptr;
}

struct Placement {
    const char* name;
    int width;
    int height;
    int strideBytes;
    int x;
    int y;
};

const Placement kPlacements[] = {
    {"fills_window", kWindowSize.width, kWindowSize.height, 3 * kWindowSize.width, 0, 0},
    {"padded_rows_inside", 101, 57, 3 * 101 + 7, 20, 30},
    {"clipped_left_and_top", 120, 90, 3 * 120, -13, -9},
    {"clipped_right_and_bottom", 121, 91, 3 * 121 + 1, kWindowSize.width - 50,
     kWindowSize.height - 31},
    {"larger_than_window", 401, 263, 3 * 401, -20, -30},
    {"entirely_outside", 50, 50, 3 * 50, kWindowSize.width, 0},
};

class PutImageTest : public testing::TestWithParam<std::tuple<Backend, Placement>> {};

TEST_P(PutImageTest, ShowsExactlyTheVisiblePart) {
    const auto& [backend, placement] = GetParam();
    auto window = makeWindow(backend, kWindowSize);
    if (!window) GTEST_SKIP() << "no X display";
    auto surface = openWindowSurface(window->id());
    ASSERT_NE(surface, nullptr);

    const auto image = patternImage(placement.width, placement.height, placement.strideBytes);
    ASSERT_TRUE(surface->putImage(image.data(), placement.width, placement.height,
                                  placement.strideBytes, placement.x, placement.y));
    // A round trip on the surface's own connection: its put has reached the server.
    ASSERT_EQ(surface->clientSize(), kWindowSize);

    const auto shown = window->readBgr();
    ASSERT_EQ(shown.size(), 3 * static_cast<std::size_t>(kWindowSize.width) * kWindowSize.height);
    int wrongPixels = 0;
    for (int y = 0; y < kWindowSize.height; ++y) {
        for (int x = 0; x < kWindowSize.width; ++x) {
            const int srcX = x - placement.x;
            const int srcY = y - placement.y;
            const bool covered =
                srcX >= 0 && srcY >= 0 && srcX < placement.width && srcY < placement.height;
            const std::uint8_t* want =
                &image[static_cast<std::size_t>(srcY) * placement.strideBytes + 3 * srcX];
            const std::uint8_t black[3] = {0, 0, 0};
            if (!covered) want = black;
            const std::uint8_t* got =
                &shown[3 * (static_cast<std::size_t>(y) * kWindowSize.width + x)];
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                if (++wrongPixels <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
            }
        }
    }
    EXPECT_EQ(wrongPixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Placements, PutImageTest,
                         testing::Combine(testing::Values(Backend::X11, Backend::Offscreen),
                                          testing::ValuesIn(kPlacements)),
                         [](const auto& info) {
                             return backendName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

class SurfaceTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        window_ = makeWindow(GetParam(), kWindowSize);
        if (!window_) GTEST_SKIP() << "no X display";
        surface_ = openWindowSurface(window_->id());
        ASSERT_NE(surface_, nullptr);
    }

    std::unique_ptr<TestWindow> window_;
    std::unique_ptr<WindowSurface> surface_;
};

TEST_P(SurfaceTest, RefusesMalformedImages) {
    const auto image = patternImage(10, 10, 30);
    EXPECT_FALSE(surface_->putImage(nullptr, 10, 10, 30, 0, 0));
    EXPECT_FALSE(surface_->putImage(image.data(), 0, 10, 30, 0, 0));
    EXPECT_FALSE(surface_->putImage(image.data(), 10, -1, 30, 0, 0));
    EXPECT_FALSE(surface_->putImage(image.data(), 10, 10, 29, 0, 0));
    EXPECT_TRUE(surface_->putImage(image.data(), 10, 10, 30, 0, 0));
}

TEST_P(SurfaceTest, EveryCursorShapeCanBeSet) {
    for (CursorShape shape :
         {CursorShape::Arrow, CursorShape::Cross, CursorShape::Hand, CursorShape::SizeAll,
          CursorShape::SizeNWSE, CursorShape::SizeNESW, CursorShape::SizeWE, CursorShape::SizeNS}) {
        surface_->setCursor(shape);
        if (GetParam() == Backend::Offscreen) {
            EXPECT_EQ(offscreenCursor(window_->id()), shape);
        }
    }
    EXPECT_EQ(surface_->clientSize(), kWindowSize);  // the connection survived every request
}

INSTANTIATE_TEST_SUITE_P(Backends, SurfaceTest, testing::Values(Backend::X11, Backend::Offscreen),
                         [](const auto& info) { return backendName(info.param); });

class X11SurfaceTest : public testing::Test {
  protected:
    void SetUp() override {
        window_ = test::X11TestWindow::create(kWindowSize);
        if (!window_) GTEST_SKIP() << "no X display";
        surface_ = openWindowSurface(window_->id());
        ASSERT_NE(surface_, nullptr);
    }

    std::unique_ptr<test::X11TestWindow> window_;
    std::unique_ptr<WindowSurface> surface_;
};

TEST_F(X11SurfaceTest, ClientSizeFollowsTheWindow) {
    EXPECT_EQ(surface_->clientSize(), kWindowSize);
    window_->resize({120, 77});
    EXPECT_EQ(surface_->clientSize(), (Size{120, 77}));
}

TEST_F(X11SurfaceTest, DestroyedWindowAnswersFalseAndTheConnectionLivesOn) {
    const auto image = patternImage(20, 20, 60);
    window_->destroy();
    EXPECT_FALSE(surface_->putImage(image.data(), 20, 20, 60, 0, 0));
    EXPECT_EQ(surface_->clientSize(), Size{});
    surface_->setCursor(CursorShape::Hand);
    surface_->focus();

    auto other = test::X11TestWindow::create({40, 40});
    ASSERT_NE(other, nullptr);
    auto otherSurface = openWindowSurface(other->id());
    ASSERT_NE(otherSurface, nullptr);
    EXPECT_TRUE(otherSurface->putImage(image.data(), 20, 20, 60, 0, 0));
}

TEST_F(X11SurfaceTest, FocusGoesToTheWindow) {
    EXPECT_FALSE(window_->receivedFocus());
    surface_->focus();
    surface_->clientSize();  // round trip: the focus request has been handled
    EXPECT_TRUE(window_->receivedFocus());
}

TEST(X11SurfaceThreadsTest, TwoThreadsDrawIntoTwoWindowsAtOnce) {
    auto first = test::X11TestWindow::create(kWindowSize);
    if (!first) GTEST_SKIP() << "no X display";
    auto second = test::X11TestWindow::create(kWindowSize);
    ASSERT_NE(second, nullptr);

    const auto solid = [](std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::vector<std::uint8_t> bgr;
        for (int i = 0; i < kWindowSize.width * kWindowSize.height; ++i)
            bgr.insert(bgr.end(), {b, g, r});
        return bgr;
    };
    const auto firstImage = solid(10, 200, 30);
    const auto secondImage = solid(250, 40, 120);
    bool firstOk = true;
    bool secondOk = true;
    const auto draw = [](KvWindow window, const std::vector<std::uint8_t>& image, bool& ok) {
        auto surface = openWindowSurface(window);
        if (!surface) {
            ok = false;
            return;
        }
        for (int frame = 0; frame < 30; ++frame) {
            ok = surface->putImage(image.data(), kWindowSize.width, kWindowSize.height,
                                   3 * kWindowSize.width, 0, 0) &&
                 ok;
        }
        ok = surface->clientSize() == kWindowSize && ok;
    };
    std::thread firstThread(draw, first->id(), std::cref(firstImage), std::ref(firstOk));
    std::thread secondThread(draw, second->id(), std::cref(secondImage), std::ref(secondOk));
    firstThread.join();
    secondThread.join();

    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(first->readBgr(), firstImage);
    EXPECT_EQ(second->readBgr(), secondImage);
}

TEST(WindowSurfaceTest, NoSurfaceForNoWindow) {
    EXPECT_EQ(openWindowSurface(0), nullptr);
    const KvWindow gone = createOffscreenWindow({4, 4});
    destroyOffscreenWindow(gone);
    EXPECT_EQ(openWindowSurface(gone), nullptr);
}

TEST(WindowSurfaceTest, OffscreenIdsAreTheOnesXNeverHandsOut) {
    const struct {
        const char* name;
        KvWindow window;
        bool offscreen;
    } rows[] = {
        {"typical_x_window", 0x00400007ul, false},    {"largest_x_id", 0x1FFFFFFFul, false},
        {"one_tag_bit_missing", 0x60000001ul, false}, {"offscreen", 0xE0000001ul, true},
        {"bits_above_32", 0x1E0000001ul, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isOffscreenWindow(row.window), row.offscreen) << row.name;
    }
}

TEST(OffscreenSurfaceTest, FocusMovesBetweenWindowsAndLeavesWithTheWindow) {
    const KvWindow first = createOffscreenWindow({8, 8});
    const KvWindow second = createOffscreenWindow({8, 8});
    openWindowSurface(first)->focus();
    EXPECT_TRUE(offscreenHasFocus(first));
    openWindowSurface(second)->focus();
    EXPECT_FALSE(offscreenHasFocus(first));
    EXPECT_TRUE(offscreenHasFocus(second));
    destroyOffscreenWindow(second);
    EXPECT_FALSE(offscreenHasFocus(second));
    destroyOffscreenWindow(first);
}

TEST(OffscreenSurfaceTest, SurfaceOutlivingItsWindowAnswersFalse) {
    const KvWindow window = createOffscreenWindow({8, 8});
    auto surface = openWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    destroyOffscreenWindow(window);
    const auto image = patternImage(8, 8, 24);
    EXPECT_FALSE(surface->putImage(image.data(), 8, 8, 24, 0, 0));
    EXPECT_EQ(surface->clientSize(), Size{});
    surface->setCursor(CursorShape::Cross);
    surface->focus();
    EXPECT_EQ(offscreenCursor(window), std::nullopt);
    EXPECT_FALSE(offscreenHasFocus(window));
}

TEST(OffscreenSurfaceTest, DestroyWhileAnotherThreadDraws) {
    const KvWindow window = createOffscreenWindow({64, 48});
    std::atomic<bool> drawing = false;
    std::thread painter([window, &drawing] {
        auto surface = openWindowSurface(window);
        const auto image = patternImage(64, 48, 3 * 64);
        if (!surface) {
            ADD_FAILURE() << "no surface";
            drawing = true;
            return;
        }
        while (surface->putImage(image.data(), 64, 48, 3 * 64, 0, 0)) drawing = true;
    });
    while (!drawing) std::this_thread::yield();
    destroyOffscreenWindow(window);
    painter.join();  // returns only once a put has answered false
    EXPECT_EQ(openWindowSurface(window), nullptr);
}

}  // namespace
}  // namespace kv
