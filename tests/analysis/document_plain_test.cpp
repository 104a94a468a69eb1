// The plain mask of some rows alone, against the same rows of the whole picture's.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "analysis/document_plain.h"

namespace kv::analysis {
namespace {

// Patches of noise, plain and textured, with a few strokes of print across them.
cv::Mat patchyPicture(cv::RNG& rng, cv::Size size) {
    cv::Mat picture(size, CV_8UC3);
    rng.fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(60));
    for (int i = 0; i < 6; ++i) {
        const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Size patch(rng.uniform(4, size.width / 2 + 5),
                             rng.uniform(4, size.height / 2 + 5));
        const cv::Rect box = cv::Rect(at, patch) & cv::Rect({}, size);
        picture(box).setTo(cv::Scalar(rng.uniform(100, 250), rng.uniform(100, 250), 200));
    }
    cv::line(picture, {0, size.height / 3}, {size.width, size.height / 2}, cv::Scalar::all(20), 2);
    return picture;
}

TEST(PlainMask, RowsAloneAsInTheWholePicture) {
    cv::RNG rng(11);
    for (int i = 0; i < 60; ++i) {
        const cv::Mat picture = patchyPicture(rng, {rng.uniform(8, 70), rng.uniform(1, 50)});
        const cv::Mat whole = plainMask(picture);
        const int start = rng.uniform(0, picture.rows);
        const cv::Range rows(start, rng.uniform(start, picture.rows) + 1);
        const cv::Mat part = plainMask(picture, rows);
        ASSERT_EQ(part.size(), cv::Size(picture.cols, rows.size()));
        EXPECT_EQ(cv::countNonZero(part != whole.rowRange(rows)), 0)
            << "rows " << rows.start << " to " << rows.end << " of " << picture.size;
    }
}

TEST(PlainMask, FindsThePlainPatches) {
    // Stripes wider than print, around a plain page.
    cv::Mat picture(40, 60, CV_8UC3, cv::Scalar::all(200));
    for (int x = 0; x < picture.cols; x += 12)
        picture.colRange(x, std::min(x + 6, picture.cols)).setTo(cv::Scalar::all(40));
    picture(cv::Rect(10, 10, 30, 20)).setTo(cv::Scalar(220, 230, 240));
    const cv::Mat plain = plainMask(picture);
    EXPECT_EQ(plain.at<std::uint8_t>(20, 25), 255);
    EXPECT_EQ(plain.at<std::uint8_t>(2, 6), 0);  // where a stripe meets the next
}

}  // namespace
}  // namespace kv::analysis
