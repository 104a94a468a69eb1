#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// The 8-bit mask dilated by cv::getStructuringElement(cv::MORPH_ELLIPSE, {size, size}) about its
// centre, as cv::dilate does it, at a fraction of the cost for a large disk: each of the disk's
// rows is a run of pixels centred on its middle, so the dilation is the largest of the mask's
// dilations along each row's run, shifted by the row's offset.
cv::Mat dilateByDisk(const cv::Mat& mask, int size);

}  // namespace kv::analysis
