/*
 * Checks how cameras and microphones are listed and how their display names are built. The
 * enumerator from makeDeviceEnumerator lists the sections of the ini file that KVCORE_DEVICES
 * names, reading it again on each request, and the last test lists the machine's own devices. A
 * kind without devices is answered with nullopt, not with an empty list. The tests in between call
 * the helpers directly: the builders of device path names, in which the USB ids sit at fixed
 * positions, and arrangeCameras, which merges what two providers report.
 */
#include "registry/device_enumerator.h"

#include <gtest/gtest.h>

#include "registry/gst_device_enumerator.h"
#include "registry/usb_display_name.h"
#include "registry/virtual_devices.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Keeps the directory, the file's path and the variable alive for the whole test, since the
// enumerator goes back to the file on later calls. Members are destroyed in reverse order, so env_
// goes before the directory.
class VirtualEnumeration : public testing::Test {
  protected:
    // The file is written and the variable set before the enumerator is made, so both are in place
    // whenever it looks at them.
    std::unique_ptr<DeviceEnumerator> enumeratorFor(const std::string& text) {
        file_ = dir_.write("devices.ini", text);
        env_ = std::make_unique<ScopedEnv>("KVCORE_DEVICES", file_.string());
        return makeDeviceEnumerator();
    }

    TempDir dir_;
    std::filesystem::path file_;
    std::unique_ptr<ScopedEnv> env_;
};

TEST_F(VirtualEnumeration, ListsCamerasInFileOrder) {
    auto devices = enumeratorFor(
        "[Camera1]\nFriendlyName=Second\nDisplayName=b\nSource=image:pages/one.jpg\n"
        "[Microphone0]\nFriendlyName=Mic\nSource=sine 440\n"
        "[Camera0]\nDisplayName=hidden\n"
        "[Camera2]\nFriendlyName=Third\n");
    const auto video = devices->videoDevices();
    ASSERT_TRUE(video);
    ASSERT_EQ(video->size(), 3u);
    // The order is that of the sections in the file, not of their numbers: Camera1 comes before
    // Camera0, and the microphone between them takes no place in the list.
    EXPECT_EQ((*video)[0].friendlyName, "Second");
    EXPECT_EQ((*video)[0].displayName, "b");
    ASSERT_TRUE((*video)[0].virtualCamera);
    // A relative image path is resolved against the directory of the ini file, not against the
    // working directory.
    EXPECT_EQ((*video)[0].virtualCamera->source.path, dir_.path() / "pages/one.jpg");
    // A section without FriendlyName is still listed; the missing name shows as nullopt.
    EXPECT_EQ((*video)[1].friendlyName, std::nullopt);
    EXPECT_EQ((*video)[1].displayName, "hidden");
    EXPECT_EQ((*video)[2].virtualCamera->section, "Camera2");

    const auto audio = devices->audioDevices();
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->size(), 1u);
    EXPECT_EQ((*audio)[0].friendlyName, "Mic");
    ASSERT_TRUE((*audio)[0].virtualMicrophone);
    EXPECT_EQ((*audio)[0].virtualMicrophone->sound, VirtualSound::Sine);
}

TEST_F(VirtualEnumeration, MicrophonesOnlyMeansNoVideoDevice) {
    auto devices = enumeratorFor("[Microphone0]\nFriendlyName=Mic\n");
    EXPECT_EQ(devices->videoDevices(), std::nullopt);
    EXPECT_TRUE(devices->audioDevices());
}

TEST_F(VirtualEnumeration, CamerasOnlyMeansNoAudioDevice) {
    auto devices = enumeratorFor("[Camera0]\nFriendlyName=Cam\n");
    EXPECT_TRUE(devices->videoDevices());
    EXPECT_EQ(devices->audioDevices(), std::nullopt);
}

TEST_F(VirtualEnumeration, MissingFileMeansNoDevice) {
    // The directory exists but the file does not. That counts as having no devices and is not an
    // error.
    ScopedEnv env("KVCORE_DEVICES", (dir_.path() / "absent.ini").string());
    auto devices = makeDeviceEnumerator();
    EXPECT_EQ(devices->videoDevices(), std::nullopt);
    EXPECT_EQ(devices->audioDevices(), std::nullopt);
}

TEST_F(VirtualEnumeration, RereadsTheFileEveryTime) {
    auto devices = enumeratorFor("[Camera0]\nFriendlyName=Cam\n");
    ASSERT_EQ(devices->videoDevices()->size(), 1u);
    // The same enumerator object is asked again after the edit and after the removal, so a list
    // cached at its creation or first use would fail here.
    dir_.write("devices.ini", "[Camera0]\nFriendlyName=Cam\n[Camera1]\nFriendlyName=New\n");
    const auto video = devices->videoDevices();
    ASSERT_EQ(video->size(), 2u);
    EXPECT_EQ((*video)[1].friendlyName, "New");
    std::filesystem::remove(file_);
    EXPECT_EQ(devices->videoDevices(), std::nullopt);
}

// Hosts read the ids at fixed character positions.
std::string vendorText(const std::string& name) {
    return name.substr(24, 4);
}
std::string productText(const std::string& name) {
    // The four vendor digits and &pid_ come next: 24 + 4 + 5 = 33.
    return name.substr(33, 4);
}

struct UsbNameCase {
    const char* name;
    UsbCameraIdentity usb;
    std::optional<std::string> expected;
};

