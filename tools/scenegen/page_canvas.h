// A flat document being drawn: millimetre coordinates on top of a pixel canvas, so what is
// drawn (and every random draw behind it) does not depend on the resolution it is drawn at.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "random.h"
#include "text_lines.h"

namespace kv::scenegen {

class PageCanvas {
public:
    // Draws into buffer, which is resized to fit and keeps the pixels after the canvas goes.
    PageCanvas(cv::Size2d sizeMm, double pxPerMm, const cv::Scalar& paper, cv::Mat& buffer);

    cv::Mat& pixels() { return pixels_; }  // BGR CV_8UC3
    cv::Size2d sizeMm() const { return sizeMm_; }
    double pxPerMm() const { return pxPerMm_; }

    cv::Point px(double xMm, double yMm) const;
    cv::Rect rect(double xMm, double yMm, double wMm, double hMm) const;
    int thickness(double mm) const;  // at least one pixel

    void fill(double x, double y, double w, double h, const cv::Scalar& colour);
    void frame(double x, double y, double w, double h, const cv::Scalar& colour, double lineMm);
    void line(double x0, double y0, double x1, double y1, const cv::Scalar& colour, double lineMm);
    void polyline(const std::vector<cv::Point2d>& pointsMm, const cv::Scalar& colour,
                  double lineMm);
    void disc(double x, double y, double radius, const cv::Scalar& colour);
    void ring(double x, double y, double radius, const cv::Scalar& colour, double lineMm);
    // Multiplies the area by colour / 255, as a highlighter or a stamp's ink does.
    void tint(double x, double y, double w, double h, const cv::Scalar& colour);
    // One line of words with the glyphs heightMm tall; answers the width drawn in millimetres.
    double text(double x, double y, double w, double heightMm, TextStyle style,
                const cv::Scalar& ink, Align align, Random& random);
    // A picture: a soft landscape of colours, or a head and shoulders.
    void photo(double x, double y, double w, double h, bool portrait, Random& random);

private:
    cv::Size2d sizeMm_;
    double pxPerMm_;
    cv::Mat pixels_;
};

}  // namespace kv::scenegen
