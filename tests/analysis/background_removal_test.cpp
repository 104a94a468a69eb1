/*
 * Checks removeBackground on drawn pages where the kind of content at each pixel is known.
 * printPage draws a flat page with one mask per kind of content, photograph multiplies it by a
 * light field and adds noise, and the parameterised test uses the masks to measure paper, text,
 * stamp and photo apart in the result. The remaining tests cover a filled stamp, other channel
 * counts, refused formats and tiny or black pictures. Random generators have fixed seeds, so the
 * pixels repeat from run to run.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/background_removal.h"

namespace kv::analysis {
namespace {

// photograph builds its light and noise at this size and multiplies pixel by pixel, so a page
// passed to it must have this size too.
const cv::Size kSize(1600, 1000);
const cv::Rect kPhoto(880, 100, 480, 360);
const cv::Point kStampCentre(1150, 720);

// A page as printed: white paper, black text, a red stamp, a colour photo. Masks say where
// each is.
struct Page {
    cv::Mat printed;
    // 8-bit masks of the page's size, 255 on the content and 0 elsewhere, so they can be joined
    // with | and inverted with ~.
    cv::Mat text, stamp, photo;
};

Page printPage() {
    Page page{cv::Mat(kSize, CV_8UC3, cv::Scalar::all(250)), cv::Mat::zeros(kSize, CV_8UC1),
              cv::Mat::zeros(kSize, CV_8UC1), cv::Mat::zeros(kSize, CV_8UC1)};
    // One generator serves the text and then the photo: changing how many letters are drawn also
    // changes the photo's colours.
    cv::RNG rng(5);
    for (int y = 60; y < kSize.height - 60; y += 28) {
        std::string line;
        for (int i = 0; i < 50; ++i)
            line += i % 6 == 5 ? ' ' : static_cast<char>('a' + rng.uniform(0, 26));
        // The text goes into the mask first and the page is painted through it, so the two agree
        // pixel for pixel. The y given here is the baseline.
        cv::putText(page.text, line, {40, y}, cv::FONT_HERSHEY_SIMPLEX, 0.7, 255, 2);
    }
    page.printed.setTo(cv::Scalar::all(25), page.text);

    // A photo: smooth colour blobs from dark to mid tones, as a landscape or a portrait has.
    cv::Mat coarse(9, 12, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar(30, 50, 60), cv::Scalar(150, 170, 200));
    cv::Mat photo;
    cv::resize(coarse, photo, kPhoto.size(), 0, 0, cv::INTER_CUBIC);
    // The region has the photo's size and type, so copyTo writes into the page itself instead of
    // allocating a new picture.
    photo.copyTo(page.printed(kPhoto));
    page.photo(kPhoto).setTo(255);

    cv::circle(page.stamp, kStampCentre, 110, 255, 8);
    cv::circle(page.stamp, kStampCentre, 85, 255, 3);
    cv::putText(page.stamp, "PAID", kStampCentre + cv::Point(-62, 20), cv::FONT_HERSHEY_DUPLEX, 1.8,
                255, 5);
    page.printed.setTo(cv::Scalar(45, 40, 205), page.stamp);
    return page;
}

// Bits that combine: kGradient | kTint is 3, kShadow | kGradient is 5. With kEven no bit is set
// and the level stays at 0.95.
enum Light : unsigned { kEven = 0, kGradient = 1, kTint = 2, kShadow = 4 };

// The page under the camera: light falling off across it, a warm tint, a soft shadow, noise.
cv::Mat photograph(const cv::Mat& printed, unsigned light, std::uint64_t seed) {
    cv::Mat illumination(kSize, CV_32FC3, cv::Scalar::all(0.95));
    for (int y = 0; y < kSize.height; ++y) {
        for (int x = 0; x < kSize.width; ++x) {
            float level = 0.95f;
            // The level rises from 0.68 at the top left to nearly 0.95 at the bottom right, so
            // paper of 250 is seen as 170 to about 237.
            if (light & kGradient)
                level = 0.68f + 0.27f * (x + y) / static_cast<float>(kSize.width + kSize.height);
            const cv::Vec3f tint =
                light & kTint ? cv::Vec3f(0.88f, 0.96f, 1.0f) : cv::Vec3f(1, 1, 1);
            illumination.at<cv::Vec3f>(y, x) = tint * level;
        }
    }
    if (light & kShadow) {
        cv::Mat shadow(kSize, CV_32FC3, cv::Scalar::all(1.0));
        shadow(cv::Rect(0, 500, 700, 500)).setTo(cv::Scalar::all(0.7));
        // Blurring the light factor, not the picture, softens the shadow's edge and leaves the
        // print sharp.
        cv::GaussianBlur(shadow, shadow, cv::Size(), 25);
        illumination = illumination.mul(shadow);
    }
    cv::Mat seen;
    // Light and noise are applied in floating point; rounding and clamping to 0..255 happen once,
    // in the last conversion.
    printed.convertTo(seen, CV_32FC3);
    seen = seen.mul(illumination);
    cv::Mat noise(kSize, CV_32FC3);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(3));
    seen += noise;
    cv::Mat out;
    seen.convertTo(out, CV_8UC3);
    return out;
}

struct LightCase {
    std::string name;
    unsigned light;
};

// gtest finds this by argument-dependent lookup, so it must stay in LightCase's namespace.
void PrintTo(const LightCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundRemovalLight : public ::testing::TestWithParam<LightCase> {};

TEST_P(BackgroundRemovalLight, FlattensPaperAndKeepsContent) {
    const Page page = printPage();
    const cv::Mat out = removeBackground(photograph(page.printed, GetParam().light, 6));
    ASSERT_EQ(out.size(), kSize);
    ASSERT_EQ(out.type(), CV_8UC3);
    cv::Mat grey;
    cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);

    // Paper: everything a few pixels away from what is printed.
    cv::Mat printed = page.text | page.stamp | page.photo;
    // Three passes of the default 3x3 element grow the content by three pixels, which keeps
    // blurred edges out of the paper count.
    cv::dilate(printed, printed, cv::Mat(), cv::Point(-1, -1), 3);
    const cv::Mat paper = ~printed;
    const double white =
        cv::countNonZero((grey >= 245) & paper) / static_cast<double>(cv::countNonZero(paper));
    EXPECT_GT(white, 0.98) << "paper turned white";

    cv::Mat textCore;
    cv::erode(page.text, textCore, cv::Mat());
    EXPECT_LT(cv::mean(grey, textCore)[0], 60) << "text stays dark";

    cv::Mat stampCore;
    cv::erode(page.stamp, stampCore, cv::Mat());
    const cv::Scalar stamp = cv::mean(out, stampCore);
    EXPECT_GT(stamp[2], 170) << "stamp stays red";
    EXPECT_LT(std::max(stamp[0], stamp[1]), 90) << "stamp stays red";

    // The reference is the printed photo, not the photographed one. Under the gradient its middle
    // gets 0.68 + 0.27 * 1400 / 2600 = 0.825, so a channel averaging 130 would fall to about 107
    // if the light stayed in, past the 12 allowed.
    const cv::Scalar photoTrue = cv::mean(page.printed(kPhoto));
    const cv::Scalar photoOut = cv::mean(out(kPhoto));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(photoOut[c], photoTrue[c], 12) << "photo tone kept, channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, BackgroundRemovalLight,
                         ::testing::Values(LightCase{"even_light", kEven},
                                           LightCase{"light_gradient", kGradient},
                                           LightCase{"warm_tinted_gradient", kGradient | kTint},
                                           LightCase{"soft_shadow", kShadow | kGradient}),
                         [](const auto& info) { return info.param.name; });

TEST(BackgroundRemoval, KeepsAFilledStampRed) {
    cv::Mat printed(600, 800, CV_8UC3, cv::Scalar::all(250));
    cv::circle(printed, {400, 300}, 150, cv::Scalar(40, 40, 200), cv::FILLED);
    cv::Mat seen;
    printed.convertTo(seen, -1, 0.85);
    const cv::Mat out = removeBackground(seen);
    // The square's half diagonal is 99 pixels against a radius of 150, so it samples the disc
    // alone. Its red is seen as 200 * 0.85 = 170; an unchanged picture would miss the 180 needed.
    const cv::Scalar disc = cv::mean(out(cv::Rect(330, 230, 140, 140)));
    EXPECT_NEAR(disc[2], 200, 20);
    EXPECT_LT(std::max(disc[0], disc[1]), 70);
    EXPECT_GE(out.at<cv::Vec3b>(20, 20)[1], 245);
}

TEST(BackgroundRemoval, AcceptsGreyAndFourChannelPictures) {
    const Page page = printPage();
    const cv::Mat bgr = photograph(page.printed, kGradient, 7);
    cv::Mat grey, bgra;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    for (const cv::Mat& picture : {grey, bgra}) {
        const cv::Mat out = removeBackground(picture);
        ASSERT_EQ(out.size(), kSize);
        ASSERT_EQ(out.type(), CV_8UC3);
        EXPECT_GE(out.at<cv::Vec3b>(kSize.height - 5, 5)[0], 245) << "dark corner flattened";
    }
}

TEST(BackgroundRemoval, RefusesWhatItCannotRead) {
    EXPECT_TRUE(removeBackground(cv::Mat()).empty());
    EXPECT_TRUE(removeBackground(cv::Mat(20, 20, CV_16UC3, cv::Scalar::all(1000))).empty());
    EXPECT_TRUE(removeBackground(cv::Mat(20, 20, CV_8UC2, cv::Scalar::all(100))).empty());
}

TEST(BackgroundRemoval, HandlesTinyAndFlatPictures) {
    const cv::Mat one = removeBackground(cv::Mat(1, 1, CV_8UC3, cv::Scalar(180, 190, 200)));
    ASSERT_EQ(one.size(), cv::Size(1, 1));
    EXPECT_GE(one.at<cv::Vec3b>(0, 0)[0], 245);

    const cv::Mat black = removeBackground(cv::Mat(40, 60, CV_8UC3, cv::Scalar::all(0)));
    ASSERT_EQ(black.size(), cv::Size(60, 40));
    // countNonZero takes one channel, so the three are laid out as one.
    EXPECT_EQ(cv::countNonZero(black.reshape(1) > 60), 0) << "black stays black";
}

}  // namespace
}  // namespace kv::analysis
