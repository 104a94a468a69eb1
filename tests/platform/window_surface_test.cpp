/*
 * Draws images into real X11 windows and in-memory offscreen windows through WindowSurface, then
 * reads the windows back and compares pixels. TestWindow hides which kind of window is in use, and
 * ExpectedWindow computes the same picture independently with simple clipping. Tests that need X
 * are skipped when there is no display. Before an X window is read back after a put, most tests
 * call clientSize on the surface, because its round trip shows that the server has handled the
 * earlier requests. Later tests cover destroyed windows, focus, cursors and drawing from several
 * threads.
 */
#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/offscreen_window.h"
#include "platform/x11_surface.h"
#include "platform/x11_test_window.h"

namespace kv {
namespace {

// Odd so that any slip between 3-byte source pixels and 4-byte X pixels shows.
constexpr Size kWindowSize{333, 201};

// Every pixel differs from its neighbours in blue and green, and each quadrant has its own red,
// so a swapped channel, a wrong stride or a misplaced row all change the picture.
std::vector<std::uint8_t> patternImage(int width, int height, int strideBytes) {
    // Bytes beyond 3 * width in a row keep this filler, so reading padding as pixels puts foreign
    // values into the picture.
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(strideBytes) * height, 0xA5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &bgr[static_cast<std::size_t>(y) * strideBytes + 3 * x];
            pixel[0] = static_cast<std::uint8_t>(3 * x + y);
            pixel[1] = static_cast<std::uint8_t>(x + 5 * y);
            // Red is 63 at the top left, 127 at the top right, 191 at the bottom left and 255 at
            // the bottom right. Blue and green wrap modulo 256, which still leaves neighbouring
            // pixels different.
            pixel[2] =
                static_cast<std::uint8_t>(64 * (1 + (x >= width / 2) + 2 * (y >= height / 2)) - 1);
        }
    }
    return bgr;
}

// A window of either kind, with a way to read back what it shows.
class TestWindow {
public:
    // Windows are held through pointers to this base, so deleting one must run the derived
    // destructor that releases the real window.
    virtual ~TestWindow() = default;
    virtual KvWindow id() const = 0;
    // Rows run from top to bottom without padding, 3 * width bytes each, which is the layout
    // ExpectedWindow::compare relies on.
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

// The window lives exactly as long as this object: it is created in the constructor and destroyed
// in the destructor.
class OffscreenWindow final : public TestWindow {
public:
    explicit OffscreenWindow(Size size) : size_(size), id_(createOffscreenWindow(size)) {}
    ~OffscreenWindow() override { destroyOffscreenWindow(id_); }
    KvWindow id() const override { return id_; }
    std::vector<std::uint8_t> readBgr() const override {
        std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(size_.width) * size_.height);
        // The count must equal the full picture size; a short read fails the test, though the
        // buffer is still returned.
        EXPECT_EQ(readOffscreenWindow(id_, bgr.data(), bgr.size()), bgr.size());
        return bgr;
    }

private:
    const Size size_;
    const KvWindow id_;
};

// X11 twice: through a shared segment (what a local server gets) and with the pixels in the
// request (the fallback for remote servers and refused segments).
enum class Backend { X11Shared, X11Request, Offscreen };

std::string backendName(Backend backend) {
    switch (backend) {
        case Backend::X11Shared:
            return "x11_shared";
        case Backend::X11Request:
            return "x11_request";
        case Backend::Offscreen:
            break;
    }
    return "offscreen";
}

// nullptr when the backend cannot run here (no X display).
std::unique_ptr<TestWindow> makeWindow(Backend backend, Size size) {
    if (backend == Backend::Offscreen) return std::make_unique<OffscreenWindow>(size);
    auto window = test::X11TestWindow::create(size);
    // A missing display is passed on as nullptr, so that the calling test can skip itself.
    return window ? std::make_unique<X11Window>(std::move(window)) : nullptr;
}

// The X11 backends name their put path explicitly, so both paths are exercised even where the
// server would accept shared memory. The offscreen backend goes through openWindowSurface, which
// has to recognise the window from its id.
std::unique_ptr<WindowSurface> openSurface(Backend backend, KvWindow window) {
    switch (backend) {
        case Backend::X11Shared:
            return openX11Surface(window, X11PutPath::SharedMemory);
        case Backend::X11Request:
            return openX11Surface(window, X11PutPath::Request);
        case Backend::Offscreen:
            break;
    }
    return openWindowSurface(window);
}

