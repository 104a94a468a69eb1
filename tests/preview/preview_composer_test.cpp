// One repaint composed in memory: what lands where on the canvas.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>

#include "analysis/document_detector.h"
#include "analysis/face_detector.h"
#include "preview/overlay_painter.h"
#include "preview/preview_composer.h"
#include "preview/welcome_screen.h"
#include "tools/scenegen/scene.h"

namespace kv {
namespace {

const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kGreen(0, 255, 0);
const cv::Vec3b kBlue(255, 0, 0);
const cv::Vec3b kWhite(255, 255, 255);
const cv::Vec3b kGrey(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey);

// Red top left, green top right, blue bottom left, white bottom right.
cv::Mat quadrants(int width, int height) {
    cv::Mat frame(height, width, CV_8UC3);
    frame(cv::Rect(0, 0, width / 2, height / 2)).setTo(kRed);
    frame(cv::Rect(width / 2, 0, width - width / 2, height / 2)).setTo(kGreen);
    frame(cv::Rect(0, height / 2, width / 2, height - height / 2)).setTo(kBlue);
    frame(cv::Rect(width / 2, height / 2, width - width / 2, height - height / 2)).setTo(kWhite);
    return frame;
}

bool near(cv::Vec3b a, cv::Vec3b b, int tolerance = 2) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

struct WelcomeCase {
    std::string name;
    std::string text;
    ViewRect client;
    std::optional<WelcomeTextPlacement> expected;
};

class WelcomePlacementTest : public testing::TestWithParam<WelcomeCase> {};

TEST_P(WelcomePlacementTest, FollowsTheFontRule) {
    const auto placed = placeWelcomeText(GetParam().text, GetParam().client);
    ASSERT_EQ(placed.has_value(), GetParam().expected.has_value());
    if (!placed) return;
    EXPECT_EQ(placed->fontHeight, GetParam().expected->fontHeight);
    EXPECT_EQ(placed->x, GetParam().expected->x);
    EXPECT_EQ(placed->y, GetParam().expected->y);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WelcomePlacementTest,
    testing::Values(
        // h = (2 x 320 - 60) / 14 = 41; x = (320 - 41 x 14 / 2) / 2 = 16; y = (240 - 41) / 2.
        WelcomeCase{"ascii_line", "KvCore Welcome", {0, 0, 320, 240}, {{41, 16, 99}}},
        // One character: a font about twice the window's width, reaching far below it.
        WelcomeCase{"one_character", "K", {0, 0, 320, 240}, {{580, 15, -170}}},
        // Chinese characters count two cells each, as their GBK bytes did.
        WelcomeCase{"chinese_counts_two_cells", "欢迎", {0, 0, 320, 240}, {{145, 15, 47}}},
        WelcomeCase{"empty_text", "", {0, 0, 320, 240}, std::nullopt},
        WelcomeCase{"window_too_narrow", "abc", {0, 0, 30, 240}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

class ComposerTest : public testing::Test {
protected:
    ComposerTest() { state_.showZoomRate = false; }

    CompositionResult compose(const cv::Mat& frame, PreviewSources sources = {}) {
        return composePreview(canvas_, state_, frame, sources);
    }
    cv::Vec3b at(int x, int y) const { return canvas_.at<cv::Vec3b>(y, x); }

    cv::Mat canvas_{240, 320, CV_8UC3, cv::Scalar::all(0)};
    ViewState state_;
};

TEST_F(ComposerTest, WelcomeScreenWithoutFrame) {
    state_.welcomeBrush = {10, 20, 30};
    state_.welcomeText = "";
    compose(cv::Mat());
    cv::Mat difference;
    cv::absdiff(canvas_, cv::Scalar(30, 20, 10), difference);
    EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);
}

TEST_F(ComposerTest, WelcomeTextSitsWhereTheFontRulePutsIt) {
    state_.welcomeBrush = {100, 100, 200};
    state_.welcomeTextColour = {255, 255, 0};
    state_.welcomeText = "KvCore Welcome";  // 14 cells: height 41, x 16, y 99
    compose(cv::Mat());
    const cv::Vec3b brush(200, 100, 100);
    cv::Rect text;
    int textPixels = 0;
    for (int y = 0; y < canvas_.rows; ++y) {
        for (int x = 0; x < canvas_.cols; ++x) {
            if (at(x, y) == brush) continue;
            ++textPixels;
            text |= cv::Rect(x, y, 1, 1);
        }
    }
    ASSERT_GT(textPixels, 200);
    EXPECT_GE(text.x, 16);
    EXPECT_GE(text.y, 99);
    EXPECT_LE(text.br().y, 99 + 41);
    EXPECT_GT(text.width, 150);  // the line spans most of its 287 pixels
    // Text pixels are the text colour, blended with the brush only at glyph edges.
    EXPECT_GT(cv::countNonZero([&] {
                  cv::Mat m;
                  cv::inRange(canvas_, cv::Scalar(0, 250, 250), cv::Scalar(5, 255, 255), m);
                  return m;
              }()),
              50);
}

TEST_F(ComposerTest, WiderPictureLandsInItsDisplayRectangleOnGrey) {
    const auto r = compose(quadrants(640, 240));
    EXPECT_EQ(state_.videoRect, (ViewRect{0, 60, 320, 180}));
    EXPECT_EQ(at(160, 30), kGrey);
    EXPECT_EQ(at(160, 200), kGrey);
    EXPECT_TRUE(near(at(40, 80), kRed));
    EXPECT_TRUE(near(at(280, 80), kGreen));
    EXPECT_TRUE(near(at(40, 160), kBlue));
    EXPECT_TRUE(near(at(280, 160), kWhite));
    ASSERT_TRUE(r.establishedRate.has_value());
    EXPECT_FLOAT_EQ(*r.establishedRate, 0.5f);
    EXPECT_FALSE(compose(quadrants(640, 240)).establishedRate.has_value());
}

TEST_F(ComposerTest, RotationTurnsThePictureClockwise) {
    state_.rotation = 90;
    compose(quadrants(320, 240));
    // 240 x 320 after the turn, fitted: 180 x 240 centred at x 70..250.
    EXPECT_EQ(state_.videoRect, (ViewRect{70, 0, 250, 240}));
    EXPECT_TRUE(near(at(100, 40), kBlue));  // bottom left came up to the top left
    EXPECT_TRUE(near(at(220, 40), kRed));
    EXPECT_TRUE(near(at(100, 200), kWhite));
    EXPECT_TRUE(near(at(220, 200), kGreen));
}

TEST_F(ComposerTest, FlipsMirrorThePicture) {
    state_.hflip = true;
    state_.vflip = true;
    compose(quadrants(320, 240));
    EXPECT_TRUE(near(at(40, 40), kWhite));
    EXPECT_TRUE(near(at(280, 200), kRed));
}

TEST_F(ComposerTest, ZoomedInPictureCoversTheWindow) {
    state_.zoom.zoomRate = 2.0f;
    state_.zoom.zoomFactor = 2.0f;
    state_.zoom.panX = 80;  // the left half of the picture comes to the middle
    compose(quadrants(320, 240));
    EXPECT_EQ(state_.videoRect, (ViewRect{0, 0, 320, 240}));
    EXPECT_TRUE(near(at(10, 10), kRed));
    EXPECT_TRUE(near(at(10, 230), kBlue));
    EXPECT_TRUE(near(at(250, 10), kGreen));  // 320 x 2 wide, from -240: green from x 240
}

TEST_F(ComposerTest, BlackAndWhiteSplitsAtOtsu) {
    cv::Mat frame(240, 320, CV_8UC3, cv::Scalar::all(50));
    frame.colRange(160, 320).setTo(cv::Scalar::all(200));
    state_.devColor = 2;
    compose(frame);
    EXPECT_EQ(at(40, 120), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(at(280, 120), kWhite);
    state_.thresholdMode = 1;
    state_.thresholdValue = 20;  // both sides above
    compose(frame);
    EXPECT_EQ(at(40, 120), kWhite);
}

TEST_F(ComposerTest, GreyModeAndGreenSplitLine) {
    state_.devColor = 1;
    state_.splitLine = true;
    compose(quadrants(320, 240));
    EXPECT_EQ(at(40, 40), cv::Vec3b(76, 76, 76));  // red's grey level
    EXPECT_EQ(at(160, 239), kGreen);               // the line stays green in grey mode
}

TEST_F(ComposerTest, ScanAreaCropsInPanModeAndFramesInScanMode) {
    const ScanArea left{"Left half", 0.0f, 0.0f, 0.5f, 1.0f};
    compose(quadrants(320, 240), {left, nullptr});
    // The left half (160 x 240) fitted: 160 wide at x 80..240, red over blue.
    EXPECT_EQ(state_.videoRect, (ViewRect{80, 0, 240, 240}));
    EXPECT_TRUE(near(at(200, 40), kRed));
    EXPECT_EQ(state_.mouse.scanLabel, "Left half");

    state_.mouse.mouseMode = 2;
    compose(quadrants(320, 240), {left, nullptr});
    EXPECT_EQ(state_.mouse.selRect, (ViewRect{0, 0, 160, 240}));
    EXPECT_EQ(state_.videoRect, (ViewRect{0, 0, 320, 240}));
    EXPECT_EQ(at(0, 100), kBlue);  // BGR blue frame
    // Outside the frame darkened to 127 / 255.
    EXPECT_TRUE(near(at(280, 40), cv::Vec3b(0, 127, 0), 1));
    // Red label text above and left of the corner would be outside; inside stays untouched.
    EXPECT_TRUE(near(at(80, 100), kRed));
}

TEST_F(ComposerTest, SelectionGetsFrameHandlesAndDarkening) {
    state_.mouse.mouseMode = 1;
    state_.mouse.selRect = {100, 60, 220, 180};
    compose(quadrants(320, 240));
    EXPECT_EQ(at(100, 100), kBlue);  // left edge of the frame
    EXPECT_EQ(at(219, 100), kBlue);  // right edge, inside the rectangle
    EXPECT_EQ(at(159, 61), kBlue);   // top handle: 160 - 2 .. 160 + 1, 58 .. 61
    EXPECT_TRUE(near(at(159, 58), cv::Vec3b(127, 0, 0), 1));  // its outer half darkened
    EXPECT_TRUE(near(at(20, 20), cv::Vec3b(0, 0, 127), 1));
    EXPECT_TRUE(near(at(150, 100), kRed));
    // A selection reaching beyond the picture is not drawn.
    state_.mouse.selRect = {-10, 60, 220, 180};
    compose(quadrants(320, 240));
    EXPECT_TRUE(near(at(20, 20), kRed));
}

TEST_F(ComposerTest, ZoomRateShowsForTenFrames) {
    EXPECT_EQ(zoomRateText(1.0f), "100.00%");
    EXPECT_EQ(zoomRateText(0.5f), "50.00%");
    state_.showZoomRate = true;
    const cv::Mat frame(240, 320, CV_8UC3, cv::Scalar(0, 0, 255));
    const auto whiteInTheMiddle = [&] {
        cv::Mat m;
        cv::inRange(canvas_(cv::Rect(100, 100, 120, 40)), cv::Scalar::all(250),
                    cv::Scalar::all(255), m);
        return cv::countNonZero(m);
    };
    for (int frameNumber = 1; frameNumber <= 10; ++frameNumber) {
        compose(frame);
        EXPECT_GT(whiteInTheMiddle(), 500) << frameNumber;
    }
    EXPECT_EQ(state_.zoomTextFrames, 10);
    compose(frame);
    EXPECT_EQ(whiteInTheMiddle(), 0);
}

TEST_F(ComposerTest, DocumentOutlinesAreDrawnWhereThePagesLie) {
    scenegen::SceneOptions options;
    options.seed = 5;
    options.size = {960, 720};
    options.desk = scenegen::Desk::Dark;
    options.kinds = {scenegen::DocumentKind::TextPage};
    const auto scene = scenegen::renderScene(options);
    analysis::DocumentDetector detector;
    state_.docDetect = true;
    compose(scene.image, {std::nullopt, &detector});
    ASSERT_EQ(detector.itemCount(analysis::Slot::Preview), 1u);
    // Blue pen near each true corner, mapped into the 320 x 240 window.
    for (const cv::Point2f& c : scene.documents[0].quad.corners) {
        const cv::Point p(static_cast<int>(c.x / 3), static_cast<int>(c.y / 3));
        const cv::Rect around = cv::Rect(p.x - 4, p.y - 4, 9, 9) & cv::Rect(0, 0, 320, 240);
        cv::Mat blue;
        cv::inRange(canvas_(around), cv::Scalar(200, 0, 0), cv::Scalar(255, 60, 60), blue);
        EXPECT_GT(cv::countNonZero(blue), 5) << c;
    }
}

TEST_F(ComposerTest, FacesGetGreenRectangles) {
    if (analysis::faceModelFolder().empty()) GTEST_SKIP() << "opencv-data is not installed";
    const cv::Mat photo = cv::imread("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
    if (photo.empty()) GTEST_SKIP() << "opencv-doc is not installed";
    cv::Mat frame;
    cv::resize(photo, frame, {}, 2.0, 2.0, cv::INTER_CUBIC);
    canvas_.create(photo.rows, photo.cols, CV_8UC3);
    state_.faceDetect = true;
    compose(frame);
    // The face at (223, 90) 40 x 40 in the photo, which the canvas shows at its own size.
    cv::Mat green;
    cv::inRange(canvas_(cv::Rect(205, 72, 76, 76)), cv::Scalar(0, 250, 0), cv::Scalar(5, 255, 5),
                green);
    EXPECT_GT(cv::countNonZero(green), 100);
}

}  // namespace
}  // namespace kv
