/*
 * Gathers the scene's light in three low-resolution layers and applies them to the picture in one
 * go. addGradient multiplies into the colour gain, addCastShadows merges into the soft darkness,
 * and other code draws contact shadows straight into the mask it gets from contactShadow().
 * apply() takes the darker of the two shadow layers, turns it into a factor on the gain, and
 * scales the result up to the frame. It does nothing until a layer has been marked active, so
 * whoever draws into the contact mask must also call markActive(). The layers have to be filled
 * before apply() runs.
 */
#include "lighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "texture_tools.h"
#include "workspace.h"

namespace kv::scenegen {

// soft_ and contact_ take their size from light_, so light_ must stay declared before them in the
// class. A 1920 x 1080 frame gets layers of 480 x 270; tiny frames get at least 4 pixels a side.
Lighting::Lighting(cv::Size frame)
    : frame_(frame),
      scale_(0.25),
      light_(cv::Size(std::max(frame.width / 4, 4), std::max(frame.height / 4, 4)), CV_32FC3,
             cv::Scalar::all(1)),
      soft_(light_.size(), CV_32F, cv::Scalar(0)),
      contact_(light_.size(), CV_8U, cv::Scalar(0)) {}

void Lighting::addGradient(Random& random) {
    active_ = true;
    // Smooth enough to work out at a sixteenth of the frame and scale up.
    const cv::Size size(std::max(light_.cols / 4, 4), std::max(light_.rows / 4, 4));
    cv::Mat coarse(size, CV_32FC3);
    const double angle = random.uniform(0, 2 * std::numbers::pi);
    const double low = random.uniform(0.6, 0.85), high = random.uniform(0.98, 1.06);
    // A lamp: brighter around a point, usually off to one side.
    const cv::Point2d lamp(random.uniform(-0.3, 1.3) * size.width,
                           random.uniform(-0.3, 1.3) * size.height);
    const double lampReach = random.uniform(0.5, 1.2) * std::hypot(size.width, size.height);
    const double lampWeight = random.uniform(0.0, 0.6);
    const double vignette = random.uniform(0.0, 0.25);
    const cv::Vec3f tint(static_cast<float>(random.uniform(0.94, 1.0)), 1.0f,
                         static_cast<float>(random.uniform(0.96, 1.04)));

    const cv::Point2d direction(std::cos(angle), std::sin(angle));
    // Half the extent of the grid along the gradient's direction, so t runs from about 0 on one
    // side to 1 on the other at whatever angle. For a horizontal direction and a width of 120,
    // half is 60: x = 0 gives t = 0 and x = 60 gives 0.5.
    const double half =
        std::abs(direction.x) * size.width / 2 + std::abs(direction.y) * size.height / 2;
    const cv::Point2d middle(size.width / 2.0, size.height / 2.0);
    const double corner = std::hypot(middle.x, middle.y);
    for (int y = 0; y < size.height; ++y) {
        auto* row = coarse.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const cv::Point2d p(x, y);
            const double t = std::clamp(((p - middle).dot(direction) / half + 1) / 2, 0.0, 1.0);
            const double linear = low + (high - low) * t;
            const double lampLight = std::exp(-cv::norm(p - lamp) / lampReach);
            const double r = cv::norm(p - middle) / corner;
            // Blends the straight gradient with the lamp's falloff, which is 1 at the lamp itself,
            // then darkens towards the corners. There r is 1, so a vignette of 0.25 leaves 75 % of
            // the light.
            const double gain = (linear * (1 - lampWeight) + high * lampWeight * lampLight) *
                                (1 - vignette * r * r);
            row[x] = tint * static_cast<float>(gain);
        }
    }
    cv::Mat gain;
    cv::resize(coarse, gain, light_.size(), 0, 0, cv::INTER_LINEAR);
    // Multiplied in rather than assigned, so a second call adds to the first.
    light_ = light_.mul(gain);
}