// The path an X11 backend must have taken once a put reached the server (Xvfb is local and
// has MIT-SHM, so a fallback there is a bug).
void expectPutPath(Backend backend, const WindowSurface& surface) {
    // The pointer is null when the surface is not an X11 one, which is just what the offscreen
    // backend expects.
    const auto* x11 = dynamic_cast<const X11WindowSurface*>(&surface);
    if (backend == Backend::Offscreen) {
        EXPECT_EQ(x11, nullptr);
        return;
    }
    // A failed ASSERT leaves only this helper, not the test that called it; it is here to keep the
    // null pointer from being used below.
    ASSERT_NE(x11, nullptr);
    EXPECT_EQ(x11->lastPutPath(),
              backend == Backend::X11Shared ? X11PutPath::SharedMemory : X11PutPath::Request);
}

// An image size and its position in the window. The stride may exceed 3 * width, and x and y may
// be negative or lie beyond the window.
struct Placement {
    const char* name;
    int width;
    int height;
    int strideBytes;
    int x;
    int y;
};

// What a window of kWindowSize shows, as top-down BGR rows; black until painted.
class ExpectedWindow {
public:
    // The vector starts as zeros, which is the black of an unpainted window.
    ExpectedWindow() : bgr_(3 * static_cast<std::size_t>(kWindowSize.width) * kWindowSize.height) {}

    // Walks only the window pixels that the image covers and maps each back to its source. With x
    // = -13 and y = -9, window pixel 0,0 comes from source column 13 and row 9. An image wholly
    // outside gives an empty loop and changes nothing. Earlier paintings stay where a later one
    // does not cover them.
    void paint(const std::vector<std::uint8_t>& image, const Placement& placement) {
        for (int y = std::max(placement.y, 0);
             y < std::min(placement.y + placement.height, kWindowSize.height); ++y) {
            for (int x = std::max(placement.x, 0);
                 x < std::min(placement.x + placement.width, kWindowSize.width); ++x) {
                const std::uint8_t* from =
                    &image[static_cast<std::size_t>(y - placement.y) * placement.strideBytes +
                           3 * static_cast<std::size_t>(x - placement.x)];
                std::copy(from, from + 3, pixel(x, y));
            }
        }
    }

    // Reports the first few differing pixels; answers how many differ.
    int compare(const std::vector<std::uint8_t>& shown) {
        EXPECT_EQ(shown.size(), bgr_.size());
        // The -1 makes the caller's comparison with 0 fail as well, and returning here keeps the
        // loop from indexing past a shorter buffer.
        if (shown.size() != bgr_.size()) return -1;
        int wrong = 0;
        for (int y = 0; y < kWindowSize.height; ++y) {
            for (int x = 0; x < kWindowSize.width; ++x) {
                // The distance from the start of the expected picture is the offset of the same
                // pixel in the shown one, since both have the same layout.
                const std::uint8_t* got = &shown[pixel(x, y) - bgr_.data()];
                if (std::equal(got, got + 3, pixel(x, y))) continue;
                // Only three pixels are reported, as one misplaced row alone could give hundreds
                // of messages, but the count goes on.
                if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
            }
        }
        return wrong;
    }

private:
    std::uint8_t* pixel(int x, int y) {
        return &bgr_[3 * (static_cast<std::size_t>(y) * kWindowSize.width + x)];
    }
    std::vector<std::uint8_t> bgr_;
};

// Strides such as 3 * 101 + 7 = 310 are not multiples of four, so rows cannot be passed on as if
// they were aligned. The image clipped at the right and bottom shows 50 of its 121 columns and 31
// of its 91 rows. The one entirely outside starts at column 333, the first one past the window.
const Placement kPlacements[] = {
    {"fills_window", kWindowSize.width, kWindowSize.height, 3 * kWindowSize.width, 0, 0},
    {"padded_rows_inside", 101, 57, 3 * 101 + 7, 20, 30},
    {"clipped_left_and_top", 120, 90, 3 * 120, -13, -9},
    {"clipped_right_and_bottom", 121, 91, 3 * 121 + 1, kWindowSize.width - 50,
     kWindowSize.height - 31},
    {"larger_than_window", 401, 263, 3 * 401, -20, -30},
    {"entirely_outside", 50, 50, 3 * 50, kWindowSize.width, 0},
};

