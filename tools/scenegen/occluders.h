// Things over the documents: a hand holding a page by its edge (the thumb on the page, the
// palm, the other fingers and the arm outside it) or a pen lying across a page. Planned first,
// so their shadows go into the light before they are drawn over everything.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "layout.h"
#include "lighting.h"
#include "random.h"

namespace kv::scenegen {

struct OccluderShape {
    enum class Form { Capsule, Ellipse, Triangle } form = Form::Capsule;
    cv::Point2d a, b, c;  // capsule: a to b; ellipse: centre a, semi-axes b; triangle: a, b, c
    double width = 1;     // capsule width, ellipse angle in degrees
    cv::Scalar colour;
    double height = 1;  // above the desk, in millimetres: how far its shadow falls
};

struct Occluders {
    std::vector<OccluderShape> shapes;  // bottom first
};

Occluders planOccluders(const std::vector<Placement>& documents, cv::Size frame, double pxPerMm,
                        Random& random);
void castShadows(const Occluders& occluders, double pxPerMm, Lighting& lighting, Random& random);
void drawOccluders(const Occluders& occluders, cv::Mat& bgr);

}  // namespace kv::scenegen
