// Camera image settings and the property page hook as a host sees them.
#include <gtest/gtest.h>

#include <atomic>

#include "capture_fixture.h"

namespace kv::test {
namespace {

// Each entry gives minimum, maximum, starting value and mode. Hue is left out so that a test can
// ask for a property the camera lacks.
constexpr const char* kControls =
    "Exposure -13 -1 -6 auto; Brightness 0 255 128 manual; Contrast 0 100 50 manual";

// The starting numbers differ from each other and lie outside every declared range, so an output
// that was never written, or two that were swapped, shows up at once.
struct Reading {
    bool automatic = false;
    int maximum = 1111;
    int minimum = 2222;
    int value = 3333;
};

// The reading is taken by value with its starting contents chosen by the caller. Passing {true}
// sets the automatic flag beforehand, so a false afterwards proves that the call wrote it.
Reading exposure(int index, Reading reading = {}) {
    KvGetExposure(index, &reading.automatic, &reading.maximum, &reading.minimum, &reading.value);
    return reading;
}

Reading brightness(int index, Reading reading = {}) {
    KvGetBrightness(index, &reading.automatic, &reading.maximum, &reading.minimum, &reading.value);
    return reading;
}

Reading videoProp(int index, int property, Reading reading = {}) {
    KvGetVideoProp(index, property, &reading.automatic, &reading.maximum, &reading.minimum,
                   &reading.value);
    return reading;
}

// The flag's starting value is passed in because a bool has no out-of-range marker; checking with
// both true and false shows that it is really left alone.
void expectUntouched(const Reading& reading, bool automatic) {
    EXPECT_EQ(reading.automatic, automatic);
    EXPECT_EQ(reading.maximum, 1111);
    EXPECT_EQ(reading.minimum, 2222);
    EXPECT_EQ(reading.value, 3333);
}

using ControlTest = CaptureTest;

TEST_F(ControlTest, RangesComeMaximumFirstAndValuesRoundTrip) {
    CameraDeclaration camera;
    camera.controls = kControls;
    declareCameras({camera});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);

    const Reading initial = exposure(0);
    EXPECT_TRUE(initial.automatic);
    EXPECT_EQ(initial.maximum, -1);
    EXPECT_EQ(initial.minimum, -13);
    EXPECT_EQ(initial.value, -6);

    KvSetExposure(0, false, -4);
    const Reading manual = exposure(0, {true});
    EXPECT_FALSE(manual.automatic);
    EXPECT_EQ(manual.value, -4);

    KvSetBrightness(0, false, 200);
    EXPECT_EQ(brightness(0).value, 200);
    // Only the mode and the range are checked after this, not the value. The range must still read
    // 0 to 255 while the camera is in automatic mode.
    KvSetBrightness(0, true, 0);  // automatic: the value is the camera's business
    const Reading automatic = brightness(0);
    EXPECT_TRUE(automatic.automatic);
    EXPECT_EQ(automatic.maximum, 255);
    EXPECT_EQ(automatic.minimum, 0);

    KvSetVideoProp(0, 1, false, 70);
    const Reading contrast = videoProp(0, 1, {true});
    EXPECT_FALSE(contrast.automatic);
    EXPECT_EQ(contrast.maximum, 100);
    EXPECT_EQ(contrast.value, 70);