const Backend kAllBackends[] = {Backend::X11Shared, Backend::X11Request, Backend::Offscreen};

// Runs each placement on each backend: 6 placements times 3 backends gives 18 tests.
class PutImageTest : public testing::TestWithParam<std::tuple<Backend, Placement>> {};

TEST_P(PutImageTest, ShowsExactlyTheVisiblePart) {
    const auto& [backend, placement] = GetParam();
    auto window = makeWindow(backend, kWindowSize);
    if (!window) GTEST_SKIP() << "no X display";
    auto surface = openSurface(backend, window->id());
    ASSERT_NE(surface, nullptr);

    const auto image = patternImage(placement.width, placement.height, placement.strideBytes);
    ASSERT_TRUE(surface->putImage(image.data(), placement.width, placement.height,
                                  placement.strideBytes, placement.x, placement.y));
    // A round trip on the surface's own connection: its put has reached the server.
    ASSERT_EQ(surface->clientSize(), kWindowSize);
    // The put path is not checked for the image without visible pixels. Its put must still
    // succeed, and the window must read back black.
    if (std::string(placement.name) != "entirely_outside") expectPutPath(backend, *surface);

    ExpectedWindow expected;
    expected.paint(image, placement);
    EXPECT_EQ(expected.compare(window->readBgr()), 0);
}

