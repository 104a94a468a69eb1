// The capture engine from the inside: interpolation models, windowEngines and the welcome
// timers, the still branch, a camera unplugged while streaming, and open/close under load.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "capture/capture_engine.h"
#include "capture/interpolation_models.h"
#include "capture/window_engines.h"
#include "capture_fixture.h"
#include "interface/library.h"

namespace kv::test {
namespace {

// The engine exists from registration on, so tests may use it before opening; the index must be
// that of a declared camera, as nothing is checked here.
CCaptureEngine& engine(int index) {
    return *library().registry().camera(index)->engine;
}

using EngineTest = CaptureTest;

// One key of the configuration's model section, the size listed first for the camera, and whether
// interpolatedTop() still holds after a close and a second opening.
struct ModelCase {
    const char* name;
    const char* confKey;
    const char* largest;
    bool topAfterReopening;
};

class InterpolationModelTest : public CaptureTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(InterpolationModelTest, StreamsTheSecondSizeOfAConfiguredModel) {
    std::filesystem::create_directories(config_);
    // The value pairs the vendor and product of the camera declared below, and the file is in
    // place before declareCameras runs KvInit.
    dir_.write("config/conf.ini",
               std::string("[InterpolationModels]\n") + GetParam().confKey + "=1234,abcd\n");
    CameraDeclaration camera;  // vendor 1234, product ABCD
    camera.formats = std::string("YUY2 ") + GetParam().largest + " 320x240";
    declareCameras({camera});
    // A target of 1 x 1 matches no declared size, so the equality checked after opening can only
    // come from the opening itself.
    setInterpolationTarget({1, 1});
    const KvWindow win = window();

    ASSERT_EQ(KvOpenCamera(0, win), 0) << KvGetLastError();
    EXPECT_EQ(engine(0).resolutionIndex(), 1);
    // The stream runs at index 1, 320 x 240, while the interpolation target takes the size at
    // index 0.
    EXPECT_TRUE(engine(0).interpolatedTop());
    EXPECT_EQ(engine(0).previewView().frameSize(), (Size{320, 240}));
    const Size largest = engine(0).resolution(0);
    EXPECT_EQ(interpolationTarget(), largest);

