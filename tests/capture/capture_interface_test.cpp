// Opening, formats and frames as a host sees them, with virtual cameras.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "capture_fixture.h"

namespace kv::test {
namespace {

// The step that the virtual camera is told to fail, and the code KvOpenCamera must answer for it.
struct OpenFailure {
    const char* name;
    const char* fail;
    int result;
};

class OpenFailureTest : public CaptureTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, EachStepReportsItsCodeAndLeavesNothingBehind) {
    CameraDeclaration camera;
    camera.name = "Failing Cam";
    camera.fail = GetParam().fail;
    declareCameras({camera});
    const KvWindow win = window();

    EXPECT_EQ(KvOpenCamera(0, win), GetParam().result);
    // The error text must carry the camera's declared name, so a host with several cameras can
    // tell which one failed.
    EXPECT_NE(std::string(KvGetLastError()).find("Failing Cam"), std::string::npos)
        << KvGetLastError();
    // Starting from -1 shows that the zeros below were written by the call.
    int width = -1;
    int height = -1;
    EXPECT_EQ(KvGetBuffer(0, &width, &height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // The next opening starts afresh.
    camera.fail.clear();
    // Only the declaration is replaced and KvInit is not run again, so this opens the same
    // registered camera that has just failed.
    declare(cameraDeclaration(0, camera));
    EXPECT_EQ(KvOpenCamera(0, win), 0) << KvGetLastError();
    EXPECT_NE(waitForFrame(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Steps, OpenFailureTest,
                         testing::Values(OpenFailure{"device_not_found", "open", -2},
                                         OpenFailure{"filters_not_set_up", "filters", -3},
                                         OpenFailure{"format_not_set", "format", -4},
                                         OpenFailure{"stream_not_started", "start", -5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, NoWindowAndInvalidIndexKeepTheirCodes) {
    declareCameras({CameraDeclaration{}});
    EXPECT_EQ(KvOpenCamera(0, 0), -1);
    // Index 1 is one past the only camera. The window is valid here, so the code can only be about
    // the index.
    EXPECT_EQ(KvOpenCamera(1, window()), -6);
    EXPECT_EQ(KvOpenCamera(-1, window()), -6);
}

TEST_F(CaptureTest, CameraNoLongerDeclaredIsNotFound) {
    declareCameras({CameraDeclaration{}});
    declare("");
    // The camera stays registered after its declaration is gone, hence -2 and not the -6 of an
    // index that was never registered.
    EXPECT_EQ(KvOpenCamera(0, window()), -2);
}

TEST_F(CaptureTest, ColourSpacesFollowTheListRules) {
    CameraDeclaration camera;
    camera.formats =
        "YUY2 1920x1080 640x480 1280x720 800x600 640x480; I420 640x480; MJPG 1024x768; "
        "NV12 320x240";
    declareCameras({camera});
    // The lists are filled by an opening and emptied by a close, so both counts are 0 on either
    // side of it.
    EXPECT_EQ(KvGetColorSpaceCount(0), 0);
    EXPECT_EQ(KvGetResCount(0), 0);

    ASSERT_EQ(KvOpenCamera(0, window()), 0) << KvGetLastError();
    // Four subtypes are declared but three are listed: I420 is left out.
    ASSERT_EQ(KvGetColorSpaceCount(0), 3);
    EXPECT_STREQ(KvGetColorSpaceName(0, 0), "YUY2");
    EXPECT_STREQ(KvGetColorSpaceName(0, 1), "MJPG");
    EXPECT_STREQ(KvGetColorSpaceName(0, 2), "");  // NV12 is listed without a name
    EXPECT_STREQ(KvGetColorSpaceName(0, 3), "");
    EXPECT_STREQ(KvGetColorSpaceName(0, -1), "");
    EXPECT_EQ(KvGetCurColorSpaceIndex(0), 0);
    // Five declared YUY2 sizes come down to two: 1920x1080 and 1280x720 are absent, the repeated
    // 640x480 counts once, and 800x600 comes first although it is declared after a 640x480.
    ASSERT_EQ(KvGetResCount(0), 2);
    EXPECT_EQ(KvGetResWidth(0, 0), 800);
    EXPECT_EQ(KvGetResHeight(0, 0), 600);
    EXPECT_EQ(KvGetResWidth(0, 1), 640);
    EXPECT_EQ(KvGetResHeight(0, 1), 480);
    // Index 2 is one past the end; out of range on either side answers 0.
    EXPECT_EQ(KvGetResWidth(0, 2), 0);
    EXPECT_EQ(KvGetResHeight(0, -1), 0);

    KvCloseCamera(0);
    EXPECT_EQ(KvGetColorSpaceCount(0), 0);
    EXPECT_EQ(KvGetResCount(0), 0);
}

TEST_F(CaptureTest, MjpgOnlyCameraNeedsItsColourSpaceChosenAndAReopening) {
    CameraDeclaration camera;
    camera.formats = "MJPG 640x480 320x240";
    declareCameras({camera});
    const KvWindow win = window();

    ASSERT_EQ(KvOpenCamera(0, win), 0) << KvGetLastError();
    EXPECT_EQ(KvGetColorSpaceCount(0), 1);
    EXPECT_STREQ(KvGetColorSpaceName(0, 0), "MJPG");
    // This index reads 0 both before and after MJPG is chosen, so the resolution count is what
    // tells the two states apart.
    EXPECT_EQ(KvGetCurColorSpaceIndex(0), 0);
    EXPECT_EQ(KvGetResCount(0), 0);  // the current colour space is still YUY2

    KvSetColorSpace(0, 0);
    EXPECT_EQ(KvGetResCount(0), 2);  // takes effect at once for the lists, not the stream
    // Opens again without closing first; the camera accepts that and starts a new stream.
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    EXPECT_EQ(KvGetResWidth(0, 0), 640);
    EXPECT_EQ(KvGetCurColorSpaceIndex(0), 0);

    // An invalid index falls back to YUY2, which this camera lacks.
    KvSetColorSpace(0, 5);
    EXPECT_EQ(KvGetResCount(0), 0);
}

// The width is known from the opening on, even before the first frame. A closed camera gives 0,
// and so does an invalid index, which leaves the local untouched.
int streamedWidth(int index) {
    int width = 0;
    int height = 0;
    KvGetBuffer(index, &width, &height);
    return width;
}

TEST_F(CaptureTest, SetResolutionReopensOnlyAnOpenCamera) {
    CameraDeclaration camera;
    camera.formats = "YUY2 640x480 320x240";
    declareCameras({camera});
    const KvWindow win = window();

    ASSERT_EQ(KvOpenCamera(0, win), 0);
    EXPECT_EQ(streamedWidth(0), 640);
    ASSERT_NE(waitForFrame(0), nullptr);
    EXPECT_EQ(KvSetResolution(0, 1), 0);
    EXPECT_EQ(streamedWidth(0), 320);
    EXPECT_NE(waitForFrame(0), nullptr);
    // The return value is 0 here as for a real change, so only the width shows that nothing
    // happened.
    EXPECT_EQ(KvSetResolution(0, 2), 0);  // not a size: nothing
    EXPECT_EQ(streamedWidth(0), 320);

    KvCloseCamera(0);
    // The call is ignored although it returns 0: the next opening still uses 320 x 240, the size
    // chosen while the camera was open.
    EXPECT_EQ(KvSetResolution(0, 0), 0);  // valid at the last opening, but closed
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    EXPECT_EQ(streamedWidth(0), 320);
}

struct DefaultResolutionCase {
    const char* name;
    int resIndex;
    int width;
};

class DefaultResolutionTest : public CaptureTest,
                              public testing::WithParamInterface<DefaultResolutionCase> {};

TEST_P(DefaultResolutionTest, ChoosesTheNextOpeningsSize) {
    CameraDeclaration camera;
    camera.formats = "YUY2 320x240 160x120";
    declareCameras({camera});
    // The setter answers 0 even for index 99; the fallback to the first size shows only at the
    // opening.
    EXPECT_EQ(KvSetDefaultResolution(0, GetParam().resIndex), 0);
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    EXPECT_EQ(streamedWidth(0), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultResolutionTest,
                         testing::Values(DefaultResolutionCase{"second_size", 1, 160},
                                         DefaultResolutionCase{"past_the_end_opens_the_first_size",
                                                               99, 320}),
                         [](const auto& info) { return std::string(info.param.name); });

// Atomic, because the callback may run on another thread than the test that reads the count.
std::atomic<int> arrivals{0};
void countArrival() {
    ++arrivals;
}

TEST_F(CaptureTest, ArrivalCallbackFiresOncePerOpening) {
    std::filesystem::create_directory(dir_ / "pages");
    // Two pages of different colour make a second frame recognisable, which a single still picture
    // could not.
    writeFlat(dir_ / "pages/a.ppm", 160, 120, kRed);
    writeFlat(dir_ / "pages/b.ppm", 160, 120, kBlue);
    CameraDeclaration camera;
    camera.formats = "RGB24 160x120";
    camera.source = "images:" + (dir_ / "pages").string();
    camera.frameRate = 60;
    declareCameras({camera});
    const KvWindow win = window(160, 120);
    arrivals = 0;
    KvSetArrivalCB(0, reinterpret_cast<void*>(&countArrival));

    // Seeing both colours proves that at least two frames arrived, so a count that rose by just
    // one shows the callback does not fire for each frame. The flags persist between polls, since
    // one look at the buffer sees a single page.
    const auto seenBoth = [&] {
        bool red = false;
        bool blue = false;
        return waitUntil([&] {
            int width = 0;
            int height = 0;
            const unsigned char* frame = KvGetBuffer(0, &width, &height);
            if (!frame) return false;
            const Bgr colour = hostCopyPixelAt(frame, width, 80, 60);
            red = red || near(colour, kRed, 8);
            blue = blue || near(colour, kBlue, 8);
            return red && blue;
        });
    };

    ASSERT_EQ(KvOpenCamera(0, win), 0);
    ASSERT_TRUE(seenBoth());
    EXPECT_EQ(arrivals, 1);

    KvCloseCamera(0);
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    ASSERT_TRUE(seenBoth());
    EXPECT_EQ(arrivals, 2);

    // Cleared while the camera is open; the opening below replaces that stream, and the count must
    // stay at 2.
    KvSetArrivalCB(0, nullptr);
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    ASSERT_TRUE(seenBoth());
    EXPECT_EQ(arrivals, 2);
}

TEST_F(CaptureTest, BufferAppearsWithTheFirstFrameAndKeepsItsAddress) {
    std::filesystem::create_directory(dir_ / "empty");
    CameraDeclaration stalled;
    stalled.source = "images:" + (dir_ / "empty").string();
    std::filesystem::create_directory(dir_ / "pages");
    writeFlat(dir_ / "pages/a.ppm", 320, 240, kRed);
    writeFlat(dir_ / "pages/b.ppm", 320, 240, kGreen);
    CameraDeclaration live;
    live.source = "images:" + (dir_ / "pages").string();
    live.formats = "RGB24 320x240";
    declareCameras({stalled, live});

    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    int width = 0;
    int height = 0;
    // No frame will ever come from the empty folder, yet the size is already answered: a null
    // buffer with a size means open and waiting, while a null buffer with zeros means closed.
    EXPECT_EQ(KvGetBuffer(0, &width, &height), nullptr);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    ASSERT_EQ(KvOpenCamera(1, window()), 0);
    const unsigned char* first = waitForFrame(1);
    ASSERT_NE(first, nullptr);
    const Bgr firstColour = hostCopyPixelAt(first, 320, 10, 10);
    // Reads through the pointer of the first frame and waits for its colour to change, which shows
    // that later frames are written to the same memory and not to a new buffer.
    ASSERT_TRUE(
        waitUntil([&] { return !near(hostCopyPixelAt(first, 320, 10, 10), firstColour, 8); }));
    EXPECT_EQ(KvGetBuffer(1, &width, &height), first);

    KvCloseCamera(1);
    // The height still holds 240 from the call above, so both zeros must come from the call on the
    // closed camera.
    width = -1;
    EXPECT_EQ(KvGetBuffer(1, &width, &height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(CaptureTest, InvalidIndexLeavesBufferOutputsAlone) {
    declareCameras({CameraDeclaration{}});
    // An invalid index must leave these values as they are, unlike a valid but closed camera,
    // which sets both to 0.
    int width = 7;
    int height = 9;
    EXPECT_EQ(KvGetBuffer(3, &width, &height), nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    // Null outputs are accepted for a valid index.
    EXPECT_EQ(KvGetBuffer(0, nullptr, nullptr), nullptr);
}

TEST_F(CaptureTest, GrabImageAnswersOnlyTheIndex) {
    declareCameras({CameraDeclaration{}});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    // The fill value makes any write visible: the call answers 1 for a valid index but must not
    // put a picture into the buffer.
    std::vector<unsigned char> buffer(320 * 240 * 3, 0xAB);
    EXPECT_EQ(KvGrabImage(0, buffer.data(), 320, 240), 1);
    EXPECT_EQ(KvGrabImage(1, buffer.data(), 320, 240), 0);
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xAB; }));
}

// Every subtype a camera can stream reaches the host as the same picture.
class SubtypeColourTest : public CaptureTest, public testing::WithParamInterface<const char*> {};

TEST_P(SubtypeColourTest, DeliversTheCamerasColoursBottomUp) {
    CameraDeclaration camera;
    camera.formats = std::string(GetParam()) + " 320x240";
    // The picture is twice the streamed size in both directions, so it has to be scaled down with
    // its quadrants in place.
    camera.source = "image:" + quadrants("page.ppm", 640, 480);
    declareCameras({camera});
    // The declared subtype is the list's only entry (or the camera's own format).
    ASSERT_EQ(KvOpenCamera(0, window()), 0) << KvGetLastError();
    // The list is empty until the camera has been opened, so the subtype is chosen after a first
    // opening and streamed by the second.
    KvSetColorSpace(0, 0);
    ASSERT_EQ(KvOpenCamera(0, window()), 0) << KvGetLastError();

    const unsigned char* frame = waitForFrame(0);
    ASSERT_NE(frame, nullptr);
    int width = 0;
    int height = 0;
    KvGetBuffer(0, &width, &height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    // RGB565 keeps 5 bits for red and blue, steps of about 8 levels; the other subtypes share a
    // wider margin.
    const int tolerance = std::string(GetParam()) == "RGB565" ? 8 : 14;
    // The quadrant centres lie far from the edges, where scaling and shared chroma samples mix
    // neighbouring colours.
    for (const auto& [x, y] :
         {std::pair{80, 60}, std::pair{240, 60}, std::pair{80, 180}, std::pair{240, 180}}) {
        const Bgr expected = quadrantColour(x, y, 320, 240);
        // Coordinates count from the top while the host's rows run from the bottom. Red lies above
        // blue, so a picture delivered upside down would swap them and fail.
        const Bgr actual = bottomUpPixelAt(frame, width, height, x, y);
        EXPECT_TRUE(near(actual, expected, tolerance))
            << "at " << x << "," << y << ": " << describe(actual) << " for " << describe(expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Subtypes, SubtypeColourTest,
                         testing::Values("YUY2", "MJPG", "UYVY", "NV12", "YV12", "RGB24", "RGB565"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CaptureTest, WindowShowsTheFrames) {
    declareQuadrantsCamera();
    const KvWindow win = window(320, 240);
    ASSERT_EQ(KvOpenCamera(0, win), 0);

    const auto shows = [&](int x, int y, Bgr colour) {
        const auto pixels = readOffscreen(win, 320, 240);
        // An empty read counts as not shown, so the pixel is never looked up in a missing picture.
        return !pixels.empty() && near(pixelAt(pixels.data(), 320, x, y), colour, 14);
    };
    // Only the first quadrant is waited for; later frames carry the same picture, so the other
    // three can be read directly.
    ASSERT_TRUE(waitUntil([&] { return shows(80, 60, kRed); }));
    EXPECT_TRUE(shows(240, 60, kGreen));
    EXPECT_TRUE(shows(80, 180, kBlue));
    EXPECT_TRUE(shows(240, 180, kWhite));
}

TEST_F(CaptureTest, WelcomeTimerRepaintsUntilTheFirstFrame) {
    std::filesystem::create_directory(dir_ / "empty");
    CameraDeclaration stalled;
    stalled.source = "images:" + (dir_ / "empty").string();
    declareCameras({stalled});
    const KvWindow win = window(320, 240);

    // Opening paints the welcome screen at once; its corner shows the welcome brush.
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    auto pixels = readOffscreen(win, 320, 240);
    const Bgr brush = pixelAt(pixels.data(), 320, 0, 0);
    // The grown area starts out black, so with a black brush the last check would pass without any
    // repaint.
    ASSERT_FALSE(near(brush, kBlack, 0));

    // Growing the window leaves black pixels that only a repaint covers.
    KvResizeOffscreenWindow(win, 400, 300);
    EXPECT_TRUE(waitUntil([&] {
        pixels = readOffscreen(win, 400, 300);
        // (399, 299) lies outside the old 320 x 240, so the brush colour can only get there by a
        // repaint after the resize.
        return !pixels.empty() && near(pixelAt(pixels.data(), 400, 399, 299), brush, 0);
    }));
}

}  // namespace
}  // namespace kv::test