void Lighting::addCastShadows(Random& random) {
    active_ = true;
    // Soft enough to draw at a quarter of the light's resolution.
    const cv::Size size(std::max(soft_.cols / 4, 4), std::max(soft_.rows / 4, 4));
    cv::Mat shape(size, CV_8U, cv::Scalar(0));
    const double unit = std::min(size.width, size.height);
    const int shadows = random.integer(1, 2);
    for (int i = 0; i < shadows; ++i) {
        if (random.chance(0.6)) {
            // An arm reaching in from an edge with a hand at its end.
            const double side = random.integer(0, 3);
            const double along = random.uniform(0.15, 0.85);
            const cv::Point2d from =
                side == 0   ? cv::Point2d(along * size.width, -unit * 0.2)
                : side == 1 ? cv::Point2d(size.width + unit * 0.2, along * size.height)
                : side == 2 ? cv::Point2d(along * size.width, size.height + unit * 0.2)
                            : cv::Point2d(-unit * 0.2, along * size.height);
            const cv::Point2d middle(size.width / 2.0, size.height / 2.0);
            const cv::Point2d towards = middle - from;
            const double reach = random.uniform(0.35, 0.75);
            const cv::Point2d hand =
                from + towards * reach +
                cv::Point2d(random.normal(0, unit * 0.1), random.normal(0, unit * 0.1));
            const int armWidth = std::max(1, static_cast<int>(unit * random.uniform(0.12, 0.2)));
            cv::line(shape, from, hand, cv::Scalar(255), armWidth, cv::LINE_AA);
            const double angle = std::atan2(towards.y, towards.x) * 180 / std::numbers::pi;
            cv::ellipse(
                shape, hand,
                cv::Size(static_cast<int>(armWidth * 0.9), static_cast<int>(armWidth * 0.7)), angle,
                0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        } else {
            // A straight-edged shade over one side: a person or the camera's own head.
            const double depth = random.uniform(0.1, 0.35);
            // Slants the shade's edge by raising one end and lowering the other: with depth 0.3
            // and tilt 0.1, the shade from the top reaches 20 % down on the left and 40 % on the
            // right.
            const double tilt = random.uniform(-0.15, 0.15);
            std::vector<cv::Point> band;
            switch (random.integer(0, 3)) {
                case 0:
                    band = {{0, 0},
                            {size.width, 0},
                            cv::Point2d(size.width, size.height * (depth + tilt)),
                            cv::Point2d(0, size.height * (depth - tilt))};
                    break;
                case 1:
                    band = {cv::Point2d(0, size.height * (1 - depth - tilt)),
                            cv::Point2d(size.width, size.height * (1 - depth + tilt)),
                            {size.width, size.height},
                            {0, size.height}};
                    break;
                case 2:
                    band = {{0, 0},
                            cv::Point2d(size.width * (depth + tilt), 0),
                            cv::Point2d(size.width * (depth - tilt), size.height),
                            {0, size.height}};
                    break;
                default:
                    band = {cv::Point2d(size.width * (1 - depth - tilt), 0),
                            {size.width, 0},
                            {size.width, size.height},
                            cv::Point2d(size.width * (1 - depth + tilt), size.height)};
                    break;
            }
            cv::fillConvexPoly(shape, band, cv::Scalar(255), cv::LINE_AA);
        }
    }
    // Both shadows share one mask, drawn at full value, so where they overlap they do not grow
    // darker; one blur and one strength then serve them both.
    const double softness = unit * random.uniform(0.02, 0.08);
    cv::Mat blurred;
    cv::GaussianBlur(shape, blurred, cv::Size(), softness);
    const double strength = random.uniform(0.2, 0.45);
    cv::Mat darkness, full;
    blurred.convertTo(darkness, CV_32F, strength / 255);
    cv::resize(darkness, full, soft_.size(), 0, 0, cv::INTER_LINEAR);
    // The maximum keeps overlapping shadows from adding up, and the darkness below 1, however
    // often this is called.
    soft_ = cv::max(soft_, full);
}

void Lighting::apply(cv::Mat& bgr) const {
    if (!active_) return;
    cv::Mat contact;
    // In low-resolution pixels, so about 5 pixels of the frame.
    cv::GaussianBlur(contact_, contact, cv::Size(), 1.2);
    cv::Mat darkness;
    contact.convertTo(darkness, CV_32F, 1.0 / 255);
    darkness = cv::max(darkness, soft_);
    cv::Mat keep = 1 - darkness;
    cv::Mat keep3;
    cv::Mat channels[] = {keep, keep, keep};
    cv::merge(channels, 3, keep3);
    cv::Mat gain = light_.mul(keep3);
    // 128 stands for 1: room for a little brightening.
    cv::Mat gain8;
    // Eight bits hold gains up to 255 / 128, just under 2; higher ones saturate. A gain of 0.75 is
    // stored as 96 and turns a pixel of 200 into 200 * 96 / 128 = 150.
    gain.convertTo(gain8, CV_8UC3, 128);
    // A reference, so resize writes into the workspace's own matrix and allocates again only if
    // the size or type differs.
    cv::Mat& full = workspace().gain;
    cv::resize(gain8, full, frame_, 0, 0, cv::INTER_LINEAR);
    // Needs bgr to have the size given to the constructor and three 8-bit channels, like the gain.
    cv::multiply(bgr, full, bgr, 1.0 / 128);
}

}  // namespace kv::scenegen
