// What the camera adds: a little defocus, sensor noise and the artefacts of JPEG compression.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"

namespace kv::scenegen {

void applyBlur(cv::Mat& bgr, Random& random);
// Grain from a tile computed once per process, placed at a random offset and scaled to a
// random strength: cheap at any frame size.
void applyNoise(cv::Mat& bgr, Random& random);
void applyJpeg(cv::Mat& bgr, Random& random);

}  // namespace kv::scenegen
