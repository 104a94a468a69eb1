// The picture steps and names of a capture, on small pictures of known content.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "output/capture_names.h"
#include "output/shutter_sound.h"
#include "output/still_pin.h"
#include "output/still_steps.h"
#include "support/temp_dir.h"

namespace kv::output {
namespace {

TEST(CaptureNamesTest, SuffixGoesBeforeTheFileNamesExtension) {
    struct Case {
        const char* path;
        const char* split;
        const char* second;
    };
    // The last '.' of the file name starts the extension even when it is the first character, so
    // .hidden has an empty stem and becomes _split.hidden.
    for (const Case& c : {
             Case{"scan.jpg", "scan_split.jpg", "scan_1.jpg"},
             Case{"/data/a.b/scan.tif", "/data/a.b/scan_split.tif", "/data/a.b/scan_1.tif"},
             Case{"scan", "scan_split", "scan_1"},
             // A '.' in a folder name is not an extension: the file stays in its folder.
             Case{"/data/a.b/scan", "/data/a.b/scan_split", "/data/a.b/scan_1"},
             Case{"/data/.hidden", "/data/_split.hidden", "/data/_1.hidden"},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(splitHalfName(c.path), c.split);
        EXPECT_EQ(extraDocumentName(c.path, 1), c.second);
    }
    // The number is written without padding and may have more than one digit.
    EXPECT_EQ(extraDocumentName("scan.jpg", 12), "scan_12.jpg");
}

TEST(StillStepsTest, ResizedSizeNeedsARealRatioAndAHoldableResult) {
    const cv::Size frame(3648, 2736);
    EXPECT_EQ(resizedSize(frame, true, 0.5f), cv::Size(1824, 1368));
    EXPECT_EQ(resizedSize(frame, false, 0.5f), std::nullopt);
    // A ratio within 0.002 of 1 counts as no resize, and the edge itself belongs to that range.
    EXPECT_EQ(resizedSize(frame, true, 1.002f), std::nullopt);
    EXPECT_EQ(resizedSize(frame, true, 0.0f), std::nullopt);
    EXPECT_EQ(resizedSize(frame, true, -1.0f), std::nullopt);
    // NaN compares false with everything, so a check like ratio <= 0 alone would let it through.
    EXPECT_EQ(resizedSize(frame, true, std::numeric_limits<float>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(resizedSize(frame, true, std::numeric_limits<float>::infinity()), std::nullopt);
    // 3648 x 0.000001 is about 0.004, which rounds to no pixels at all.
    EXPECT_EQ(resizedSize(frame, true, 1e-6f), std::nullopt);  // nothing left
    EXPECT_EQ(resizedSize(frame, true, 100.0f), std::nullopt);  // 364800 wide
}

TEST(StillStepsTest, WhitenSaturatedSparesGreysAndPaleTints) {
    // The five pixels pin the rule from both sides: a colour leading both others by 16 turns
    // white, a lead of 5 does not. Channels are in BGR order, so the last number is red.
    cv::Mat bgr(1, 5, CV_8UC3);
    bgr.at<cv::Vec3b>(0, 0) = {200, 40, 40};    // blue mark
    bgr.at<cv::Vec3b>(0, 1) = {40, 200, 40};    // green desk
    bgr.at<cv::Vec3b>(0, 2) = {120, 120, 120};  // grey
    bgr.at<cv::Vec3b>(0, 3) = {200, 210, 215};  // tinted paper: red leads by 5 only
    bgr.at<cv::Vec3b>(0, 4) = {100, 100, 116};  // red leads both by 16
    const cv::Mat out = whitenSaturated(bgr);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 2), bgr.at<cv::Vec3b>(0, 2));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 3), bgr.at<cv::Vec3b>(0, 3));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 4), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(200, 40, 40));  // the original is untouched
}

