/*
 * Feeds small INI texts to the virtual device parser and checks the camera and microphone specs
 * that come out. The text goes through parse, which fixes the folder for relative paths, and
 * parseCamera narrows the result to a single camera section. Fixed examples cover full, default
 * and mixed files, and parameterized tables cover sources, malformed lines and microphone sounds.
 * A last test feeds random values and checks only the rules that must hold for whatever spec
 * results. The tests share nothing but constants, so they can run in any order.
 */
#include "registry/virtual_devices.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/ini_file.h"

namespace kv {
namespace {

// Relative source paths resolve against this folder: image:pages/page.jpg is expected as
// /devices/pages/page.jpg.
const std::filesystem::path kFolder = "/devices";

VirtualDevices parse(const std::string& text) {
    return parseVirtualDevices(IniFile::parse(text), kFolder);
}

// Supplies the section header and friendly name, so callers pass only the key lines under test,
// each ending in a newline.
VirtualCameraSpec parseCamera(const std::string& lines) {
    const VirtualDevices devices = parse("[Camera0]\nFriendlyName=Cam\n" + lines);
    // EXPECT rather than ASSERT, because the fatal form needs a function returning void. The
    // fallback below keeps front() from being called on an empty vector.
    EXPECT_EQ(devices.cameras.size(), 1u);
    return devices.cameras.empty() ? VirtualCameraSpec{} : devices.cameras.front();
}

// Gives an empty list for an index past the end, so a missing format shows up as a failed
// comparison instead of an out-of-range read.
std::vector<Size> sizesOf(const VirtualCameraSpec& camera, std::size_t format) {
    return format < camera.formats.size() ? camera.formats[format].sizes : std::vector<Size>{};
}

TEST(VirtualDevices, ReadsEveryKeyOfACamera) {
    const VirtualCameraSpec camera = parseCamera(
        "DisplayName=@device:pnp:\\\\?\\usb#vid_1234&pid_abcd&mi_00#7&2a1b&0&0000#{x}\\global\n"
        "Formats=YUY2 640x480 1920x1080; mjpg 2592x1944\n"
        "Source=image:page.jpg\n"
        "FrameRate=15\n"
        "FrameHold=10\n"
        "Still=2592x1944\n"
        "Controls=Exposure -13 -1 -6 auto; Brightness 0 255 128 manual\n"
        "Fail=Start\n");
    EXPECT_EQ(camera.section, "Camera0");
    EXPECT_EQ(camera.friendlyName, "Cam");
    EXPECT_EQ(camera.displayName,
              "@device:pnp:\\\\?\\usb#vid_1234&pid_abcd&mi_00#7&2a1b&0&0000#{x}\\global");
    // ASSERT ends the test here if the count is wrong, because the next lines index into the
    // vector.
    ASSERT_EQ(camera.formats.size(), 2u);
    EXPECT_EQ(camera.formats[0].subtype, "YUY2");
    EXPECT_EQ(camera.formats[0].sizes, (std::vector<Size>{{640, 480}, {1920, 1080}}));
    // The text says mjpg: subtypes match without regard to case and are stored in upper case.
    EXPECT_EQ(camera.formats[1].subtype, "MJPG");
    EXPECT_EQ(camera.formats[1].sizes, (std::vector<Size>{{2592, 1944}}));
    EXPECT_EQ(camera.source.kind, VirtualSourceKind::Image);
    EXPECT_EQ(camera.source.path, kFolder / "page.jpg");
    EXPECT_EQ(camera.frameRate, 15);
    EXPECT_EQ(camera.frameHold, 10);
    EXPECT_EQ(camera.still, (Size{2592, 1944}));
    ASSERT_EQ(camera.controls.size(), 2u);
    EXPECT_EQ(camera.controls[0].name, "Exposure");
    EXPECT_EQ(camera.controls[0].minimum, -13);
    EXPECT_EQ(camera.controls[0].maximum, -1);
    EXPECT_EQ(camera.controls[0].defaultValue, -6);
    EXPECT_EQ(camera.controls[0].mode, ControlMode::Auto);
    EXPECT_EQ(camera.controls[1].mode, ControlMode::Manual);
    EXPECT_EQ(camera.failAt, VirtualFailure::Start);
}

TEST(VirtualDevices, DefaultsWhenOnlyTheSectionExists) {
    // The spec is copied out by value, because at(0) refers into a temporary that dies at the end
    // of this statement. With no camera at all, at(0) throws and the test fails.
    const VirtualCameraSpec camera = parse("[Camera0]\n").cameras.at(0);
    // A missing friendly name stays distinguishable from an empty one, while a missing display
    // name is simply an empty string.
    EXPECT_EQ(camera.friendlyName, std::nullopt);
    EXPECT_EQ(camera.displayName, "");
    ASSERT_EQ(camera.formats.size(), 1u);
    EXPECT_EQ(camera.formats[0].subtype, "YUY2");
    EXPECT_EQ(camera.formats[0].sizes, (std::vector<Size>{{640, 480}}));
    EXPECT_EQ(camera.source.kind, VirtualSourceKind::Pattern);
    EXPECT_EQ(camera.frameRate, 30);
    EXPECT_EQ(camera.frameHold, 1);
    EXPECT_EQ(camera.still, std::nullopt);
    EXPECT_TRUE(camera.controls.empty());
    EXPECT_EQ(camera.failAt, VirtualFailure::None);
}

// Section names are sorted by their prefix without regard to case, whatever suffix follows.
// Settings matches neither kind and adds no device, even though it holds a camera key.
TEST(VirtualDevices, SortsSectionsIntoKindsInFileOrder) {
    const VirtualDevices devices = parse(
        "[Microphone0]\nSource=silence\n"
        "[camera7]\n"
        "[Settings]\nFormats=YUY2 1x1\n"
        "[CameraB]\n"
        "[MICROPHONE_usb]\n"
        "[Camera7]\nFrameRate=5\n");  // a second [camera7]: the first one counts
    ASSERT_EQ(devices.cameras.size(), 2u);
    EXPECT_EQ(devices.cameras[0].section, "camera7");
    // The default of 30, not 5, shows that the repeated section is not merged into the first one
    // either.
    EXPECT_EQ(devices.cameras[0].frameRate, 30);
    EXPECT_EQ(devices.cameras[1].section, "CameraB");
    ASSERT_EQ(devices.microphones.size(), 2u);
    EXPECT_EQ(devices.microphones[0].section, "Microphone0");
    EXPECT_EQ(devices.microphones[1].section, "MICROPHONE_usb");
}

struct SourceCase {
    // Becomes the suffix of the test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* value;
    VirtualSourceKind kind;
    // Compared only when the kind is Pattern; rows of the other kinds leave it empty and fill in
    // the path instead.
    std::string pattern;
    std::filesystem::path path;
};

class VirtualSourceParse : public testing::TestWithParam<SourceCase> {};

TEST_P(VirtualSourceParse, ResolvesSource) {
    const SourceCase& c = GetParam();
    const VirtualSource source = parseCamera(std::string("Source=") + c.value + "\n").source;
    EXPECT_EQ(source.kind, c.kind);
    if (c.kind == VirtualSourceKind::Pattern) {
        EXPECT_EQ(source.pattern, c.pattern);
    } else {
        EXPECT_EQ(source.path, c.path);
    }
}

// Any value that cannot be used becomes the smpte pattern. Extra text after a pattern name spoils
// the whole value, so "ball ! fakesink" gives smpte and not ball. Paths are normalized: ../scans/
// against /devices becomes /scans/, with its trailing slash kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualSourceParse,
    testing::Values(
        SourceCase{"pattern", "pattern:ball", VirtualSourceKind::Pattern, "ball", {}},
        SourceCase{"pattern_case_folded", "Pattern:Snow", VirtualSourceKind::Pattern, "snow", {}},
        SourceCase{"pattern_with_pipeline_text",
                   "pattern:ball ! fakesink",
                   VirtualSourceKind::Pattern,
                   "smpte",
                   {}},
        SourceCase{"pattern_empty", "pattern:", VirtualSourceKind::Pattern, "smpte", {}},
        SourceCase{"unknown_kind", "video:clip.avi", VirtualSourceKind::Pattern, "smpte", {}},
        SourceCase{"no_colon", "page.jpg", VirtualSourceKind::Pattern, "smpte", {}},
        SourceCase{"image_relative",
                   "image:pages/page.jpg",
                   VirtualSourceKind::Image,
                   {},
                   "/devices/pages/page.jpg"},
        SourceCase{
            "image_absolute", "image:/srv/a.png", VirtualSourceKind::Image, {}, "/srv/a.png"},
        SourceCase{
            "images_parent_folder", "images:../scans/", VirtualSourceKind::Images, {}, "/scans/"},
        SourceCase{"image_without_file", "image:", VirtualSourceKind::Pattern, "smpte", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One malformed line each: the line (or the bad part of it) is dropped, never the camera.
struct MalformedCase {
    const char* name;
    const char* line;
    // Receives the parsed camera. An ASSERT inside it returns from this function only, which is
    // enough because the test does nothing afterwards.
    std::function<void(const VirtualCameraSpec&)> check;
};

class MalformedLine : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, KeepsTheRest) {
    const MalformedCase& c = GetParam();
    c.check(parseCamera(std::string(c.line) + "\n"));
}

// The one good size that the rows with a bad size carry along; finding exactly this list proves
// that the bad one went and the good one stayed.
const std::vector<Size> kVga = {{640, 480}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedLine,
    testing::Values(
        MalformedCase{"size_without_x", "Formats=YUY2 640480 640x480",
                      [](const auto& c) { EXPECT_EQ(sizesOf(c, 0), kVga); }},
        MalformedCase{"size_negative", "Formats=YUY2 -640x480 640x480",
                      [](const auto& c) { EXPECT_EQ(sizesOf(c, 0), kVga); }},
        MalformedCase{"size_overflowing_int", "Formats=YUY2 99999999999x480 640x480",
                      [](const auto& c) { EXPECT_EQ(sizesOf(c, 0), kVga); }},
        MalformedCase{"size_half_missing", "Formats=YUY2 640x 640x480",
                      [](const auto& c) { EXPECT_EQ(sizesOf(c, 0), kVga); }},
        MalformedCase{"unknown_subtype_group_dropped", "Formats=WXYZ 800x600; MJPG 640x480",
                      [](const auto& c) {
                          // The 800x600 goes with its unknown subtype; it is not handed on to the
                          // next group.
                          ASSERT_EQ(c.formats.size(), 1u);
                          EXPECT_EQ(c.formats[0].subtype, "MJPG");
                      }},
        MalformedCase{"empty_groups", "Formats=;; NV12 640x480 ;",
                      [](const auto& c) {
                          ASSERT_EQ(c.formats.size(), 1u);
                          EXPECT_EQ(c.formats[0].subtype, "NV12");
                      }},
        MalformedCase{"group_without_valid_size_dropped", "Formats=MJPG big; UYVY 640x480",
                      [](const auto& c) {
                          // "big" is no size, which leaves the MJPG group with nothing, so the
                          // group goes too and is not filled up with a default size.
                          ASSERT_EQ(c.formats.size(), 1u);
                          EXPECT_EQ(c.formats[0].subtype, "UYVY");
                      }},
        MalformedCase{"frame_rate_text", "FrameRate=fast",
                      [](const auto& c) { EXPECT_EQ(c.frameRate, 30); }},
        MalformedCase{"frame_rate_with_unit", "FrameRate=15fps",
                      [](const auto& c) { EXPECT_EQ(c.frameRate, 30); }},
        MalformedCase{"frame_rate_zero", "FrameRate=0",
                      [](const auto& c) { EXPECT_EQ(c.frameRate, 30); }},
        MalformedCase{"frame_hold_negative", "FrameHold=-4",
                      [](const auto& c) { EXPECT_EQ(c.frameHold, 1); }},
        MalformedCase{"still_half_size", "Still=2592x",
                      [](const auto& c) { EXPECT_EQ(c.still, std::nullopt); }},
        MalformedCase{"control_missing_number", "Controls=Exposure -13 -1 auto; Zoom 1 5 1",
                      [](const auto& c) {
                          // Exposure has two numbers where three are needed and is dropped whole.
                          // Zoom names no mode and is still accepted, so the mode is optional.
                          ASSERT_EQ(c.controls.size(), 1u);
                          EXPECT_EQ(c.controls[0].name, "Zoom");
                      }},
        MalformedCase{"control_minimum_above_maximum", "Controls=Gain 10 0 5 manual",
                      [](const auto& c) { EXPECT_TRUE(c.controls.empty()); }},
        MalformedCase{"control_default_outside_range", "Controls=Gain 0 10 50 manual",
                      [](const auto& c) {
                          // A default outside a valid range is clamped, here 50 to the maximum of
                          // 10, whereas a reversed range drops the control.
                          ASSERT_EQ(c.controls.size(), 1u);
                          EXPECT_EQ(c.controls[0].defaultValue, 10);
                      }},
        MalformedCase{"control_unknown_mode", "Controls=Gain 0 10 5 sometimes",
                      [](const auto& c) { EXPECT_TRUE(c.controls.empty()); }},
        MalformedCase{"control_named_twice", "Controls=Gain 0 10 5; gain 0 99 9",
                      [](const auto& c) {
                          // Names are compared without regard to case and the first entry wins, so
                          // the maximum is 10 and not 99.
                          ASSERT_EQ(c.controls.size(), 1u);
                          EXPECT_EQ(c.controls[0].maximum, 10);
                      }},
        MalformedCase{"fail_unknown_step", "Fail=later",
                      [](const auto& c) { EXPECT_EQ(c.failAt, VirtualFailure::None); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct MicrophoneCase {
    const char* name;
    // The whole body of the section, newline included, so an empty string tests a section without
    // any Source key.
    const char* lines;
    VirtualSound sound;
    double frequencyHz;
};

class MicrophoneSource : public testing::TestWithParam<MicrophoneCase> {};

TEST_P(MicrophoneSource, ReadsSound) {
    const MicrophoneCase& c = GetParam();
    const VirtualDevices devices = parse(std::string("[Microphone0]\n") + c.lines);
    ASSERT_EQ(devices.microphones.size(), 1u);
    EXPECT_EQ(devices.microphones[0].sound, c.sound);
    // The pitch has no meaning for silence, so the 0 in those rows is never compared.
    if (c.sound == VirtualSound::Sine) {
        EXPECT_DOUBLE_EQ(devices.microphones[0].frequencyHz, c.frequencyHz);
    }
}

// A sine with a missing, negative or non-numeric pitch stays a sine at 440 Hz; an unknown or
// missing source becomes silence.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicrophoneSource,
    testing::Values(
        MicrophoneCase{"sine", "Source=sine 1000\n", VirtualSound::Sine, 1000.0},
        MicrophoneCase{"sine_fraction", "Source=Sine 261.6\n", VirtualSound::Sine, 261.6},
        MicrophoneCase{"sine_without_pitch", "Source=sine\n", VirtualSound::Sine, 440.0},
        MicrophoneCase{"sine_negative", "Source=sine -5\n", VirtualSound::Sine, 440.0},
        MicrophoneCase{"sine_text", "Source=sine high\n", VirtualSound::Sine, 440.0},
        MicrophoneCase{"silence", "Source=silence\n", VirtualSound::Silence, 0},
        MicrophoneCase{"unknown", "Source=noise\n", VirtualSound::Silence, 0},
        MicrophoneCase{"missing", "", VirtualSound::Silence, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the values, what comes out is something a pipeline can be built from.
TEST(VirtualDevices, RandomValuesKeepInvariants) {
    // The fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    // Digits, separators and the letters of some subtypes, so that part of the random values comes
    // close to valid syntax.
    const std::string alphabet = "0123456789xX -;:.abcMJPGYUY2\t";
    const char* keys[] = {"Formats", "FrameRate", "FrameHold", "Still", "Controls", "Source"};
    for (int round = 0; round < 500; ++round) {
        std::string text = "[Camera0]\n";
        for (const char* key : keys) {
            std::string value;
            // Both bounds are inclusive, so empty values occur as well.
            const int length = std::uniform_int_distribution(0, 40)(random);
            for (int i = 0; i < length; ++i)
                value += alphabet[std::uniform_int_distribution<std::size_t>(
                    0, alphabet.size() - 1)(random)];
            text += std::string(key) + "=" + value + "\n";
        }
        const VirtualCameraSpec camera = parse(text).cameras.at(0);
        // Streaming the text prints the exact input that broke the rule.
        ASSERT_FALSE(camera.formats.empty()) << text;
        for (const VirtualFormat& format : camera.formats) {
            ASSERT_FALSE(format.sizes.empty()) << text;
            for (const Size& size : format.sizes) ASSERT_GT(size.width * size.height, 0) << text;
        }
        ASSERT_GE(camera.frameRate, 1) << text;
        ASSERT_GE(camera.frameHold, 1) << text;
        for (const VirtualControl& control : camera.controls) {
            // Together with the next check this demands minimum <= default <= maximum, even when
            // the default had to be clamped.
            ASSERT_LE(control.minimum, control.defaultValue) << text;
            ASSERT_LE(control.defaultValue, control.maximum) << text;
        }
        if (camera.source.kind != VirtualSourceKind::Pattern) {
            ASSERT_TRUE(camera.source.path.is_absolute()) << text;
        }
    }
}

}  // namespace
}  // namespace kv
