#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// A reduced copy for the fast search, always BGR: the picture shrunk by a whole factor, each
// pixel standing for a factor x factor block.
struct ReducedPicture {
    cv::Mat bgr;     // CV_8UC3
    int factor = 1;  // picture pixels per reduced pixel, in each direction

    // Picture coordinates (pixel centres at whole numbers) of a reduced-copy point, and back.
    cv::Point2f toPicture(cv::Point2f p) const {
        const float k = static_cast<float>(factor);
        return {p.x * k + (k - 1) / 2, p.y * k + (k - 1) / 2};
    }
    cv::Point2f fromPicture(cv::Point2f p) const {
        const float k = static_cast<float>(factor);
        return {(p.x - (k - 1) / 2) / k, (p.y - (k - 1) / 2) / k};
    }
};

// The factor is the whole number bringing the width closest to targetWidth (1 for small pictures).
ReducedPicture reducePicture(const cv::Mat& picture, int targetWidth);

}  // namespace kv::analysis