TEST(StillStepsTest, RedBoostRaisesOnlyLeadingRed) {
    cv::Mat bgr(1, 4, CV_8UC3);
    bgr.at<cv::Vec3b>(0, 0) = {10, 10, 100};
    bgr.at<cv::Vec3b>(0, 1) = {10, 10, 240};
    bgr.at<cv::Vec3b>(0, 2) = {100, 10, 100};  // ties blue: unchanged
    bgr.at<cv::Vec3b>(0, 3) = {10, 10, 235};
    // Works in place and adds 20 where red is above both others: 100 becomes 120, and 240 would be
    // 260 but stops at 255. The 235 case lands exactly on 255.
    redBoost(bgr);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0)[2], 120);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 1)[2], 255);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 2)[2], 100);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 3)[2], 255);
}

TEST(StillStepsTest, CalibratedScaleReadsTheScaleSection) {
    test::TempDir dir;
    // A missing file is no error and gives the built-in values.
    EXPECT_EQ(readCalibratedScale(dir / "missing.ini").width, 2132);
    struct Case {
        const char* text;
        int width;
        int height;
        int magic;
    };
    // Text, zero, negative numbers and numbers too large for an int fall back one by one, so a bad
    // height does not spoil a good width. Section and key names ignore case, and " 2000px" reads
    // as 2000.
    for (const Case& c : {Case{"[Scale]\nwidth=1775\nheight=1262\nmagic=3\n", 1775, 1262, 3},
                          Case{"[Scale]\nwidth=abc\nheight=0\nmagic=x\n", 2132, 1526, 0},
                          Case{"[Scale]\nwidth=99999999999\nheight=-5\n", 2132, 1526, 0},
                          Case{"[scale]\nWIDTH= 2000px\n", 2000, 1526, 0}}) {
        SCOPED_TRACE(c.text);
        const CalibratedScale scale = readCalibratedScale(dir.write("conf.ini", c.text));
        EXPECT_EQ(scale.width, c.width);
        EXPECT_EQ(scale.height, c.height);
        EXPECT_EQ(scale.magic, c.magic);
    }
    StillImage image{cv::Mat(1262, 1775, CV_8UC3, cv::Scalar(0, 0, 200))};
    // The width and height are the targets for a 1775 x 1262 picture, so this one becomes exactly
    // 2000 x 1000. The picture has one colour, so scaling keeps red at 200 and the boost makes it
    // 220.
    applyCalibratedScale(image, {2000, 1000, 1});
    EXPECT_EQ(image.pixels.size(), cv::Size(2000, 1000));
    EXPECT_EQ(image.pixels.at<cv::Vec3b>(0, 0)[2], 220);
}

TEST(StillStepsTest, InPlaceStepsNeverWriteABorrowedFrame) {
    std::vector<std::uint8_t> frame(1775 * 1262 * 3, 100);
    for (std::size_t i = 2; i < frame.size(); i += 3) frame[i] = 150;  // red leads
    // This cv::Mat only points at the vector's memory and neither copies nor frees it, so a write
    // through it would change the frame.
    StillImage image{cv::Mat(1262, 1775, CV_8UC3, frame.data())};
    // A real resize would produce a new buffer anyway; with the size unchanged, the boost has to
    // make its own copy before it writes.
    applyCalibratedScale(image, {1775, 1262, 1});  // same size: only the red boost
    EXPECT_EQ(image.pixels.at<cv::Vec3b>(0, 0)[2], 170);
    EXPECT_EQ(frame[2], 150);
}

