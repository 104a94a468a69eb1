#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <span>
#include <vector>

namespace kv::analysis {

// A document outline: corners clockwise from the top-left, in picture pixels, rows from the top.
struct Quad {
    std::array<cv::Point2f, 4> corners;
};

double quadArea(const Quad& quad);

// The mean of its corners.
cv::Point2f quadCentre(const Quad& quad);

// The part of the convex polygon `subject` inside the convex polygon `clip`, either winding.
// Unlike cv::intersectConvexConvex it copes with edges the two share, such as two outlines cut by
// the same side of the frame.
std::vector<cv::Point2f> clipConvex(const std::vector<cv::Point2f>& subject,
                                    const std::vector<cv::Point2f>& clip);

// Area of a simple polygon, 0 below three corners.
double polygonArea(const std::vector<cv::Point2f>& polygon);

// Area the two convex outlines have in common.
double overlapArea(const Quad& a, const Quad& b);

// What of the outline lies in the frame (its convex hull, cut to the frame): detections may stick
// out of the picture. Empty when the outline is degenerate.
std::vector<cv::Point2f> clippedToFrame(const Quad& quad, cv::Size frame);

// What of an outline lies in the frame, and its area: an outline compared with many others is
// clipped once.
struct FramePart {
    std::vector<cv::Point2f> polygon;
    double area = 0;
};
FramePart framePart(const Quad& quad, cv::Size frame);

// Intersection over union of the two outlines, both clipped to the frame first; 0 when either
// is empty or degenerate inside the frame.
double jaccard(const Quad& a, const Quad& b, cv::Size frame);
double jaccard(const FramePart& a, const FramePart& b);

// How far p lies inside the quadrilateral: its distance to the nearest side's line, negative
// outside.
float depthInside(const Quad& quad, cv::Point2f p);

// Puts four corners of a convex outline in the order Quad promises: clockwise on screen
// (rows growing downwards), starting with the corner nearest the top-left.
Quad orderCorners(std::span<const cv::Point2f, 4> corners);

// True when the four corners form a convex quadrilateral with no fold and no zero side.
bool isConvexQuad(const Quad& quad);

}  // namespace kv::analysis
