// Where things lie: an overhead camera looking almost straight down at the desk (a small tilt,
// a lens of ordinary field of view), and the documents placed on the desk without overlapping,
// all inside the frame but one that a scene may want cut by the frame's edge.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <vector>

#include "random.h"

namespace kv::scenegen {

// Maps desk coordinates (pixels of the frame the camera would see looking straight down) to
// picture coordinates.
struct Camera {
    cv::Matx33d deskToPicture = cv::Matx33d::eye();

    cv::Point2d project(const cv::Point2d& desk) const;
    cv::Point2d unproject(const cv::Point2d& picture) const;
};

Camera makeCamera(cv::Size frame, Random& random);

struct Placement {
    // The document's own corners, top-left, top-right, bottom-right, bottom-left of the
    // flat document as printed, in picture coordinates (clockwise on screen).
    std::array<cv::Point2d, 4> corners;
};

struct Layout {
    double pxPerMm = 1;                 // on the desk, before perspective
    std::vector<Placement> placements;  // in the order of sizesMm
};

// Places documents of the given sizes (millimetres, as printed). With cutFirst, the first one
// hangs over a frame edge with a part of it outside the picture. When they do not fit at the
// camera's scale, the scale shrinks until they do; no placements only for an absurd frame.
Layout placeDocuments(const std::vector<cv::Size2d>& sizesMm, bool cutFirst, const Camera& camera,
                      cv::Size frame, Random& random);

}  // namespace kv::scenegen
