// Small building blocks of the generated textures: smooth random fields and colour ramps,
// computed at low resolution and scaled up, so no per-pixel work is done at full size.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"

namespace kv::scenegen {

// A smooth random field in about [-1, 1], CV_32F of size, with cellsX × cellsY random values
// spread over it (bicubic between them).
cv::Mat smoothNoise(cv::Size size, int cellsX, int cellsY, Random& random);

// Octaves of smoothNoise, each with twice the cells and half the weight; about [-1, 1].
cv::Mat fractalNoise(cv::Size size, int cellsX, int cellsY, int octaves, Random& random);

// Noise per pixel, uniform in [-1, 1], CV_32F: a window of a fixed tile at a random place
// (the tile repeats every 512 pixels).
cv::Mat pixelNoise(cv::Size size, Random& random);

// Maps t (CV_8U) to BGR CV_8UC3 on the straight line from dark (t = 0) to light (t = 255).
cv::Mat colorize(const cv::Mat& t, const cv::Scalar& dark, const cv::Scalar& light);

// value * scale + offset, saturated to CV_8U.
cv::Mat toBytes(const cv::Mat& value, double scale, double offset);

}  // namespace kv::scenegen
