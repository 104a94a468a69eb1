#pragma once

// Single-document auto-crop: the skew angle of the main document and its rectangle in the picture
// rotated by that angle.
//
// Convention: angleDegrees is counter-clockwise on screen (OpenCV's getRotationMatrix2D sign).
// Rotating the picture by it about its centre, on a canvas enlarged to hold the whole rotated
// picture (bilinear, uncovered areas white), and cropping that to rect gives the upright document.

#include <opencv2/core.hpp>
#include <optional>

namespace kv::analysis {

struct AutoCropResult {
    cv::Rect rect;       // in the rotated, enlarged canvas, rows from the top
    float angleDegrees;  // counter-clockwise on screen
};

// nullopt when no document is found (callers then leave the picture unchanged).
std::optional<AutoCropResult> autoCrop(const cv::Mat& picture);

// The picture rotated by result.angleDegrees as described above (right angles exact), then cut to
// result.rect (clipped to the canvas). Empty when the rectangle misses the canvas.
cv::Mat applyAutoCrop(const cv::Mat& picture, const AutoCropResult& result);

// Only the rotation step: canvas enlarged, bilinear, uncovered areas white; multiples of 90
// degrees exactly, by transposition and flips.
cv::Mat rotatePicture(const cv::Mat& picture, double angleDegrees);

}  // namespace kv::analysis
