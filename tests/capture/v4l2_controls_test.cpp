// DirectShow's numbering and units against V4L2's.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "capture/v4l2_controls.h"

namespace kv {
namespace {

// Checks the conversion between V4L2 exposure times, in units of 100 microseconds, and
// DirectShow's, in powers of two of a second, then the table that maps control numbers. Single
// values are rounded to a power, while range ends are rounded inwards so that they remain
// settable. The last test opens a node that does not exist.
struct ExposureCase {
    const char* name;
    int hundredMicroseconds;
    int log2Seconds;
};

class ExposureTest : public testing::TestWithParam<ExposureCase> {};

// The way back is compared as a power, not as units, because many durations share one power. 156
// units give -6, and 2^-6 s is 156.25 units, which must give -6 again.
TEST_P(ExposureTest, ConvertsBothWays) {
    EXPECT_EQ(exposureToLog2Seconds(GetParam().hundredMicroseconds), GetParam().log2Seconds);
    const int back = exposureToHundredMicroseconds(GetParam().log2Seconds);
    EXPECT_EQ(exposureToLog2Seconds(back), GetParam().log2Seconds);
}

INSTANTIATE_TEST_SUITE_P(Values, ExposureTest,
                         testing::Values(ExposureCase{"one_64th_second", 156, -6},
                                         ExposureCase{"half_second", 5000, -1},
                                         ExposureCase{"one_second", 10000, 0},
                                         ExposureCase{"shortest_unit", 1, -13},
                                         ExposureCase{"zero_counts_as_one_unit", 0, -13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExposureRange, UvcRangeBecomesMinus13ToMinus1) {
    EXPECT_EQ(exposureRangeMinimum(1), -13);
    EXPECT_EQ(exposureRangeMaximum(5000), -1);
    // The range stays inside what the camera accepts.
    EXPECT_EQ(exposureRangeMinimum(3), -11);  // 2^-12 s is 2.44 units, below 3
    EXPECT_EQ(exposureRangeMaximum(3000), -2);
    EXPECT_GE(exposureToHundredMicroseconds(exposureRangeMinimum(3)), 3);
    EXPECT_LE(exposureToHundredMicroseconds(exposureRangeMaximum(3000)), 3000);
}

// A zero in the last column means the control has no automatic counterpart.
TEST(V4l2ControlMapping, AmplifierAndCameraControlNumbers) {
    struct Row {
        ControlId id;
        std::uint32_t v4l2;
        std::uint32_t automatic;
    };
    using enum ControlGroup;
    const Row rows[] = {
        {{VideoProcAmp, 0}, V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS},
        {{VideoProcAmp, 1}, V4L2_CID_CONTRAST, 0},
        {{VideoProcAmp, 2}, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
        {{VideoProcAmp, 3}, V4L2_CID_SATURATION, 0},
        {{VideoProcAmp, 4}, V4L2_CID_SHARPNESS, 0},
        {{VideoProcAmp, 5}, V4L2_CID_GAMMA, 0},
        {{VideoProcAmp, 6}, V4L2_CID_COLOR_KILLER, 0},
        {{VideoProcAmp, 7}, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
        {{VideoProcAmp, 8}, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
        {{VideoProcAmp, 9}, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
        {{CameraControl, 4}, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
    };
    for (const Row& row : rows) {
        const auto mapping = v4l2ControlMapping(row.id);
        // Must be an ASSERT, since the next lines dereference the mapping.
        ASSERT_TRUE(mapping) << row.id.property;
        EXPECT_EQ(mapping->id, row.v4l2) << row.id.property;
        EXPECT_EQ(mapping->autoId, row.automatic) << row.id.property;
    }
    // DirectShow's property 6 enables colour while V4L2's colour killer removes it, so the value
    // has to be flipped.
    EXPECT_TRUE(v4l2ControlMapping({VideoProcAmp, 6})->inverted);
    EXPECT_TRUE(v4l2ControlMapping({CameraControl, 4})->exposure);
    EXPECT_FALSE(v4l2ControlMapping({VideoProcAmp, 10}));
    EXPECT_FALSE(v4l2ControlMapping({CameraControl, 0}));
}

TEST(V4l2Controls, MissingNodeOffersNothing) {
    V4l2Controls controls("/dev/kvcore-no-such-video-node");
    EXPECT_FALSE(controls.offersPropertyPages());
    EXPECT_FALSE(controls.read(kBrightnessControl));
    // Nothing to compare: the write just has to return although there is no device.
    controls.write(kBrightnessControl, kControlFlagManual, 1);
}

}  // namespace
}  // namespace kv