TEST(StillStepsTest, BlackAndWhiteIsBilevelAndEightAligned) {
    // A page with lines of "text": thin dark strokes on light paper.
    cv::Mat page(150, 201, CV_8UC3, cv::Scalar::all(230));
    // The strokes lie at y = 20, 40 and so on to 120, which leaves bare paper halfway between
    // them.
    for (int y = 20; y < 130; y += 20) cv::line(page, {20, y}, {180, y}, cv::Scalar::all(30), 2);
    StillImage image{page};
    toBlackAndWhite(image, 300);
    ASSERT_EQ(image.pixels.type(), CV_8UC1);
    // The width is padded to whole bytes of one-bit pixels: 201 rounds up to 26 x 8 = 208. The
    // height stays.
    EXPECT_EQ(image.pixels.size(), cv::Size(208, 150));
    EXPECT_TRUE(image.bilevel);
    EXPECT_EQ(image.dpi, 300);
    // at() takes the row first: row 40 is on a stroke, row 50 on paper between two.
    EXPECT_EQ(image.pixels.at<std::uint8_t>(40, 100), 0);
    EXPECT_EQ(image.pixels.at<std::uint8_t>(50, 100), 255);
    // Each pixel must be exactly 0 or 255, although the picture is still stored with 8 bits a
    // pixel.
    EXPECT_EQ(cv::countNonZero((image.pixels != 0) & (image.pixels != 255)), 0);
}

TEST(StillStepsTest, StackedSidesShareALeftEdgeOnBlack) {
    const StillImage wide{cv::Mat(20, 40, CV_8UC3, cv::Scalar(0, 0, 255))};
    // The second side has one channel and is marked bilevel, so stacking it under a colour side
    // must convert it, and the result cannot be bilevel.
    StillImage narrow{cv::Mat(10, 16, CV_8UC1, cv::Scalar(255)), true};
    const StillImage both = stackSides(wide, narrow, 150);
    // The larger width, 40, and both heights, 20 + 10.
    ASSERT_EQ(both.pixels.size(), cv::Size(40, 30));
    EXPECT_EQ(both.dpi, 150);
    EXPECT_FALSE(both.bilevel);
    EXPECT_EQ(both.pixels.at<cv::Vec3b>(0, 39), cv::Vec3b(0, 0, 255));
    // Row 25 is row 5 of the second side. Column 15 is the last of its 16, and column 16 is
    // already background.
    EXPECT_EQ(both.pixels.at<cv::Vec3b>(25, 15), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(both.pixels.at<cv::Vec3b>(25, 16), cv::Vec3b(0, 0, 0));
}

TEST(StillPinTest, KnowsOnlyItsPictureSizes) {
    for (const Size size : {Size{2592, 1944}, Size{2048, 1536}, Size{1920, 1080}, Size{1600, 1200}})
        EXPECT_TRUE(isStillPictureSize(size));
    // 1944 x 2592 is a known size turned on its side, and it does not count: width and height are
    // not interchangeable.
    for (const Size size : {Size{1280, 720}, Size{1944, 2592}, Size{0, 0}})
        EXPECT_FALSE(isStillPictureSize(size));
}

TEST(ShutterSoundTest, PlaysTheClickWithoutWaitingAndWithoutADevice) {
    test::TempDir dir;
    const auto wav = dir / "click.wav";
    {
        // The pipeline text replaces the loudspeaker with a WAV file, so the test can read what
        // was played. The block destroys the sound before the file is read.
        ShutterSound sound("wavenc ! filesink location=" + wav.string());
        sound.play();
        // play() returns at once, so the count is polled for at most 200 x 20 ms = 4 seconds and
        // the loop ends as soon as the click is counted.
        for (int i = 0; i < 200 && sound.clicksPlayed() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(sound.clicksPlayed(), 1);
    }
    // 44-byte header, then the click's samples as they are.
    const std::string bytes = test::readFile(wav);
    // A sample takes two bytes, so the file is the header plus twice the number of samples, with
    // nothing cut off or added.
    ASSERT_EQ(bytes.size(), 44 + shutterClick().size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, shutterClick().data(), shutterClick().size() * 2), 0);

    // A sink that cannot start leaves the click unplayed, and nothing hangs.
    ShutterSound broken("no_such_sink_element");
    broken.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(broken.clicksPlayed(), 0);
}

}  // namespace
}  // namespace kv::output
