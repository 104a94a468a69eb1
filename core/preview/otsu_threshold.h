// Otsu's threshold as every part of the library computes it (preview, captures, automatic
// capture): a 256-bin histogram of grey levels, each 24-bit pixel in the bin
// truncate(0.299 R + 0.587 G + 0.114 B), each 8-bit pixel in the bin of its value, then the
// level that best separates dark from light, scored in single precision.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>

namespace kv {

using GreyHistogram = std::array<std::uint32_t, 256>;

// The grey level of a BGR pixel: the real value truncated, computed exactly in integers.
inline int greyLevel(int blue, int green, int red) {
    return (299 * red + 587 * green + 114 * blue) / 1000;
}

// Histogram of every step-th pixel of every step-th row (step 1: all of them) of a CV_8UC1 or
// CV_8UC3 (BGR) image; empty for other types.
GreyHistogram greyHistogram(const cv::Mat& image, int step = 1);

// The t in 1..254 with the largest score, the first of equal ones; 0 when every score is 0.
int otsuFromHistogram(const GreyHistogram& histogram);

// Of the whole image; 0 for types other than CV_8UC1 and CV_8UC3.
int otsuThreshold(const cv::Mat& image);

// The sampling step the preview uses for a picture this size: 1 up to 1.5 megapixels, 2
// above. Every frame pays for this histogram; a quarter of the pixels lands within one level
// of the whole picture's threshold on camera pictures (tested), which wider steps do not.
int previewHistogramStep(cv::Size size);

// Grey levels (greyLevel) of a BGR image into a CV_8UC1 image of its size.
void greyLevels(const cv::Mat& bgr, cv::Mat& grey);

}  // namespace kv
