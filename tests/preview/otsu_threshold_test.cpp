/*
 * Checks grey conversion, histograms and the choice of a black and white threshold, first on
 * pictures small enough to work out by hand, then on generated desk scenes. The early tests fix
 * the rules: grey levels truncate, the first of several equally good levels wins, and pictures
 * that cannot be split or read give 0. The last suite renders a scene, asks for the preview's
 * sampling step and compares the threshold of the sampled histogram with that of the whole
 * picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "preview/otsu_threshold.h"
#include "tools/scenegen/scene.h"

namespace kv {
namespace {

// Channels stand in BGR order, as in the pixel's bytes; expected is the weighted sum with its
// fraction cut off, not rounded.
struct GreyCase {
    std::string name;
    int blue;
    int green;
    int red;
    int expected;
};

class GreyLevelTest : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyLevelTest, TruncatesTheWeightedSum) {
    const GreyCase& c = GetParam();
    EXPECT_EQ(greyLevel(c.blue, c.green, c.red), c.expected);
    // The histogram counts the pixel in the same bin.
    const cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(c.blue, c.green, c.red));
    EXPECT_EQ(greyHistogram(pixel)[static_cast<std::size_t>(c.expected)], 1u);
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores. White guards the top end: a sum that came out a hair below 255 would truncate to
// 254.
INSTANTIATE_TEST_SUITE_P(Table, GreyLevelTest,
                         testing::Values(GreyCase{"grey_stays_itself", 100, 100, 100, 100},
                                         GreyCase{"white_is_255_not_254", 255, 255, 255, 255},
                                         GreyCase{"green_0_587_truncates_to_0", 0, 1, 0, 0},
                                         GreyCase{"red_only", 0, 0, 255, 76},     // 76.245
                                         GreyCase{"green_only", 0, 255, 0, 149},  // 149.685
                                         GreyCase{"blue_only", 255, 0, 0, 29},    // 29.07
                                         GreyCase{"blue_is_the_first_byte", 10, 0, 0, 1}),  // 1.14
                         [](const auto& info) { return info.param.name; });

// Ten columns wide, the first darkRows rows dark and the rest light; darkRows must not exceed
// rows. Setting every channel to the same value keeps the grey level equal to it in colour
// pictures too.
cv::Mat twoLevels(int dark, int light, int darkRows, int rows = 10, int type = CV_8UC1) {
    cv::Mat image(rows, 10, type, cv::Scalar::all(light));
    image.rowRange(0, darkRows).setTo(cv::Scalar::all(dark));
    return image;
}

TEST(OtsuThresholdTest, TwoSpikesGiveTheFirstLevelBetweenThem) {
    // Every t from 50 to 199 separates the spikes equally well: the first maximum wins.
    EXPECT_EQ(otsuThreshold(twoLevels(50, 200, 5)), 50);
    // Three dark rows against seven, in colour: neither the share of each level nor the grey
    // conversion moves the result.
    EXPECT_EQ(otsuThreshold(twoLevels(50, 200, 3, 10, CV_8UC3)), 50);
}

TEST(OtsuThresholdTest, EqualPixelsGiveZero) {
    // With a single level, no threshold leaves pixels on both sides, so there is nothing to
    // choose.
    EXPECT_EQ(otsuThreshold(cv::Mat(8, 8, CV_8UC1, cv::Scalar(128))), 0);
    EXPECT_EQ(otsuThreshold(cv::Mat(8, 8, CV_8UC3, cv::Scalar(7, 7, 7))), 0);
}

TEST(OtsuThresholdTest, SplitsABimodalPictureBetweenItsModes) {
    cv::Mat image(200, 200, CV_8UC1);
    // The fixed seed draws the same noise on each run. The bounds 100 and 150 each lie 40 levels,
    // more than three deviations of 12, inside the two means.
    cv::RNG rng(7);
    rng.fill(image.rowRange(0, 120), cv::RNG::NORMAL, 60, 12);
    rng.fill(image.rowRange(120, 200), cv::RNG::NORMAL, 190, 12);
    const int t = otsuThreshold(image);
    EXPECT_GT(t, 100);
    EXPECT_LT(t, 150);
}

TEST(OtsuThresholdTest, LevelsAtTheEndsAreNoCandidates) {
    // Only t = 1 .. 254 are scored: black and white spikes split at 1, the first candidate.
    EXPECT_EQ(otsuThreshold(twoLevels(0, 255, 5)), 1);
}

TEST(OtsuThresholdTest, OtherPixelFormatsGiveZero) {
    EXPECT_EQ(otsuThreshold(cv::Mat(8, 8, CV_16UC1, cv::Scalar(1000))), 0);
    // Two distinct levels, which would give 50 in one or three channels, so the 0 comes from the
    // format and not from a flat picture.
    cv::Mat bgra = twoLevels(50, 200, 5, 10, CV_8UC4);
    EXPECT_EQ(otsuThreshold(bgra), 0);
    EXPECT_EQ(otsuThreshold(cv::Mat()), 0);
}

TEST(OtsuThresholdTest, SampledHistogramCountsEveryStepthPixel) {
    const cv::Mat image = twoLevels(50, 200, 4, 8);  // 8 x 10
    // The step applies to rows and columns alike, and counts are not scaled up: 20 of the 80
    // pixels are counted.
    const GreyHistogram sampled = greyHistogram(image, 2);
    EXPECT_EQ(sampled[50], 2u * 5u);  // rows 0 and 2, columns 0, 2, 4, 6, 8
    EXPECT_EQ(sampled[200], 2u * 5u);
}

TEST(OtsuThresholdTest, PreviewSamplesOnlyLargePictures) {
    EXPECT_EQ(previewHistogramStep({1280, 720}), 1);
    EXPECT_GT(previewHistogramStep({1920, 1080}), 1);
    // Pinned exactly: a larger step on such pictures would be cheaper but could miss the one-level
    // limit tested below.
    EXPECT_EQ(previewHistogramStep({3648, 2736}), 2);
}

// The preview counts a sample of large frames. On camera pictures of every kind of desk the
// sample's threshold must stay within one level of the whole picture's. The generated set
// below holds the scenes where sampling is hardest (a clean cloth weave misses by 15 levels
// at every fourth pixel).
struct SceneCase {
    std::string name;
    // The index means this scene only for that count and seed; other arguments may put a different
    // scene behind the name.
    std::size_t index;  // in sceneSet(40, 123)
    cv::Size size;
};

class SampledOtsuTest : public testing::TestWithParam<SceneCase> {};

TEST_P(SampledOtsuTest, StaysWithinOneLevelOfTheWholePicture) {
    // Built once and shared by the cases; the options are copied below, so changing the size
    // leaves the list as it was.
    static const std::vector<scenegen::SceneOptions> scenes = scenegen::sceneSet(40, 123);
    scenegen::SceneOptions options = scenes.at(GetParam().index);
    options.size = GetParam().size;
    const cv::Mat picture = scenegen::renderScene(options).image;
    const int step = previewHistogramStep(picture.size());
    // At step 1 both histograms would count the same pixels and the comparison would prove
    // nothing.
    ASSERT_GT(step, 1);
    const int whole = otsuThreshold(picture);
    const int sampled = otsuFromHistogram(greyHistogram(picture, step));
    EXPECT_LE(std::abs(whole - sampled), 1) << "whole " << whole << ", sampled " << sampled;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SampledOtsuTest,
    testing::Values(SceneCase{"noisy_pages_on_a_dark_desk_1080p", 9, {1920, 1080}},
                    SceneCase{"page_on_cloth_1080p", 16, {1920, 1080}},
                    SceneCase{"page_with_shadows_1080p", 18, {1920, 1080}},
                    SceneCase{"first_scene_1080p", 0, {1920, 1080}},
                    SceneCase{"page_on_cloth_10mp", 16, {3648, 2736}},
                    SceneCase{"noisy_pages_on_a_dark_desk_10mp", 9, {3648, 2736}},
                    SceneCase{"page_on_cloth_5mp", 16, {2592, 1944}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv
