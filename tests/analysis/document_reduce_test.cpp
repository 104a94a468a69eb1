// The reduced copy against OpenCV's linear resize at the same whole factor, byte for byte.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "analysis/document_reduce.h"

namespace kv::analysis {
namespace {

cv::Mat randomPicture(cv::RNG& rng, cv::Size size, int maxValue) {
    cv::Mat picture(size, CV_8UC3);
    rng.fill(picture, cv::RNG::UNIFORM, 0, maxValue + 1);
    return picture;
}

// Reduces the picture by factor k and expects what cv::resize gives at that scale.
void expectAsOpenCv(const cv::Mat& picture, int k) {
    const int targetWidth = cvRound(static_cast<double>(picture.cols) / k);
    const ReducedPicture got = reducePicture(picture, targetWidth);
    ASSERT_EQ(got.factor, k) << picture.size;
    cv::Mat expected;
    cv::resize(picture, expected, cv::Size(), 1.0 / k, 1.0 / k, cv::INTER_LINEAR);
    ASSERT_EQ(got.bgr.size(), expected.size()) << "factor " << k << ", picture " << picture.size;
    ASSERT_EQ(got.bgr.type(), CV_8UC3);
    const cv::Mat differing = got.bgr != expected;
    EXPECT_EQ(cv::countNonZero(differing.reshape(1)), 0)
        << "factor " << k << ", picture " << picture.size;
}

TEST(ReducePicture, MatchesLinearResizeOnSmallPicturesOfEveryFactor) {
    cv::RNG rng(11);
    for (int k = 2; k <= 9; ++k) {
        // At least ten reduced pixels wide, so that the target width gives k back.
        for (int i = 0; i < 40; ++i) {
            const cv::Size size(10 * k + rng.uniform(0, 30 * k), 8 * k + rng.uniform(0, 20 * k));
            expectAsOpenCv(randomPicture(rng, size, i % 2 == 0 ? 255 : 3), k);
        }
    }
}

TEST(ReducePicture, MatchesLinearResizeWhereBlocksPassThePictureEnd) {
    cv::RNG rng(12);
    for (int k = 2; k <= 9; ++k) {
        for (int rest = 0; rest < k; ++rest) {
            const cv::Size size(20 * k + rest, 10 * k + (k - 1 - rest));
            expectAsOpenCv(randomPicture(rng, size, 255), k);
        }
    }
}

TEST(ReducePicture, MatchesLinearResizeOnCameraPictures) {
    cv::RNG rng(13);
    expectAsOpenCv(randomPicture(rng, cv::Size(1920, 1080), 255), 4);
    expectAsOpenCv(randomPicture(rng, cv::Size(3648, 2736), 255), 8);
    expectAsOpenCv(randomPicture(rng, cv::Size(1440, 1080), 255), 3);
    expectAsOpenCv(randomPicture(rng, cv::Size(2592, 1944), 255), 5);
}

TEST(ReducePicture, MatchesLinearResizeOnAPartOfALargerPicture) {
    cv::RNG rng(14);
    const cv::Mat whole = randomPicture(rng, cv::Size(700, 500), 255);
    expectAsOpenCv(whole(cv::Rect(3, 5, 650, 410)), 4);
    expectAsOpenCv(whole(cv::Rect(1, 2, 637, 451)), 7);
}

}  // namespace
}  // namespace kv::analysis
