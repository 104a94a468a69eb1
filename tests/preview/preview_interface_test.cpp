// The preview as a host sees it: virtual cameras drawing into offscreen windows (and one real X
// window), read back pixel by pixel, driven through the exported functions.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "platform/offscreen_window.h"
#include "platform/x11_test_window.h"

namespace kv::test {
namespace {

// The grey around the picture. Tests compare it with tolerance 0, since no scaled picture pixel is
// mixed into it.
constexpr Bgr kBackground{200, 200, 200};

// Zoom callback values, from whichever thread reports them.
std::mutex zoomMutex;
// Rates in order of arrival, so front() is the first render's and back() the latest. Touch it only
// with zoomMutex held.
std::vector<float> zoomReports;

// The library takes the callback as a bare pointer, with no room for a context, so the values go
// to a variable at namespace scope.
void recordZoom(float rate) {
    std::lock_guard lock(zoomMutex);
    zoomReports.push_back(rate);
}

// Returns a copy made under the lock, so a test can look at it while another thread adds a report.
std::vector<float> reports() {
    std::lock_guard lock(zoomMutex);
    return zoomReports;
}

// Opens camera 0 on an offscreen window and reads colours back from it. Most tests act through the
// exported functions and then either wait for a colour with shows() or read one at once with
// pixel(), where the call itself must already have drawn.
class PreviewTest : public CaptureTest {
protected:
    void SetUp() override {
        // The list outlives a single test; reports left from an earlier one would spoil checks on
        // front() and on emptiness.
        std::lock_guard lock(zoomMutex);
        zoomReports.clear();
    }

    // A 320 x 240 camera opened into a window of this size, its zoom text off; its picture is
    // red a quarter of the way into the window (quadrants, or all red).
    KvWindow openQuadrants(int width = 320, int height = 240) {
        return openCamera("image:" + quadrants("quadrants.ppm"), width, height);
    }

    // The order matters: the callback is set before opening, so that the rate established by the
    // first render is recorded, and the size is stored before shows() reads it. Failures use
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    KvWindow openCamera(const std::string& source, int width = 320, int height = 240) {
        CameraDeclaration camera;
        camera.source = source;
        declareCameras({camera});
        KvSetShowZoomRate(0, false);
        KvSetZoomCB(0, reinterpret_cast<void*>(&recordZoom));
        width_ = width;
        height_ = height;
        const KvWindow win = window(width, height);
        EXPECT_EQ(KvOpenCamera(0, win), 0) << KvGetLastError();
        // Rendered, not only delivered: mouse events need the video rectangle of a render.
        EXPECT_TRUE(shows(win, width / 4, height / 4, kRed));
        return win;
    }

    // An empty read gives -1 in each channel, a value no real pixel has, instead of indexing an
    // empty buffer.
    Bgr pixel(KvWindow win, int x, int y) const {
        const auto pixels = readOffscreen(win, width_, height_);
        return pixels.empty() ? Bgr{-1, -1, -1} : pixelAt(pixels.data(), width_, x, y);
    }

    // Waits until the window shows colour at (x, y); frames keep arriving meanwhile.
    bool shows(KvWindow win, int x, int y, Bgr colour, int tolerance = 40) const {
        // Reads the window afresh on each try and returns false when the wait runs out, so the
        // caller has to check the result. Tolerance 0 asks for the exact colour.
        return waitUntil([&] { return near(pixel(win, x, y), colour, tolerance); });
    }

