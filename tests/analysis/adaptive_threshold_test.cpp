/*
 * Checks adaptiveThreshold() on synthetic pages whose ink positions are known exactly. drawInk()
 * makes the true masks, photograph() turns them into a grey picture with uneven light, blur and
 * noise, and share() measures how much of a mask came out black. Further tests cover flat
 * pictures, other formats, tiny sizes and a region inside a larger picture. The random generators
 * have fixed seeds, so each run sees the same pages.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/adaptive_threshold.h"

namespace kv::analysis {
namespace {

const cv::Size kSize(1600, 900);

// Where the ink is (255) on a page: lines of random letters on the left, a bold bar, rules one
// pixel wide across the text, and faint ones (pencil) in the empty right margin.
struct Ink {
    cv::Mat all;
    cv::Mat thinRules;
    cv::Mat faintRules;
};

Ink drawInk(std::uint64_t seed) {
    Ink ink{cv::Mat::zeros(kSize, CV_8UC1), cv::Mat::zeros(kSize, CV_8UC1),
            cv::Mat::zeros(kSize, CV_8UC1)};
    cv::RNG rng(seed);
    // The baselines run from 50 to 830 in steps of 26, which is 31 lines and ends above the bar
    // that starts at 850.
    for (int y = 50; y < kSize.height - 60; y += 26) {
        std::string text;
        for (int i = 0; i < 70; ++i)
            text += i % 7 == 6 ? ' ' : static_cast<char>('a' + rng.uniform(0, 26));
        // LINE_8 draws without smoothing, so the masks hold only 0 and 255 and can be combined bit
        // by bit.
        cv::putText(ink.all, text, {30, y}, cv::FONT_HERSHEY_SIMPLEX, 0.6, 255, 2, cv::LINE_8);
    }
    cv::rectangle(ink.all, cv::Rect(30, kSize.height - 50, 500, 30), 255, cv::FILLED);
    for (int k = 0; k < 4; ++k) {
        // Each rule drops 30 pixels on its way across, so it cuts through the text at a slight
        // slope instead of running along one pixel row.
        cv::line(ink.thinRules, {40, 90 + 200 * k}, {kSize.width - 40, 120 + 200 * k}, 255, 1,
                 cv::LINE_8);
        cv::line(ink.faintRules, {1050, 140 + 200 * k}, {kSize.width - 40, 150 + 200 * k}, 255, 1,
                 cv::LINE_8);
    }
    // The rules belong to the full mask too; otherwise the test would count their black pixels as
    // errors on paper.
    ink.all |= ink.thinRules | ink.faintRules;
    return ink;
}

// Each light is a bit of its own, so that a case can combine them with |.
enum Light : unsigned { kEven = 0, kGradient = 1, kSoftShadow = 2, kHardShadow = 4, kDim = 8 };

// The page as a camera sees it: paper and ink reflectance times the light, slightly blurred by
// the lens, with sensor noise.
cv::Mat photograph(const Ink& ink, unsigned light, std::uint64_t seed) {
    cv::Mat reflectance(kSize, CV_32F, cv::Scalar(0.92));
    reflectance.setTo(0.15, ink.all & ~ink.faintRules);
    // In full light of 250, paper comes to 230, ink to 37.5 and a faint rule to 137.5. In the dim
    // shadow the light is 120 * 0.45 = 54, which leaves paper at 49.7 and a faint rule at 29.7
    // before the blur.
    reflectance.setTo(0.55, ink.faintRules);

    cv::Mat illumination(kSize, CV_32F, cv::Scalar(light & kDim ? 120.0 : 250.0));
    if (light & kGradient) {
        for (int x = 0; x < kSize.width; ++x) {
            // The factor rises from 0.4 at the left edge to almost 1 at the right. col() returns a
            // header onto the same pixels, so the scaling reaches illumination itself.
            illumination.col(x) *= 0.4 + 0.6 * x / static_cast<double>(kSize.width);
        }
    }
    if (light & (kSoftShadow | kHardShadow)) {
        cv::Mat shadow(kSize, CV_32F, cv::Scalar(1.0));
        // The shadow covers x from 800 to 1332 and y from 225 to 674, so it falls across part of
        // the faint rules as well.
        shadow(cv::Rect(kSize.width / 2, kSize.height / 4, kSize.width / 3, kSize.height / 2))
            .setTo(0.45);
        // An empty size lets OpenCV derive the kernel from sigma: 12 fades the shadow's edge out
        // widely, 1.5 keeps it sharp.
        cv::GaussianBlur(shadow, shadow, cv::Size(), light & kSoftShadow ? 12.0 : 1.5);
        illumination = illumination.mul(shadow);
    }
    cv::Mat seen = reflectance.mul(illumination);
    cv::GaussianBlur(seen, seen, cv::Size(), 0.5);
    cv::Mat noise(kSize, CV_32F);
    // Added after the lens blur, which would otherwise smooth the noise away.
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    seen += noise;
    cv::Mat grey;
    // convertTo() rounds and saturates, so noise cannot wrap a value round past 0 or 255.
    seen.convertTo(grey, CV_8U);
    return grey;
}

// The mask in of needs at least one set pixel, or the result is 0 / 0.
double share(const cv::Mat& hits, const cv::Mat& of) {
    return cv::countNonZero(hits & of) / static_cast<double>(cv::countNonZero(of));
}

struct LightCase {
    std::string name;
    unsigned light;
    // In the dim shadow a faint rule is as dark against the paper as a few noise deviations
    // only; no local threshold can tell it from noise there.
    bool faintRulesClear = true;
};

// GoogleTest finds this by argument type and prints the name when a case fails, instead of the raw
// bytes.
void PrintTo(const LightCase& c, std::ostream* os) {
    *os << c.name;
}

class AdaptiveThresholdLight : public ::testing::TestWithParam<LightCase> {};

TEST_P(AdaptiveThresholdLight, MatchesTheInk) {
    const Ink ink = drawInk(7);
    cv::Mat grey = photograph(ink, GetParam().light, 8);
    // A reallocated result would have another data pointer, so the old one is kept for comparison.
    const uchar* pixels = grey.data;
    adaptiveThreshold(grey);

    ASSERT_EQ(grey.data, pixels) << "binarised in place";
    ASSERT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero((grey != 0) & (grey != 255)), 0) << "only 0 and 255";

    const cv::Mat black = grey == 0;
    // The lens blur lightens the strokes' outermost pixels and darkens a rim around them: the
    // ink share allows for the first, the rim counts either way.
    cv::Mat nearInk;
    // An empty kernel means 3 x 3, which widens the ink by one pixel on every side; pixels in that
    // rim count neither as ink nor as paper.
    cv::dilate(ink.all, nearInk, cv::Mat());
    const cv::Mat paper = ~nearInk;
    EXPECT_GT(share(black, ink.all), 0.95) << "ink found";
    EXPECT_LT(share(black, paper), 0.002) << "paper turned black";
    EXPECT_GT(share(black, ink.thinRules), 0.97) << "one-pixel rules kept";
    if (GetParam().faintRulesClear) {
        EXPECT_GT(share(black, ink.faintRules), 0.95) << "faint one-pixel rules kept";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AdaptiveThresholdLight,
    ::testing::Values(LightCase{"even_light", kEven}, LightCase{"strong_gradient", kGradient},
                      LightCase{"soft_shadow", kSoftShadow},
                      LightCase{"hard_shadow_edge", kHardShadow},
                      LightCase{"gradient_and_shadow", kGradient | kSoftShadow},
                      LightCase{"dim_page_with_shadow", kDim | kSoftShadow, false}),
    [](const auto& info) { return info.param.name; });

// A page without ink: one grey level plus normal noise of the given deviation, where 0 means none.
struct FlatCase {
    std::string name;
    int level;
    double noise;
};

void PrintTo(const FlatCase& c, std::ostream* os) {
    *os << c.name;
}

class AdaptiveThresholdFlat : public ::testing::TestWithParam<FlatCase> {};

// Even an entirely black picture has to turn white, because nothing in it is darker than its
// surroundings.
TEST_P(AdaptiveThresholdFlat, TurnsAllWhiteWithoutSpeckles) {
    cv::Mat grey(480, 640, CV_8UC1, cv::Scalar(GetParam().level));
    if (GetParam().noise > 0) {
        // Signed 16-bit, because the negative half of the noise would be lost in 8 bits; add()
        // then saturates the sum to 8 bits.
        cv::Mat noise(grey.size(), CV_16S);
        cv::RNG(9).fill(noise, cv::RNG::NORMAL, 0.0, GetParam().noise);
        cv::add(grey, noise, grey, cv::noArray(), CV_8U);
    }
    adaptiveThreshold(grey);
    EXPECT_EQ(cv::countNonZero(grey != 255), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, AdaptiveThresholdFlat,
                         ::testing::Values(FlatCase{"white", 255, 0}, FlatCase{"black", 0, 0},
                                           FlatCase{"mid_grey", 128, 0},
                                           FlatCase{"paper_with_noise", 220, 4},
                                           FlatCase{"dark_with_noise", 40, 4}),
                         [](const auto& info) { return info.param.name; });

TEST(AdaptiveThreshold, LeavesOtherPicturesUnchanged) {
    cv::Mat bgr(20, 30, CV_8UC3, cv::Scalar(10, 120, 240));
    const cv::Mat before = bgr.clone();
    adaptiveThreshold(bgr);
    // NORM_INF is the largest single difference, so 0 means that no value changed in any channel.
    EXPECT_EQ(cv::norm(bgr, before, cv::NORM_INF), 0);

    cv::Mat empty;
    adaptiveThreshold(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(AdaptiveThreshold, HandlesTinyPictures) {
    cv::Mat one(1, 1, CV_8UC1, cv::Scalar(90));
    adaptiveThreshold(one);
    EXPECT_EQ(one.at<uchar>(0, 0), 255);

    // A dark dot on paper in a picture smaller than any window.
    cv::Mat dot(3, 3, CV_8UC1, cv::Scalar(230));
    dot.at<uchar>(1, 1) = 20;
    adaptiveThreshold(dot);
    EXPECT_EQ(dot.at<uchar>(1, 1), 0);
    // The centre is 0, so a count of 8 means that all the other pixels are non-zero.
    EXPECT_EQ(cv::countNonZero(dot), 8);
}

// Rows of a region are not contiguous in memory, and some OpenCV filters read real pixels beyond
// its border. The result has to equal that of a separate copy, so neither may make a difference.
TEST(AdaptiveThreshold, WorksOnARegionOfALargerPicture) {
    const Ink ink = drawInk(11);
    cv::Mat whole = photograph(ink, kGradient, 12);
    const cv::Rect region(101, 57, 803, 411);
    // Cloned before the region is thresholded, since view shares its pixels with whole.
    cv::Mat expected = whole(region).clone();
    adaptiveThreshold(expected);
    cv::Mat view = whole(region);
    adaptiveThreshold(view);
    EXPECT_EQ(cv::norm(whole(region), expected, cv::NORM_INF), 0);
}

}  // namespace
}  // namespace kv::analysis