class UsbName : public testing::TestWithParam<UsbNameCase> {};

TEST_P(UsbName, BuildsDevicePath) {
    const UsbNameCase& c = GetParam();
    const auto name = usbDisplayName(c.usb);
    EXPECT_EQ(name, c.expected);
    // Names refused with nullopt have no ids to look at.
    if (name) {
        EXPECT_EQ(vendorText(*name), "046d");
        EXPECT_EQ(productText(*name), "0825");
    }
}

// Ids must be four hex digits and are folded to lower case, otherwise there is no name. Without a
// serial, the last two fields take its place, joined as 3&1.4.2. Without an interface number the
// whole &mi_ part is left out, which does not move the ids because it follows them. In a serial,
// #, backslash and space become underscores, so that it cannot add separators to the path: SN#1\2
// 3 turns into SN_1_2_3.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbName,
    testing::Values(
        UsbNameCase{
            "with_serial",
            {"046d", "0825", "00", "A1B2C3", "1", "4"},
            R"(@device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#A1B2C3#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)"},
        UsbNameCase{
            "without_serial_uses_port",
            {"046d", "0825", "02", "", "3", "1.4.2"},
            R"(@device:pnp:\\?\usb#vid_046d&pid_0825&mi_02#3&1.4.2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)"},
        UsbNameCase{
            "upper_case_ids_folded",
            {"046D", "0825", "00", "x", "1", "1"},
            R"(@device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#x#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)"},
        UsbNameCase{
            "no_interface_number",
            {"046d", "0825", "", "x", "1", "1"},
            R"(@device:pnp:\\?\usb#vid_046d&pid_0825#x#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)"},
        UsbNameCase{
            "serial_with_separators",
            {"046d", "0825", "00", "SN#1\\2 3", "1", "1"},
            R"(@device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#SN_1_2_3#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)"},
        UsbNameCase{"vendor_not_hex", {"04zz", "0825", "00", "", "1", "1"}, std::nullopt},
        UsbNameCase{"product_too_short", {"046d", "825", "00", "", "1", "1"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeName, NonUsbDeviceGetsNodeForm) {
    EXPECT_EQ(nodeDisplayName("platform", "video0"),
              R"(@device:pnp:\\?\platform#video0#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)");
}

TEST(NodeName, LooksUpRealNodesThroughUdev) {
    EXPECT_EQ(videoNodeDisplayName("/dev/no-such-video-node"), "");
    // A character device with no USB parent: the node form, named after the node.
    const std::string name = videoNodeDisplayName("/dev/null");
    // The part between the prefix and #null# is left open; the test does not depend on what the
    // device's subsystem is called.
    EXPECT_TRUE(name.starts_with(R"(@device:pnp:\\?\)")) << name;
    EXPECT_NE(name.find("#null#"), std::string::npos) << name;
}

using Provider = ProbedCamera::Provider;

TEST(ArrangeCameras, PrefersV4l2AndOrdersByNodeNumber) {
    // Five reports become three cameras. /dev/video10 comes three times: the V4L2 duplicate is
    // merged and the PipeWire report gives way to V4L2.
    const auto cameras = arrangeCameras({
        {Provider::PipeWire, "/dev/video10", "v4l2_input.usb-b", "B"},
        {Provider::PipeWire, "", "libcamera_input.csi", "C"},
        {Provider::V4l2, "/dev/video10", "", "B"},
        {Provider::PipeWire, "/dev/video2", "v4l2_input.usb-a", "A"},
        {Provider::V4l2, "/dev/video10", "", "B"},
    });
    ASSERT_EQ(cameras.size(), 3u);
    // Nodes are ordered by number, 2 before 10, where comparing the texts would put video10 first.
    // The camera without a node comes last.
    EXPECT_EQ(cameras[0].node, "/dev/video2");
    EXPECT_EQ(cameras[0].provider, Provider::PipeWire);  // V4L2 did not report it
    EXPECT_EQ(cameras[1].node, "/dev/video10");
    EXPECT_EQ(cameras[1].provider, Provider::V4l2);
    EXPECT_EQ(cameras[2].pipewireTarget, "libcamera_input.csi");
}

// No camera here: the machine's enumeration must still run and answer consistently.
TEST(RealEnumeration, AnswersNothingOrCompleteEntries) {
    ScopedEnv env("KVCORE_DEVICES", "");
    auto devices = makeDeviceEnumerator();
    // The result depends on the machine, so both answers pass, but a list that is present must
    // hold at least one entry.
    if (const auto video = devices->videoDevices()) {
        ASSERT_FALSE(video->empty());
        for (const VideoDeviceEntry& entry : *video) {
            EXPECT_TRUE(entry.displayName.starts_with(R"(@device:pnp:\\?\)"));
            EXPECT_TRUE(entry.friendlyName);
            // Comparing the two flags for inequality means that exactly one of the path and the
            // PipeWire target is filled in.
            EXPECT_NE(entry.devicePath.empty(), entry.pipewireTarget.empty());
            EXPECT_FALSE(entry.virtualCamera);
        }
    }
    if (const auto audio = devices->audioDevices()) {
        ASSERT_FALSE(audio->empty());
        for (const AudioDeviceEntry& entry : *audio) {
            EXPECT_TRUE(entry.friendlyName);
            EXPECT_FALSE(entry.devicePath.empty());
        }
    }
}

}  // namespace
}  // namespace kv
