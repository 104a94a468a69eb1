// The desk under the camera: wood, cloth, bold patterns, a plain light grey nearly as light as
// paper, or a dark surface. Drawn at reduced resolution and scaled up to the frame.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "random.h"
#include "scene.h"

namespace kv::scenegen {

struct DeskPicture {
    cv::Mat image;        // BGR CV_8UC3 of the frame's size
    std::string pattern;  // of a patterned desk: "stripes", "gingham", "dots" or "mosaic"
};

DeskPicture renderDesk(Desk desk, cv::Size frame, Random& random);

}  // namespace kv::scenegen