    KvCloseCamera(0);
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    EXPECT_EQ(engine(0).resolutionIndex(), 1);
    // Only this flag may differ on the second opening: it is dropped for Model1 and Model3 and
    // kept for Model4, while index and frame size stay the same for all three.
    EXPECT_EQ(engine(0).interpolatedTop(), GetParam().topAfterReopening);
    EXPECT_EQ(engine(0).previewView().frameSize(), (Size{320, 240}));
}

INSTANTIATE_TEST_SUITE_P(Models, InterpolationModelTest,
                         testing::Values(ModelCase{"entry1", "Model1", "3648x2736", false},
                                         ModelCase{"entry3", "Model3", "3664x2774", false},
                                         ModelCase{"entry4_keeps_top", "Model4", "3664x2774",
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sizes are those of the Model1 case, but without a configuration entry, so it is the entry
// and not the size that moves a camera to index 1.
TEST_F(EngineTest, UnconfiguredCameraStreamsItsFirstSize) {
    CameraDeclaration camera;
    camera.formats = "YUY2 3648x2736 320x240";
    camera.frameRate = 1;
    declareCameras({camera});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    EXPECT_EQ(engine(0).resolutionIndex(), 0);
    EXPECT_FALSE(engine(0).interpolatedTop());
}

// Frames can come late on a busy machine, never early: the tenth frame of an opening is stamped
// nine periods after the stream started, so it cannot arrive sooner.
TEST_F(EngineTest, VirtualCameraSendsAtItsFrameRate) {
    declareQuadrantsCamera(25);
    const KvWindow win = window();
    CSampleGrabberCB& view = engine(0).previewView();
    // Counting from the value before the opening makes the ten frames belong to this stream,
    // whatever the counter held.
    const auto before = view.framesDelivered();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    ASSERT_TRUE(waitUntil([&] { return view.framesDelivered() >= before + 10; }));
    // At 25 frames a second a period is 40 ms, so nine periods less 5 ms of slack make 355 ms. The
    // clock starts before the opening, whose own duration can only add to the measured time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 40 - 5));
}

// Only indexes 0 and 1 exist. The engine's own index is read, so the test sees the correction
// itself and not just a stream of the first size.
TEST_F(EngineTest, DefaultResolutionPastTheEndIsPutBackToZero) {
    CameraDeclaration camera;
    camera.formats = "YUY2 320x240 160x120";
    declareCameras({camera});
    KvSetDefaultResolution(0, 99);
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    EXPECT_EQ(engine(0).resolutionIndex(), 0);
}

TEST_F(EngineTest, FirstFrameStopsTheWelcomeTimer) {
    declareCameras({CameraDeclaration{}});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    ASSERT_NE(waitForFrame(0), nullptr);
    // Polled, so the test does not depend on the timer having stopped by the time the frame can be
    // read.
    EXPECT_TRUE(waitUntil([] { return !welcomeTimers().isRunning(engine(0).welcomeTimer()); }));
}

TEST_F(EngineTest, SecondCameraInAWindowIsNotListedAndItsTimerServesTheFirst) {
    std::filesystem::create_directory(dir_ / "empty");
    CameraDeclaration stalled;
    // A source folder without pictures lets the camera open but never deliver a frame, so camera 0
    // cannot stop its own welcome timer.
    stalled.source = "images:" + (dir_ / "empty").string();
    declareCameras({stalled, CameraDeclaration{}});
    const KvWindow shared = window();

    ASSERT_EQ(KvOpenCamera(0, shared), 0);
    EXPECT_TRUE(windowEngines().contains(&engine(0)));
    EXPECT_TRUE(welcomeTimers().isRunning(engine(0).welcomeTimer()));
    ASSERT_EQ(KvOpenCamera(1, shared), 0);
    EXPECT_FALSE(windowEngines().contains(&engine(1)));
    // The list did not grow, so camera 1's timer took the name of camera 0's and replaced it;
    // its ticks repaint the first engine drawing there, camera 0.
    EXPECT_TRUE(engine(1).welcomeTimer() == engine(0).welcomeTimer());

    // Camera 1's first frame stops the timer of the first engine drawing there.
    ASSERT_NE(waitForFrame(1), nullptr);
    // Camera 0 has no frames, so the timer can only have been stopped by camera 1's.
    EXPECT_TRUE(waitUntil([] { return !welcomeTimers().isRunning(engine(0).welcomeTimer()); }));
}

TEST_F(EngineTest, ClosedViewKeepsItsWindowAndRepaintsTheWelcomeScreen) {
    declareQuadrantsCamera();
    const KvWindow win = window();
    const auto centre = [&] {
        const auto pixels = readOffscreen(win, 320, 240);
        // Samples (80, 60), the middle of the top-left quadrant, which is red once frames are
        // drawn.
        return pixelAt(pixels.data(), 320, 80, 60);
    };
    // The welcome screen as a view without frames draws it.
    engine(0).previewView().setWindow(win);
    engine(0).previewView().repaint();
    // Taken before the opening, as the reference for the repaint after closing.
    const Bgr welcome = centre();

    ASSERT_EQ(KvOpenCamera(0, win), 0);
    ASSERT_TRUE(waitUntil([&] { return near(centre(), kRed, 14); }));
    KvCloseCamera(0);
    // The engine lets go of the window but the view keeps it, which is what gives the later
    // repaint somewhere to draw.
    EXPECT_EQ(engine(0).window(), 0u);
    EXPECT_EQ(engine(0).previewView().window(), win);
    engine(0).previewView().repaint();
    // A tolerance of 0 demands the very same colour, so no trace of the last frame may remain.
    EXPECT_TRUE(near(centre(), welcome, 0)) << describe(centre());
}

struct StillCase {
    const char* name;
    bool pattern;
};

class StillTest : public CaptureTest, public testing::WithParamInterface<StillCase> {};

TEST_P(StillTest, StillPinDeliversAPictureOfItsSize) {
    CameraDeclaration camera;
    // Differs from the 320 x 240 that a default camera streams, so a stream frame passed off as a
    // still would fail the size check.
    camera.still = "480x360";
    camera.source =
        GetParam().pattern ? "pattern:white" : "image:" + quadrants("page.ppm", 960, 720);
    declareCameras({camera});
    std::mutex mutex;
    std::optional<Size> size;
    Bgr topLeft;
    // Size and pixel are written under one lock, so a waiter that sees the size also sees the
    // matching colour. In a 480 x 360 still, (120, 90) is the middle of the top-left quadrant.
    engine(0).stillReceiver().setStillHandler([&](const BgrFrame& picture) {
        std::lock_guard lock(mutex);
        size = picture.size;
        topLeft = pixelAt(picture.data(), picture.size.width, 120, 90);
    });

    EXPECT_FALSE(engine(0).requestStill());  // closed
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    ASSERT_NE(waitForFrame(0), nullptr);
    ASSERT_TRUE(engine(0).requestStill());
    // The lock is held only for each look, leaving the handler free to take it between polls.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return size.has_value();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(*size, (Size{480, 360}));
    EXPECT_TRUE(near(topLeft, GetParam().pattern ? kWhite : kRed, 2)) << describe(topLeft);
}

INSTANTIATE_TEST_SUITE_P(Sources, StillTest,
                         testing::Values(StillCase{"image", false}, StillCase{"pattern", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, CameraWithoutStillPinRefusesAStill) {
    declareCameras({CameraDeclaration{}});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    // The camera is open here, so the refusal comes from the missing still pin and not from a
    // closed camera.
    EXPECT_FALSE(engine(0).requestStill());
}

TEST_F(EngineTest, UnpluggedCameraEndsItsStreamAndReportsClosed) {
    CameraDeclaration camera;
    camera.controls = "Brightness 0 255 128 manual";
    declareCameras({camera});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    ASSERT_NE(waitForFrame(0), nullptr);

    // Withdraws the device without running KvInit again, so the registry keeps the camera and its
    // engine can still be asked.
    declare("");
    ASSERT_TRUE(waitUntil([] { return engine(0).state() == CameraState::StreamEnded; }));
    EXPECT_FALSE(engine(0).isOpened());
    EXPECT_EQ(engine(0).controls(), nullptr);

    KvCloseCamera(0);
    // An ended stream is not yet a closed one: the state moves from StreamEnded to Closed only
    // through KvCloseCamera.
    EXPECT_EQ(engine(0).state(), CameraState::Closed);
    // The index is still registered, so the answer is the code for a device not found, -2, and not
    // the -6 of an invalid index.
    EXPECT_EQ(KvOpenCamera(0, window()), -2);
}

// The callback is a plain function without arguments, so its results travel through globals. The
// text is written before the atomic counter rises, and the test reads it only after seeing the
// counter above 0.
std::atomic<int> closeFromFrameThread{0};
std::string frameThreadError;
void closeOwnCamera() {
    KvCloseCamera(0);
    frameThreadError = KvGetLastError();
    ++closeFromFrameThread;
}

TEST_F(EngineTest, ClosingFromTheFrameThreadIsRefusedWithoutDeadlock) {
    declareCameras({CameraDeclaration{}});
    closeFromFrameThread = 0;
    // Set before the opening, because the callback fires only once for each opening.
    KvSetArrivalCB(0, reinterpret_cast<void*>(&closeOwnCamera));
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    ASSERT_TRUE(waitUntil([] { return closeFromFrameThread > 0; }));
    EXPECT_NE(frameThreadError.find("frame callbacks"), std::string::npos) << frameThreadError;
    EXPECT_TRUE(engine(0).isOpened());
    KvSetArrivalCB(0, nullptr);
}

TEST_F(EngineTest, WindowDestroyedWhileFramesArriveCostsOnlyTheDrawing) {
    declareCameras({CameraDeclaration{}});
    const KvWindow win = window();
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    ASSERT_NE(waitForFrame(0), nullptr);
    KvDestroyOffscreenWindow(win);
    const auto delivered = engine(0).previewView().framesDelivered();
    // Asks for at least four more frames, so one already under way when the window went cannot
    // satisfy it.
    EXPECT_TRUE(
        waitUntil([&] { return engine(0).previewView().framesDelivered() > delivered + 3; }));
}

// Open, change resolution and close in a tight loop while frames arrive and another thread
// repaints and reads frames: no crash, no deadlock, no leak (run under the sanitizers too).
TEST_F(EngineTest, OpenCloseAndResolutionChangesInATightLoop) {
    CameraDeclaration fast;
    // YUY2 has two sizes, so resolution index 1 exists there; MJPG has one.
    fast.formats = "YUY2 64x48 32x24; MJPG 64x48";
    fast.frameRate = 120;
    CameraDeclaration second = fast;
    second.source = "image:" + quadrants("page.ppm", 64, 48);
    declareCameras({fast, second});
    const KvWindow first = window(64, 48);
    const KvWindow other = window(64, 48);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            for (int index : {0, 1}) {
                CSampleGrabberCB& view = engine(index).previewView();
                view.repaint();
                // Touching the last byte of the held snapshot lets a sanitizer notice a buffer
                // freed or shrunk while the main thread reopens the camera.
                if (const FrameSnapshot frame = view.frame())
                    (void)frame->data()[frame->bytes() - 1];
                int width = 0;
                int height = 0;
                KvGetBuffer(index, &width, &height);
            }
        }
    });
    for (int cycle = 0; cycle < 200; ++cycle) {
        const int index = cycle % 2;
        ASSERT_EQ(KvOpenCamera(index, index == 0 ? first : other), 0) << KvGetLastError();
        // Every third cycle waits for a frame; the others may change the resolution before one has
        // arrived.
        if (cycle % 3 == 0) waitForFrame(index);
        KvSetResolution(index, 1);
        // Cycles divisible by 10 are even, so camera 0 gets index 1; cycles 5, 15, 25 and so on
        // are odd, so camera 1 gets index 0.
        if (cycle % 5 == 0) KvSetColorSpace(index, cycle % 10 == 0 ? 1 : 0);
        KvSetResolution(index, 0);
        // Multiples of 4 are even, so only camera 0 is closed in the loop. Camera 1 is opened
        // again while still open, as camera 0 is in cycle 4 after cycle 2.
        if (cycle % 4 == 0) KvCloseCamera(index);
    }
    done = true;
    reader.join();
    KvCloseCamera(0);
    KvCloseCamera(1);
    EXPECT_EQ(engine(0).state(), CameraState::Closed);
    EXPECT_EQ(engine(1).state(), CameraState::Closed);
}

}  // namespace
}  // namespace kv::test