INSTANTIATE_TEST_SUITE_P(Placements, PutImageTest,
                         testing::Combine(testing::ValuesIn(kAllBackends),
                                          testing::ValuesIn(kPlacements)),
                         [](const auto& info) {
                             // Joins both names, for example x11_shared_fills_window, so a failure
                             // tells the backend and the placement.
                             return backendName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

class SurfaceTest : public testing::TestWithParam<Backend> {
protected:
    // Skipping or failing here keeps the test body from running, so the bodies can use both
    // pointers without checking them.
    void SetUp() override {
        window_ = makeWindow(GetParam(), kWindowSize);
        if (!window_) GTEST_SKIP() << "no X display";
        surface_ = openSurface(GetParam(), window_->id());
        ASSERT_NE(surface_, nullptr);
    }

    // Declared before the surface so that it is destroyed after it: the surface closes while its
    // window still exists.
    std::unique_ptr<TestWindow> window_;
    std::unique_ptr<WindowSurface> surface_;
};

// One surface, puts that need more, then fewer, then more bytes again: the shared path
// grows its segment and reuses it, and every put shows only its own pixels.
TEST_P(SurfaceTest, SuccessivePutsOfChangingSizes) {
    // The sizes swing widely: 3600 bytes, then 200799, 689, 30000 and 663. The fourth image is
    // wider than the window and starts at x = -60, so its visible part begins at source column 60.
    const Placement puts[] = {
        {"small", 40, 30, 3 * 40, 5, 7},
        {"whole_window", kWindowSize.width, kWindowSize.height, 3 * kWindowSize.width, 0, 0},
        {"odd_inside", 17, 13, 3 * 17 + 2, 200, 150},
        {"wider_than_window", 500, 20, 3 * 500, -60, 90},
        {"same_size_again", 17, 13, 3 * 17, 100, 20},
    };
    // Kept across the loop, because earlier images remain visible around later ones and must not
    // be disturbed.
    ExpectedWindow expected;
    int step = 0;
    for (const Placement& placement : puts) {
        // Each put its own colours, so a stale segment or buffer shows.
        auto image = patternImage(placement.width, placement.height, placement.strideBytes);
        // Shifts every byte modulo 256: the first image is unchanged, the second moves by 37 and
        // the fifth by 148.
        for (auto& byte : image) byte = static_cast<std::uint8_t>(byte + 37 * step);
        ++step;
        ASSERT_TRUE(surface_->putImage(image.data(), placement.width, placement.height,
                                       placement.strideBytes, placement.x, placement.y))
            << placement.name;
        // Needed before the readback, which does not go through this surface: the round trip makes
        // sure that the put has been handled.
        ASSERT_EQ(surface_->clientSize(), kWindowSize);
        expectPutPath(GetParam(), *surface_);
        expected.paint(image, placement);
        EXPECT_EQ(expected.compare(window_->readBgr()), 0) << placement.name;
    }
}

TEST_P(SurfaceTest, RefusesMalformedImages) {
    const auto image = patternImage(10, 10, 30);
    EXPECT_FALSE(surface_->putImage(nullptr, 10, 10, 30, 0, 0));
    EXPECT_FALSE(surface_->putImage(image.data(), 0, 10, 30, 0, 0));
    EXPECT_FALSE(surface_->putImage(image.data(), 10, -1, 30, 0, 0));
    // Ten pixels need 30 bytes per row, so 29 is one short. The valid put after it shows that the
    // refusals left the surface usable.
    EXPECT_FALSE(surface_->putImage(image.data(), 10, 10, 29, 0, 0));
    EXPECT_TRUE(surface_->putImage(image.data(), 10, 10, 30, 0, 0));
}

TEST_P(SurfaceTest, EveryCursorShapeCanBeSet) {
    for (CursorShape shape :
         {CursorShape::Arrow, CursorShape::Cross, CursorShape::Hand, CursorShape::SizeAll,
          CursorShape::SizeNWSE, CursorShape::SizeNESW, CursorShape::SizeWE, CursorShape::SizeNS}) {
        surface_->setCursor(shape);
        // Only the offscreen window can report its cursor here; for X11 the test shows no more
        // than that the requests do no harm to the connection.
        if (GetParam() == Backend::Offscreen) {
            EXPECT_EQ(offscreenCursor(window_->id()), shape);
        }
    }
    EXPECT_EQ(surface_->clientSize(), kWindowSize);  // the connection survived every request
}

INSTANTIATE_TEST_SUITE_P(Backends, SurfaceTest, testing::ValuesIn(kAllBackends),
                         [](const auto& info) { return backendName(info.param); });

// Opens its surface through openWindowSurface without naming a put path, unlike SurfaceTest. It
// holds the X11 window type directly because resizing, destroying and focus reports are not part
// of TestWindow.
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

// No path is requested here, so shared memory has to be the surface's own choice.
TEST_F(X11SurfaceTest, HostWindowsGetTheSharedPathFromALocalServer) {
    const auto image = patternImage(20, 20, 60);
    ASSERT_TRUE(surface_->putImage(image.data(), 20, 20, 60, 0, 0));
    expectPutPath(Backend::X11Shared, *surface_);
}

TEST_F(X11SurfaceTest, ClientSizeFollowsTheWindow) {
    EXPECT_EQ(surface_->clientSize(), kWindowSize);
    // The surface was opened at the old size; one that remembered it would give the wrong answer
    // below.
    window_->resize({120, 77});
    EXPECT_EQ(surface_->clientSize(), (Size{120, 77}));
}

// Xlib's default error handler ends the process, so a request to a destroyed window must not reach
// it. The put answers false and the size is empty, while setCursor and focus have no result and
// merely have to return. A second window then shows that drawing still works in this process.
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
    // Without this check, a window that had focus from the start would make the test pass without
    // focus doing anything.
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

    // Builds a window-sized image of one colour without row padding, so that it can be compared
    // directly with readBgr.
    const auto solid = [](std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::vector<std::uint8_t> bgr;
        for (int i = 0; i < kWindowSize.width * kWindowSize.height; ++i)
            bgr.insert(bgr.end(), {b, g, r});
        return bgr;
    };
    // The two images differ in all three channels, so pixels that end up in the wrong window show
    // in the final comparison.
    const auto firstImage = solid(10, 200, 30);
    const auto secondImage = solid(250, 40, 120);
    bool firstOk = true;
    bool secondOk = true;
    // Opens the surface inside the thread, so that each thread works with its own.
    const auto draw = [](KvWindow window, const std::vector<std::uint8_t>& image, bool& ok) {
        auto surface = openWindowSurface(window);
        if (!surface) {
            ok = false;
            return;
        }
        for (int frame = 0; frame < 30; ++frame) {
            // The put stands to the left of &&, so it runs in every frame even after a failure,
            // while a single false result keeps ok false.
            ok = surface->putImage(image.data(), kWindowSize.width, kWindowSize.height,
                                   3 * kWindowSize.width, 0, 0) &&
                 ok;
        }
        // Waits until the server has handled the puts, since the main thread reads the windows
        // after the join.
        ok = surface->clientSize() == kWindowSize && ok;
    };
    // std::thread copies its arguments, so std::ref is needed for the flag to reach the main
    // thread's variable, and std::cref avoids copying the image. Both must outlive the thread,
    // which the joins ensure.
    std::thread firstThread(draw, first->id(), std::cref(firstImage), std::ref(firstOk));
    std::thread secondThread(draw, second->id(), std::cref(secondImage), std::ref(secondOk));
    // The flags are plain bools; reading them is allowed only after both threads have been joined.
    firstThread.join();
    secondThread.join();

    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(first->readBgr(), firstImage);
    EXPECT_EQ(second->readBgr(), secondImage);
}

// Each drawing thread opens its own connection and closes it when it ends, as preview threads do
// when cameras come and go, while the others draw. Shared state in libXext made this corrupt the
// heap within a few rounds.
TEST(X11SurfaceThreadsTest, ThreadsComingAndGoingWhileOthersDraw) {
    // Four threads over 40 rounds open 160 surfaces and make 480 puts.
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<std::unique_ptr<test::X11TestWindow>> windows;
    for (int i = 0; i < kThreads; ++i) {
        windows.push_back(test::X11TestWindow::create(kWindowSize));
        if (!windows.back()) GTEST_SKIP() << "no X display";
    }
    const std::vector<std::uint8_t> image(3 * kWindowSize.width * kWindowSize.height, 90);
    // Atomic because the threads of a round may count failures at the same time.
    std::atomic<int> failedPuts = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (const auto& window : windows) {
            // The id is copied when the thread is created, as the loop variable changes while
            // earlier threads still run. What is captured by reference lives past the join.
            threads.emplace_back([&, id = window->id()] {
                auto surface = openWindowSurface(id);
                for (int frame = 0; frame < 3; ++frame) {
                    // A surface that could not be opened counts as a failure in each of the three
                    // frames and is not used.
                    if (!surface ||
                        !surface->putImage(image.data(), kWindowSize.width, kWindowSize.height,
                                           3 * kWindowSize.width, 0, 0)) {
                        ++failedPuts;
                    }
                }
            });
        }
        // The surfaces of this round are local to the threads, so they are closed before the next
        // round opens new ones.
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(failedPuts, 0);
    for (const auto& window : windows) EXPECT_EQ(window->readBgr(), image);
}

// Zero and the id of a destroyed offscreen window are treated alike: neither gets a surface.
TEST(WindowSurfaceTest, NoSurfaceForNoWindow) {
    EXPECT_EQ(openWindowSurface(0), nullptr);
    const KvWindow gone = createOffscreenWindow({4, 4});
    destroyOffscreenWindow(gone);
    EXPECT_EQ(openWindowSurface(gone), nullptr);
}

// X resource ids leave the top three of their 32 bits clear, so the largest is 0x1FFFFFFF.
// Offscreen ids have all three set, as in 0xE0000001. 0x60000001 has only two of them, and
// 0x1E0000001 has the three but also a bit above the 32, so both must be rejected.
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
    // The temporary surface is gone at the end of this statement; the focus stays with the window,
    // not with the surface.
    openWindowSurface(first)->focus();
    EXPECT_TRUE(offscreenHasFocus(first));
    openWindowSurface(second)->focus();
    EXPECT_FALSE(offscreenHasFocus(first));
    EXPECT_TRUE(offscreenHasFocus(second));
    destroyOffscreenWindow(second);
    // A destroyed window must not still be reported as focused.
    EXPECT_FALSE(offscreenHasFocus(second));
    destroyOffscreenWindow(first);
}

// The surface may be used after its window is gone: the put is refused, the size is empty, and the
// cursor set afterwards is not stored, so asking for it gives std::nullopt.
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
    // Becomes true after the first successful put, so the window is destroyed while the painter is
    // in its drawing loop and not before it has begun.
    std::atomic<bool> drawing = false;
    std::thread painter([window, &drawing] {
        auto surface = openWindowSurface(window);
        const auto image = patternImage(64, 48, 3 * 64);
        if (!surface) {
            ADD_FAILURE() << "no surface";
            // Releases the main thread, which would otherwise wait forever for a first put.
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
