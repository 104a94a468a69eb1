// Auto-crop: the angle and rectangle, applied the way callers apply them, give the upright page.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "analysis/auto_crop.h"

namespace kv::analysis {
namespace {

const cv::Size kPage(300, 420);

// A page with a black mark in its top-left corner, turned clockwise on screen by `degrees`
// about the middle of a grey desk.
cv::Mat turnedPage(double degrees) {
    cv::Mat page(kPage, CV_8UC3, cv::Scalar(245, 245, 245));
    cv::rectangle(page, cv::Rect(20, 20, 40, 40), cv::Scalar(0, 0, 0), cv::FILLED);
    cv::Mat desk(720, 960, CV_8UC3, cv::Scalar(70, 90, 110));
    const cv::Point2f centre(480, 360);
    // getRotationMatrix2D turns counter-clockwise for positive angles.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kPage.width / 2.0f, kPage.height / 2.0f),
                                        -degrees, 1.0);
    // The rotation keeps the page's middle, (150, 210), in place; adding 330 and 150 moves it to
    // the desk's middle. The page's diagonal is 516 pixels, so it fits the desk at any angle.
    m.at<double>(0, 2) += centre.x - kPage.width / 2.0;
    m.at<double>(1, 2) += centre.y - kPage.height / 2.0;
    // BORDER_TRANSPARENT leaves the desk's pixels where the page does not reach, so the desk must
    // be filled before the warp.
    cv::warpAffine(page, desk, m, desk.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return desk;
}

class AutoCropRoundTrip : public testing::TestWithParam<double> {};

TEST_P(AutoCropRoundTrip, GivesTheUprightPage) {
    const double turn = GetParam();
    const cv::Mat picture = turnedPage(turn);
    const auto result = autoCrop(picture);
    ASSERT_TRUE(result);
    // The angle is the page's clockwise turn. rotatePicture turns counter-clockwise for positive
    // angles, so passing it this angle undoes the turn.
    EXPECT_NEAR(result->angleDegrees, turn, 0.3);
    const cv::Mat upright = applyAutoCrop(picture, *result);
    ASSERT_FALSE(upright.empty());
    EXPECT_NEAR(upright.cols, kPage.width, 4);
    EXPECT_NEAR(upright.rows, kPage.height, 4);
    // The mark is where it was on the flat page, and the far corner is paper.
    const cv::Scalar mark = cv::mean(upright(cv::Rect(28, 28, 24, 24)));
    // The sampled square lies 8 pixels inside the 40-pixel mark on each side, so the 4 pixels of
    // slack in the crop's size do not bring paper into the mean.
    EXPECT_LT(mark[0], 40);
    const cv::Scalar paper =
        cv::mean(upright(cv::Rect(upright.cols - 40, upright.rows - 40, 24, 24)));
    EXPECT_GT(paper[0], 230);
}

INSTANTIATE_TEST_SUITE_P(AutoCrop, AutoCropRoundTrip, testing::Values(0.0, 4.5, -7.0, 19.0, -33.0),
                         [](const auto& info) {
                             // gtest allows no minus sign or point in a test name: -7.0 becomes
                             // minus_70_tenths and 4.5 becomes plus_45_tenths.
                             const double v = info.param;
                             return std::string(v < 0 ? "minus_" : "plus_") +
                                    std::to_string(static_cast<int>(std::abs(v) * 10)) + "_tenths";
                         });

TEST(AutoCrop, NothingOnAnEmptyDeskOrBadInput) {
    EXPECT_FALSE(autoCrop(cv::Mat(480, 640, CV_8UC3, cv::Scalar(70, 90, 110))));
    EXPECT_FALSE(autoCrop(cv::Mat()));
    EXPECT_FALSE(autoCrop(cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255))));
    EXPECT_TRUE(applyAutoCrop(cv::Mat(), AutoCropResult{cv::Rect(0, 0, 10, 10), 0}).empty());
    EXPECT_TRUE(applyAutoCrop(cv::Mat(20, 20, CV_8UC3), AutoCropResult{cv::Rect(50, 50, 10, 10), 0})
                    .empty());
}

TEST(AutoCrop, RightAnglesTurnExactly) {
    // Unequal sides and random pixels make a wrong direction or swapped dimensions show.
    cv::Mat picture(3, 5, CV_8UC3);
    cv::randu(picture, 0, 255);
    cv::Mat expected;
    cv::rotate(picture, expected, cv::ROTATE_90_COUNTERCLOCKWISE);
    // A largest difference of 0 means that each pixel matches exactly, which interpolation would
    // be unlikely to give.
    EXPECT_EQ(cv::norm(rotatePicture(picture, 90), expected, cv::NORM_INF), 0);
    cv::rotate(picture, expected, cv::ROTATE_180);
    EXPECT_EQ(cv::norm(rotatePicture(picture, -180), expected, cv::NORM_INF), 0);
    cv::rotate(picture, expected, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(cv::norm(rotatePicture(picture, 270), expected, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(rotatePicture(picture, 0), picture, cv::NORM_INF), 0);
}

TEST(AutoCrop, TurnedCanvasHoldsEverythingAndIsWhiteOutside) {
    const cv::Mat picture(100, 200, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat turned = rotatePicture(picture, 30);
    // The canvas is the turned picture's bounding box: 200c + 100s = 223.2 gives 224 columns, 200s
    // + 100c = 186.6 gives 187 rows. Taking off 1e-6 keeps a rounding error just above a whole
    // number from adding a pixel.
    const double c = std::cos(30 * CV_PI / 180), s = std::sin(30 * CV_PI / 180);
    EXPECT_EQ(turned.cols, static_cast<int>(std::ceil(200 * c + 100 * s - 1e-6)));
    EXPECT_EQ(turned.rows, static_cast<int>(std::ceil(200 * s + 100 * c - 1e-6)));
    EXPECT_EQ(turned.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(turned.at<cv::Vec3b>(turned.rows / 2, turned.cols / 2), cv::Vec3b(10, 20, 30));
}

}  // namespace
}  // namespace kv::analysis
