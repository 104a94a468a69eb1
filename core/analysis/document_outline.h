#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "analysis/quad.h"

namespace kv::analysis {

// A straight side of a document outline: a point on it and its unit direction.
struct SideLine {
    cv::Point2f point;
    cv::Point2f direction;
    bool onFrame = false;  // the frame's edge standing in for a side cut off by it
};

// Both ends of a stretch from a to b within `slack` pixels of the same edge of the frame, or past
// it.
bool alongFrameEdge(cv::Point2f a, cv::Point2f b, cv::Size frame, float slack);

// The side line from a through b.
SideLine sideThrough(cv::Point2f a, cv::Point2f b);

// Where two side lines cross; nullopt when they are (nearly) parallel.
std::optional<cv::Point2f> intersectSides(const SideLine& p, const SideLine& q);

// Moves the side parallel to itself, `distance` away from the point `inside` (negative: towards
// it); moved off the frame's edge, it is a side of its own.
void moveSide(SideLine& side, cv::Point2f inside, float distance);

// A document found on the reduced picture: four sides in order around the outline.
struct Outline {
    std::array<SideLine, 4> sides;
    double regionArea = 0;  // of the foreground region it came from, reduced pixels
};

// Where side i of the outline begins and ends: where the sides before and after it cross it;
// nullopt where it runs parallel to either.
std::optional<std::array<cv::Point2f, 2>> sideSpan(const Outline& outline, std::size_t i);

// How a region's outline takes the frame's edge for a side: only where fewer than four runs of
// its own exist, or, for a page the frame cuts at a corner, before its own short runs (the
// corner rounded off where the region meets the frame), wherever the simplified hull runs along
// the edge.
enum class FrameSides { Fallback, BeforeShortRuns };

// The outline of one foreground region (its outer contour in a picture of size frame) if it
// looks like a document: the region's hull simplified, its longest straight runs taken as the
// sides (the frame's edge as `frameSides` says), neighbouring sides intersected. nullopt for
// regions far from four-sided.
std::optional<Outline> outlineRegion(const std::vector<cv::Point>& contour, cv::Size frame,
                                     FrameSides frameSides = FrameSides::Fallback);

// Whether the region an outline came from fills its part inside the frame, neither much less
// (not one document alone: two joined, a hand with the page) nor much more.
bool looksWhole(const std::optional<Outline>& outline, cv::Size frame);

// Corners of an outline (side i meets side i+1), or nullopt when sides are parallel.
std::optional<Quad> outlineCorners(const Outline& outline);

}  // namespace kv::analysis