    // Property 1 is the contrast declared as 0 to 100. The refused 101 must leave the earlier 70
    // in place rather than being clamped to 100.
    KvSetVideoProp(0, 1, false, 101);  // out of range: refused
    EXPECT_EQ(videoProp(0, 1).value, 70);
}

TEST_F(ControlTest, SettingsSurviveReopening) {
    CameraDeclaration camera;
    camera.controls = kControls;
    declareCameras({camera});
    const KvWindow win = window();
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    // 90 differs from the declared 128, so a reopening that went back to the declaration would be
    // noticed.
    KvSetBrightness(0, false, 90);
    KvCloseCamera(0);
    ASSERT_EQ(KvOpenCamera(0, win), 0);
    EXPECT_EQ(brightness(0).value, 90);
}

TEST_F(ControlTest, ClosedCameraMissingPropertyAndInvalidIndexLeaveOutputsAlone) {
    CameraDeclaration camera;
    camera.controls = kControls;
    declareCameras({camera});

    expectUntouched(exposure(0), false);
    expectUntouched(brightness(0, {true}), true);
    expectUntouched(videoProp(0, 3), false);
    // Must be neither applied nor remembered: once the camera is opened below, brightness still
    // reads the declared 128, not 10.
    KvSetBrightness(0, false, 10);  // closed: nothing

    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    EXPECT_EQ(brightness(0).value, 128);
    expectUntouched(videoProp(0, 2), false);   // hue is not declared
    expectUntouched(videoProp(0, 42), false);  // no such property
    expectUntouched(exposure(1), false);
    // Every output pointer may be null. There is nothing to compare, so the test passes by getting
    // through the call.
    KvGetExposure(0, nullptr, nullptr, nullptr, nullptr);
}

// Brightness adds, exposure multiplies: the frames show it.
struct Effect {
    const char* name;
    bool exposure;
    int value;
    int grey;
};

// Each case starts from a grey of 80 and the declared defaults, brightness 128 and exposure -6.
// Brightness adds its distance from the default: 178 gives 80 + 50 = 130, and 100 gives 80 - 28 =
// 52. Each exposure step is a factor of two: -5 gives 80 * 2 = 160, and -8 gives 80 / 4 = 20.
class ControlEffectTest : public CaptureTest, public testing::WithParamInterface<Effect> {};

TEST_P(ControlEffectTest, FramesChangeWithTheSetting) {
    writeFlat(dir_ / "grey.ppm", 320, 240, Bgr{80, 80, 80});
    CameraDeclaration camera;
    camera.formats = "RGB24 320x240";
    camera.source = "image:" + (dir_ / "grey.ppm").string();
    camera.controls = kControls;
    declareCameras({camera});
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    const unsigned char* frame = waitForFrame(0);
    ASSERT_NE(frame, nullptr);
    // Zero tolerance, because the default settings must not alter the picture; otherwise the
    // expected greys below would start from a wrong base.
    ASSERT_TRUE(near(hostCopyPixelAt(frame, 320, 160, 120), Bgr{80, 80, 80}, 0));

    if (GetParam().exposure)
        KvSetExposure(0, false, GetParam().value);
    else
        KvSetBrightness(0, false, GetParam().value);
    const int grey = GetParam().grey;
    // The same pointer is read again and again, since new frames overwrite the buffer in place.
    // Frames made before the setting changed may still arrive, hence polling rather than a single
    // look.
    EXPECT_TRUE(waitUntil([&] {
        return near(hostCopyPixelAt(frame, 320, 160, 120), {grey, grey, grey}, 1);
    })) << describe(hostCopyPixelAt(frame, 320, 160, 120));
}

INSTANTIATE_TEST_SUITE_P(Settings, ControlEffectTest,
                         testing::Values(Effect{"brightness_up", false, 178, 130},
                                         Effect{"brightness_down", false, 100, 52},
                                         Effect{"exposure_doubled", true, -5, 160},
                                         Effect{"exposure_quartered", true, -8, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook is a plain function that receives only the index, so its result has to travel through a
// global. -1 stands for "not called", as no camera has that index.
std::atomic<int> pageShownFor{-1};
void showPage(int index) {
    pageShownFor = index;
}

TEST_F(ControlTest, PropertyPageHookRunsForAnOpenCameraWithSettings) {
    CameraDeclaration withSettings;
    withSettings.controls = kControls;
    CameraDeclaration without;
    // Camera 0 has no controls and camera 1 has them, so the order here decides which index is
    // expected to show a page.
    declareCameras({without, withSettings});
    KvSetPropertyPageCB(&showPage);
    pageShownFor = -1;

    KvShowVideoProperty(1);  // closed
    EXPECT_EQ(pageShownFor, -1);
    ASSERT_EQ(KvOpenCamera(0, window()), 0);
    KvShowVideoProperty(0);  // no settings to show
    EXPECT_EQ(pageShownFor, -1);
    ASSERT_EQ(KvOpenCamera(1, window()), 0);
    KvShowVideoProperty(1);
    EXPECT_EQ(pageShownFor, 1);

    KvSetPropertyPageCB(nullptr);
    // Cleared again so that a call through the removed hook could not hide behind the 1 left by
    // the previous step.
    pageShownFor = -1;
    KvShowVideoProperty(1);
    EXPECT_EQ(pageShownFor, -1);
}

}  // namespace
}  // namespace kv::test
