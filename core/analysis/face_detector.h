#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace kv::analysis {

// Frontal faces in a BGR (or grey, BGRx) 8-bit picture, as rectangles in the picture's own
// pixels, rows from the top, largest first. Empty when there is none, the picture is unusable or
// no face model is installed. Faces smaller than about 1/30 of the picture's longer side are not
// looked for.
std::vector<cv::Rect> detectFaces(const cv::Mat& bgr);

// The folder holding the face models in use (from the opencv-data package), empty when none.
std::string faceModelFolder();

}  // namespace kv::analysis
