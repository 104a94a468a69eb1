#pragma once

#include <opencv2/core.hpp>
#include <span>

namespace kv::analysis {

// The centre nearest to the colour (least squared distance), the first of equally near ones.
int nearestCentre(const cv::Vec3f& colour, std::span<const cv::Vec3f> centres);

// nearestCentre of each colour, into `nearest` (as long as `colours`): four colours at a time,
// for the clustering's rounds over every sample.
void nearestCentres(std::span<const cv::Vec3f> colours, std::span<const cv::Vec3f> centres,
                    std::span<int> nearest);

}  // namespace kv::analysis