    // Size of the window openCamera() made last, needed to find a pixel in the flat buffer; tests
    // that open a camera another way must not use pixel() or shows().
    int width_ = 0;
    int height_ = 0;
};

TEST_F(PreviewTest, PictureLandsInItsDisplayRectangle) {
    // 320 x 240 in 400 x 200: full height, (400 - 266.7) / 2 = 66.7 -> 66 .. 333.
    const KvWindow win = openQuadrants(400, 200);
    EXPECT_TRUE(shows(win, 100, 50, kRed));
    EXPECT_TRUE(shows(win, 300, 50, kGreen));
    EXPECT_TRUE(shows(win, 100, 150, kBlue));
    EXPECT_TRUE(shows(win, 300, 150, kWhite));
    // Columns 30 and 370 lie outside 66 .. 333. No wait is needed, as the picture is already on
    // screen.
    EXPECT_TRUE(near(pixel(win, 30, 100), kBackground, 0));
    EXPECT_TRUE(near(pixel(win, 370, 100), kBackground, 0));
    // The edges are left, top, right and bottom, joined by dots and with fractions cut off: 66.7 +
    // 266.7 = 333.3 gives 333.
    EXPECT_STREQ(KvGetVideoRect(0), "66.0.333.200");
    int left = -1, top = -1, right = -1, bottom = -1;
    KvGetVideoRectEx(0, &left, &top, &right, &bottom);
    EXPECT_EQ(left, 66);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(right, 333);
    EXPECT_EQ(bottom, 200);
}

// Colour at the top-left corner of the picture for each rotation of the quadrants.
Bgr topLeftAfter(int rotation) {
    // Each clockwise quarter turn brings up the next corner: bottom left at 90, bottom right at
    // 180, top right at 270.
    switch (rotation) {
        case 90:
            return kBlue;
        case 180:
            return kWhite;
        case 270:
            return kGreen;
        default:
            return kRed;
    }
}

TEST_F(PreviewTest, RotatingLeftFourTimesGoesRoundAndBack) {
    const KvWindow win = openQuadrants();
    // The angles after each call: a left turn takes 90 off, and 0 wraps to 270.
    for (int rotation : {270, 180, 90, 0}) {
        KvRotateLeft(0);
        // Turned a quarter, the picture is 240 x 320: 180 wide, at 70 .. 250.
        const int x = rotation % 180 == 0 ? 20 : 90;
        EXPECT_TRUE(shows(win, x, 20, topLeftAfter(rotation))) << rotation;
        if (rotation % 180 != 0) {
            // Column 40 is left of 70, so it is bare only while the picture stands upright.
            EXPECT_TRUE(near(pixel(win, 40, 120), kBackground, 0));
        }
    }
}

// A rotating call moves one shared counter by 90 and gives its new value to the camera, if the
// index is valid; the camera's own angle does not count.
TEST_F(PreviewTest, RotationCounterIsSharedAndMovedByInvalidIndices) {
    const KvWindow win = openQuadrants();
    KvRotateRight(-1);
    KvRotateRight(7);  // counter 180, no camera turned
    EXPECT_TRUE(shows(win, 20, 20, kRed));
    KvSetRotate(0, 0);  // rotation 0, the counter stays at 180
    KvRotateRight(0);   // 180 + 90
    EXPECT_TRUE(shows(win, 90, 20, topLeftAfter(270)));
    EXPECT_EQ(KvSetRotate(-1, 2), 0);  // the counter becomes 180 whatever the index
    // 180 - 90 = 90, which shows blue. Had the counter stayed at 270, this turn would end at 180
    // and show white.
    KvRotateLeft(0);
    EXPECT_TRUE(shows(win, 90, 20, topLeftAfter(90)));
    KvSetRotate(0, 9);  // nothing
    EXPECT_TRUE(shows(win, 90, 20, topLeftAfter(90)));
}

TEST_F(PreviewTest, FlipsShowAndTheFrameRectangleStaysLandscape) {
    const KvWindow win = openQuadrants();
    KvSetHFlip(0, true);
    EXPECT_TRUE(shows(win, 20, 20, kGreen));
    KvSetVFlip(0, true);
    EXPECT_TRUE(shows(win, 20, 20, kWhite));
    KvRotateRight(0);  // flips first, then the turn: white's neighbour below comes up
    EXPECT_TRUE(shows(win, 90, 20, kGreen));
    int left = -1, top = -1, right = -1, bottom = -1;
    KvGetVideoRectEx(0, &left, &top, &right, &bottom);
    // The rectangle is that of the unturned 320 x 240 frame, although the turned picture on screen
    // is only 180 wide.
    EXPECT_EQ(right - left, 320);
    EXPECT_EQ(bottom - top, 240);
}

TEST_F(PreviewTest, SubImageShowsPartOfTheFrame) {
    const KvWindow win = openQuadrants();
    // The top left quarter is all red and fills the window, so even the bottom right corner turns
    // red.
    EXPECT_TRUE(KvDisplaySubImage(0, 0, 0, 160, 120));
    EXPECT_TRUE(shows(win, 300, 220, kRed));
    // The call still answers true, and the whole frame comes back rather than the previous part;
    // only a bad index gives false.
    EXPECT_TRUE(KvDisplaySubImage(0, 320, 0, 10, 10));  // x at the frame's width: ignored
    EXPECT_TRUE(shows(win, 300, 220, kWhite));
    EXPECT_FALSE(KvDisplaySubImage(-1, 0, 0, 10, 10));
}

TEST_F(PreviewTest, WelcomeScreenAfterClosing) {
    const KvWindow win = openQuadrants();
    ASSERT_EQ(KvCloseCamera(0), 0);
    KvSetWelcomeBK(0, 10, 200, 30);
    EXPECT_EQ(KvSetWelcome(0, "Welcome"), 0);
    KvUpdateVideo(0);
    // The brush was given as red, green, blue and is read back as blue, green, red. There is no
    // wait, so KvUpdateVideo must have drawn before returning.
    EXPECT_TRUE(near(pixel(win, 2, 2), Bgr{30, 200, 10}, 0));
    const auto count = [&](Bgr colour) {
        const auto pixels = readOffscreen(win, width_, height_);
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (near(pixelAt(pixels.data(), width_, x, y), colour, 10)) ++n;
        return n;
    };
    EXPECT_GT(count(kBlack), 100);  // the default text colour

    // A brush equal to the text colour turns the text into its complement.
    KvSetWelcomeBK(0, 0, 0, 0);
    KvUpdateVideo(0);
    EXPECT_GT(count(kWhite), 100);

    // With no text left, the black brush must cover every pixel.
    KvSetWelcome(0, "");
    KvUpdateVideo(0);
    EXPECT_EQ(count(kBlack), width_ * height_);
}

TEST_F(PreviewTest, ZoomReportsRatesToTheCallback) {
    openQuadrants();
    ASSERT_TRUE(waitUntil([] { return !reports().empty(); }));
    EXPECT_EQ(reports().front(), 1.0f);  // the fitted rate, established by the first render
    EXPECT_EQ(KvGetZoomRate(0), 1.0f);

    // The new rate is checked straight after the call, so it must be reported before KvZoomIn
    // returns.
    KvZoomIn(0);
    EXPECT_FLOAT_EQ(reports().back(), 1.2f);
    const std::size_t before = reports().size();
    // A rate beyond the maximum of 20 is dropped without a report, not cut to 20. A step in from
    // 19, below, does stop at 20 and is reported.
    KvZoom(0, 25.0f);
    EXPECT_EQ(reports().size(), before);
    KvZoom(0, 19.0f);
    KvZoomIn(0);
    EXPECT_EQ(reports().back(), 20.0f);
    EXPECT_EQ(KvGetZoomRate(0), 20.0f);

    KvResetVideo(0);
    EXPECT_EQ(reports().back(), 1.0f);
    EXPECT_EQ(KvGetMinZoomRatio(0), 0.1f);
    EXPECT_EQ(KvGetMaxZoomRatio(0), 20.0f);
}

TEST_F(PreviewTest, ZoomRateTextShowsOnTheNextTenFrames) {
    // A plain red picture, so that white pixels in the middle can only be the text.
    writeFlat(dir_ / "red.ppm", 320, 240, kRed);
    const KvWindow win = openCamera("image:" + (dir_ / "red.ppm").string());
    const auto whiteInTheMiddle = [&] {
        const auto pixels = readOffscreen(win, width_, height_);
        int n = 0;
        for (int y = 110; y < 130; ++y)
            for (int x = 120; x < 200; ++x)
                if (near(pixelAt(pixels.data(), width_, x, y), kWhite, 5)) ++n;
        return n;
    };
    EXPECT_TRUE(shows(win, 160, 120, kRed));  // no text while it is off
    KvSetShowZoomRate(0, true);
    // Zooming to the rate already in force keeps the picture as it is but still brings up the
    // text.
    KvZoom(0, 1.0f);
    EXPECT_GT(whiteInTheMiddle(), 100);  // drawn by the zoom's own render
    EXPECT_TRUE(waitUntil([&] { return whiteInTheMiddle() == 0; }));
}

TEST_F(PreviewTest, InvalidIndicesAnswerTheirFailureValues) {
    declareCameras({CameraDeclaration{}});
    EXPECT_EQ(KvGetZoomRate(-1), 0.0f);
    EXPECT_EQ(KvGetMinZoomRatio(5), 0.0f);
    EXPECT_STREQ(KvGetVideoRect(-1), "");
    // A value the call would not write by itself, to show that a bad index leaves the output
    // alone; the other pointers may be null here.
    int left = 7;
    KvGetVideoRectEx(-1, &left, nullptr, nullptr, nullptr);
    EXPECT_EQ(left, 7);
    const KvRect r = KvGetRect(-1);
    // The OR is 0 only if all four edges are 0.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_EQ(KvEnableAutoRotate(-1, true), 0);
    EXPECT_EQ(KvSetMouseMode(-1, 1), 0);
}

TEST_F(PreviewTest, SelectionDrawnWithTheMouse) {
    const KvWindow win = openQuadrants();
    KvSetMouseMode(0, 1);
    EXPECT_EQ(KvOnLMousePress(win, 100, 100), 0);
    EXPECT_TRUE(offscreenHasFocus(win));
    // Dragging up and left of the press point: the edges are still reported in order, left 60
    // below right 100.
    KvOnMouseMoving(win, 60, 50);
    KvOnLMouseRelease(win, 60, 50);
    KvRect r = KvGetRect(0);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
    // Outside darkened, the frame blue.
    EXPECT_TRUE(shows(win, 20, 200, Bgr{127, 0, 0}, 20));
    EXPECT_TRUE(shows(win, 60, 70, kBlue, 0));

    KvOnMouseMoving(win, 100, 75);  // hover on the right edge
    EXPECT_EQ(offscreenCursor(win), CursorShape::SizeWE);
    // A right press drops the selection wherever it lands, here outside the rectangle.
    KvOnRMousePress(win, 0, 0);
    r = KvGetRect(0);
    EXPECT_EQ(r.right - r.left, 0);
}

TEST_F(PreviewTest, EventsForInvisibleCamerasAndNullWindowsAreDropped) {
    const KvWindow win = openQuadrants();
    KvSetMouseMode(0, 1);
    KvSetVisible(0, false);
    KvOnLMousePress(win, 100, 100);
    KvOnMouseMoving(win, 60, 50);
    // Had the hidden camera taken the press and the move, right would be 100. The same two events
    // work once it is visible again.
    EXPECT_EQ(KvGetRect(0).right, 0);
    EXPECT_EQ(KvOnLMousePress(0, 100, 100), 0);
    KvSetVisible(0, true);
    KvOnLMousePress(win, 100, 100);
    KvOnMouseMoving(win, 60, 50);
    EXPECT_EQ(KvGetRect(0).left, 60);
}

TEST_F(PreviewTest, PanningMovesThePicture) {
    const KvWindow win = openQuadrants();
    // No mouse mode is set, so a drag pans. The two moves of 10 add up to 20, and the rectangle
    // keeps its width of 320 while running past the window's right edge.
    KvOnLMousePress(win, 100, 100);
    KvOnMouseMoving(win, 110, 100);
    KvOnMouseMoving(win, 120, 100);
    KvOnLMouseRelease(win, 120, 100);
    EXPECT_STREQ(KvGetVideoRect(0), "20.0.340.240");
    EXPECT_TRUE(shows(win, 10, 100, kBackground, 0));
}

TEST_F(PreviewTest, WheelZoomsAboutTheCurrentRate) {
    const KvWindow win = openQuadrants();
    ASSERT_TRUE(waitUntil([] { return !reports().empty(); }));
    KvOnWheel(win, 120);
    EXPECT_FLOAT_EQ(reports().back(), 1.2f);
    KvOnWheel(win, -120);
    EXPECT_FLOAT_EQ(reports().back(), 1.0f);
    KvZoom(0, 20.0f);
    const std::size_t before = reports().size();
    // Already at the maximum, so the rate cannot change and nothing is reported.
    KvOnWheel(win, 120);
    EXPECT_EQ(reports().size(), before);
}

TEST_F(PreviewTest, DraggedScanFrameIsWrittenBack) {
    const KvWindow win = openQuadrants();
    ASSERT_TRUE(KvAddCustomScanSize(0, "Half", 0.25f, 0.25f, 0.75f, 0.75f));
    // The area just added is the last one in the list.
    ASSERT_TRUE(KvSetScanSize(0, KvGetScanSizeCount(0) - 1));
    KvSetMouseMode(0, 2);
    // The frame is worked out by a render, so it has to be waited for: 0.25 x 320 = 80, and 0.25 x
    // 240 = 60 for the top.
    ASSERT_TRUE(waitUntil([] { return KvGetRect(0).left == 80; }));
    KvRect r = KvGetRect(0);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(r.bottom, 180);

    // The middle of the frame, away from its edges, so the drag moves it whole instead of resizing
    // it.
    KvOnLMousePress(win, 160, 120);
    EXPECT_EQ(offscreenCursor(win), CursorShape::SizeAll);
    // 32 of 320 pixels is 0.1 of the width, so the area's 0.25 .. 0.75 becomes 0.35 .. 0.85 and
    // its height stays.
    KvOnMouseMoving(win, 192, 120);
    KvOnLMouseRelease(win, 192, 120);
    // Every render recomputes the frame from the area: it stays where it was dropped.
    EXPECT_TRUE(waitUntil([] { return KvGetRect(0).left == 112 && KvGetRect(0).right == 272; }));
    // The settings file is read only after shutting down, by when the moved area must have been
    // written.
    KvUninit();
    EXPECT_NE(readFile(confIni()).find("Half,0.350,0.250,0.850,0.750;"), std::string::npos)
        << readFile(confIni());
}

// The callback runs outside the view's lock: it may ask the library about the camera.
std::atomic<float> rateSeenInside{0.0f};
void askBack(float) {
    rateSeenInside = KvGetZoomRate(0);
}

TEST_F(PreviewTest, ZoomCallbackMayCallBackIntoTheLibrary) {
    openQuadrants();
    KvSetZoomCB(0, reinterpret_cast<void*>(&askBack));
    KvZoom(0, 2.0f);
    // The callback already sees the new rate, so it is stored before the callback runs.
    EXPECT_EQ(rateSeenInside.load(), 2.0f);
    KvResetVideo(0);  // reported by the render
    EXPECT_EQ(rateSeenInside.load(), 1.0f);
}

// Mixes zooming, turning, selecting and flipping with arriving frames, to bring out deadlocks and
// races between the host's thread and the drawing. The values vary with i so that successive
// rounds differ.
TEST_F(PreviewTest, HostCallsWhileFramesArrive) {
    declareQuadrantsCamera(120);
    const KvWindow win = window();
    ASSERT_EQ(KvOpenCamera(0, win), 0) << KvGetLastError();
    ASSERT_NE(waitForFrame(0), nullptr);
    KvSetMouseMode(0, 1);
    for (int i = 0; i < 200; ++i) {
        KvZoomIn(0);
        KvRotateRight(0);
        KvOnLMousePress(win, 100 + i % 50, 100);
        KvOnMouseMoving(win, 150 + i % 70, 160);
        KvOnLMouseRelease(win, 150, 160);
        KvOnWheel(win, i % 2 == 0 ? 120 : -120);
        KvSetHFlip(0, i % 3 == 0);
        KvGetVideoRect(0);
        KvZoomOut(0);
        // Happens four times, at i = 0, 50, 100 and 150.
        if (i % 50 == 0) KvSetResolution(0, 0);
    }
    // Whatever the loop left behind, resetting turn and zoom must bring back the fitted picture,
    // already in force when the next call asks for it.
    KvSetRotate(0, 0);
    KvResetVideo(0);
    EXPECT_STREQ(KvGetVideoRect(0), "0.0.320.240");
    KvCloseCamera(0);
}

TEST_F(PreviewTest, RealXWindowShowsThePicture) {
    auto x = X11TestWindow::create({400, 200});
    if (!x) GTEST_SKIP() << "no X display";
    declareQuadrantsCamera();
    KvSetShowZoomRate(0, false);
    ASSERT_EQ(KvOpenCamera(0, x->id()), 0) << KvGetLastError();
    const auto at = [&](int px, int py) {
        const auto pixels = x->readBgr();
        return pixels.empty() ? Bgr{-1, -1, -1} : pixelAt(pixels.data(), 400, px, py);
    };
    EXPECT_TRUE(waitUntil([&] { return near(at(100, 50), kRed, 40); }));
    EXPECT_TRUE(near(at(300, 150), kWhite, 40));
    EXPECT_TRUE(near(at(30, 100), kBackground, 0));
    KvRotateRight(0);
    // Upright, the picture is 150 x 200 at 125 .. 275, so column 140 lies just inside its left
    // edge, where the blue corner has come up.
    EXPECT_TRUE(waitUntil([&] { return near(at(140, 20), kBlue, 40); }));
    KvCloseCamera(0);
}

}  // namespace
}  // namespace kv::test
