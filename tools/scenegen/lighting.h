// The light on the desk as one smooth gain per pixel, built at a quarter of the frame's size:
// uneven light (a lamp to one side, vignetting, a tint), soft cast shadows (an arm, the camera
// head) and the short shadows of objects lying on the page. Applied in one multiplication.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"

namespace kv::scenegen {

class Lighting {
public:
    explicit Lighting(cv::Size frame);

    void addGradient(Random& random);
    void addCastShadows(Random& random);

    // Drawn into by objects over the page (in frame pixels, scaled here); sharp-edged until
    // apply() softens it a little.
    cv::Mat& contactShadow() { return contact_; }
    double scale() const { return scale_; }  // low-resolution pixels per frame pixel

    bool active() const { return active_; }
    void markActive() { active_ = true; }
    void apply(cv::Mat& bgr) const;

private:
    cv::Size frame_;
    double scale_;
    cv::Mat light_;    // CV_32FC3 gain, 1 = unchanged
    cv::Mat soft_;     // CV_32F darkness 0..1 of cast shadows, already soft
    cv::Mat contact_;  // CV_8U darkness 0..255 of contact shadows
    bool active_ = false;
};

}  // namespace kv::scenegen
