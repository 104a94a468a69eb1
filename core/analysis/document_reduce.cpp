#include "analysis/document_reduce.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace kv::analysis {

ReducedPicture reducePicture(const cv::Mat& picture, int targetWidth) {
    ReducedPicture out;
    cv::Mat bgr = picture;
    if (picture.channels() == 1) cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    if (picture.channels() == 4) cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    const int k = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(bgr.cols) / std::max(1, targetWidth))));
    out.factor = k;
    if (k == 1 || bgr.cols / k < 8 || bgr.rows / k < 8) {
        out.factor = 1;
        out.bgr = bgr.data == picture.data ? bgr.clone() : bgr;
        return out;
    }
    // Linear interpolation at an exact whole factor samples the 2 x 2 pixels around each block's
    // centre: a third of the cost of a true block mean, and the finder smooths its features
    // afterwards anyway.
    cv::resize(bgr, out.bgr, cv::Size(), 1.0 / k, 1.0 / k, cv::INTER_LINEAR);
    return out;
}

}  // namespace kv::analysis
