// Dilation by a disk, row by row, against OpenCV's own.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "analysis/disk_dilation.h"

namespace kv::analysis {
namespace {

void expectAsOpenCv(const cv::Mat& mask, int size) {
    cv::Mat expected;
    cv::dilate(mask, expected, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
    const cv::Mat got = dilateByDisk(mask, size);
    ASSERT_EQ(got.size(), mask.size());
    EXPECT_EQ(cv::countNonZero(got != expected), 0) << "disk " << size << ", mask " << mask.size;
}

TEST(DiskDilation, GrowsScatteredDotsAsOpenCvDoes) {
    cv::RNG rng(5);
    for (int i = 0; i < 200; ++i) {
        cv::Mat noise(rng.uniform(1, 80), rng.uniform(1, 80), CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 100);
        expectAsOpenCv(noise > 95, 2 * rng.uniform(0, 12) + 1);
    }
}

TEST(DiskDilation, GrowsARegionCutByThePictureAsOpenCvDoes) {
    cv::Mat region = cv::Mat::zeros(60, 90, CV_8UC1);
    cv::rectangle(region, cv::Rect(-5, 10, 40, 30), cv::Scalar(255), cv::FILLED);
    cv::circle(region, cv::Point(70, 55), 12, cv::Scalar(255), cv::FILLED);
    for (const int size : {1, 3, 5, 9, 13, 17, 25}) expectAsOpenCv(region, size);
}

TEST(DiskDilation, DiskLargerThanThePicture) {
    cv::Mat dot = cv::Mat::zeros(4, 6, CV_8UC1);
    dot.at<std::uint8_t>(1, 2) = 255;
    expectAsOpenCv(dot, 17);
}

}  // namespace
}  // namespace kv::analysis
