/*
 * Turns the first quadrilateral from findDocuments into a skew angle and an upright rectangle, and
 * applies such a pair to pixels. autoCrop only measures: it averages the directions of the sides,
 * then carries the four corners through the matrix of that rotation without warping the picture.
 * applyAutoCrop repeats the rotation on the pixels and cuts, so the rectangle fits only a picture
 * of the size that was measured.
 */
#include "analysis/auto_crop.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "analysis/document_finder.h"

namespace kv::analysis {
namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// The rotation about the picture's centre into the enlarged canvas, and that canvas's size.
cv::Mat rotationInto(cv::Size size, double angleDegrees, cv::Size& canvas) {
    const double a = angleDegrees / kDegrees;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    const double w = size.width;
    const double h = size.height;
    // The tiny margin keeps rounding noise from adding a column at exact angles.
    canvas = cv::Size(static_cast<int>(std::ceil(w * c + h * s - 1e-6)),
                      static_cast<int>(std::ceil(w * s + h * c - 1e-6)));
    cv::Mat m = cv::getRotationMatrix2D(
        cv::Point2f(static_cast<float>((w - 1) / 2), static_cast<float>((h - 1) / 2)), angleDegrees,
        1.0);
    // Half of the canvas growth moves the picture's centre onto the canvas's: with w = 100 and a
    // canvas 120 wide, 49.5 + 10 = 59.5, which is (120 - 1) / 2.
    m.at<double>(0, 2) += (canvas.width - w) / 2;
    m.at<double>(1, 2) += (canvas.height - h) / 2;
    return m;
}

// Skew of the outline's sides folded into [-45, 45) degrees, averaged on the doubled-doubled
// angle so sides at 89 and -89 degrees agree.
double skewDegrees(const Quad& quad) {
    double sx = 0;
    double sy = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f d = quad.corners[(i + 1) % 4] - quad.corners[i];
        const double length = std::hypot(d.x, d.y);
        const double theta = std::atan2(d.y, d.x);
        // Four times the angle makes directions a quarter turn apart coincide, so all four sides
        // vote together, long ones counting more. Sides at 3, 93, 183 and 273 degrees all land on
        // 12, and a quarter of that gives 3.
        sx += length * std::cos(4 * theta);
        sy += length * std::sin(4 * theta);
    }
    return std::atan2(sy, sx) / 4 * kDegrees;
}

}  // namespace

cv::Mat rotatePicture(const cv::Mat& picture, double angleDegrees) {
    if (picture.empty()) return {};
    const double turns = angleDegrees / 90.0;
    const double nearest = std::round(turns);
    if (std::abs(turns - nearest) < 1e-9) {
        // The remainder of a negative number is negative in C++, hence the added 4: -90 degrees
        // gives -1, then 3, the clockwise case.
        const int quarter = ((static_cast<int>(nearest) % 4) + 4) % 4;
        cv::Mat out;
        switch (quarter) {
            case 0:
                return picture.clone();
            case 1:
                cv::rotate(picture, out, cv::ROTATE_90_COUNTERCLOCKWISE);
                return out;
            case 2:
                cv::rotate(picture, out, cv::ROTATE_180);
                return out;
            default:
                cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE);
                return out;
        }
    }
    cv::Size canvas;
    const cv::Mat m = rotationInto(picture.size(), angleDegrees, canvas);
    cv::Mat out;
    cv::warpAffine(picture, out, m, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
    return out;
}

cv::Mat applyAutoCrop(const cv::Mat& picture, const AutoCropResult& result) {
    const cv::Mat rotated = rotatePicture(picture, result.angleDegrees);
    // Clipping comes first because taking a submatrix outside the picture throws.
    const cv::Rect cut = result.rect & cv::Rect(0, 0, rotated.cols, rotated.rows);
    if (cut.empty()) return {};
    return rotated(cut).clone();
}

std::optional<AutoCropResult> autoCrop(const cv::Mat& picture) {
    if (picture.empty() || picture.depth() != CV_8U) return std::nullopt;
    const auto quads = findDocuments(picture);
    if (quads.empty()) return std::nullopt;
    const Quad& quad = quads.front();
    // Narrowed to float before the matrix is built, so the rectangle is measured at exactly the
    // angle the result stores.
    const float angle = static_cast<float>(skewDegrees(quad));

    cv::Size canvas;
    const cv::Mat m = rotationInto(picture.size(), angle, canvas);
    std::vector<cv::Point2f> turned;
    cv::transform(std::vector<cv::Point2f>(quad.corners.begin(), quad.corners.end()), turned, m);
    const Quad upright = orderCorners(std::span<const cv::Point2f, 4>(turned.data(), 4));
    // The corners are read as top left, top right, bottom right, bottom left.
    const auto& c = upright.corners;
    // Opposite sides averaged: with a little perspective the page is not a perfect rectangle and
    // the mean edge shows least desk while cutting least paper.
    const double left = (c[0].x + c[3].x) / 2;
    const double right = (c[1].x + c[2].x) / 2;
    const double top = (c[0].y + c[1].y) / 2;
    const double bottom = (c[2].y + c[3].y) / 2;
    cv::Rect rect(
        cv::Point(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))),
        cv::Point(static_cast<int>(std::lround(right)), static_cast<int>(std::lround(bottom))));
    rect &= cv::Rect(0, 0, canvas.width, canvas.height);
    // After clipping, a sliver under two pixels either way counts as no document.
    if (rect.width < 2 || rect.height < 2) return std::nullopt;
    return AutoCropResult{rect, angle};
}

}  // namespace kv::analysis
