// The picture a view shows, made from a camera frame: scan-area crop, region of interest, flips
// and rotation, colour mode.
//
// The preview never builds that picture at the frame's size. Crops are rectangles of the
// frame; flips and rotation commute with scaling; so the part of the picture that falls into
// the window is scaled straight out of the frame and only then flipped, rotated and coloured:
//
//   frame --crop rect--> frame(crop) --resize / warp--> window-sized --orient--> --colour--> canvas
//
// which costs about one resize of the frame whatever the settings.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "preview/view_state.h"
#include "registry/scan_area.h"

namespace kv {

// Flips then a turn. Any combination is one of eight orientations.
struct Orientation {
    bool hflip = false;
    bool vflip = false;
    int quarterTurns = 0;  // clockwise, 0..3
};

// The view's orientation: rotation 90 a clockwise quarter turn, 180 a half turn, 270 and -90
// an anticlockwise quarter turn, other values none.
Orientation orientationOf(const ViewState& state);

bool swapsAxes(const Orientation& orientation);
cv::Size orientedSize(cv::Size size, const Orientation& orientation);

// src flipped and turned into dst (which must not share memory with src). dst keeps its
// buffer when it already has the oriented size and type, so it may be a view into a canvas.
void orient(const cv::Mat& src, cv::Mat& dst, const Orientation& orientation);

// The part of the unoriented picture that becomes rect of the oriented one (orientedSize is
// the oriented picture's size).
cv::Rect unorientRect(cv::Rect rect, cv::Size orientedSize, const Orientation& orientation);

// The scan rectangle: an area's fractions times the frame size, truncated; the whole frame
// without an area.
cv::Rect scanRectangle(const std::optional<ScanArea>& area, cv::Size frame);

// The crop of the frame the view shows, in frame pixels. cropToScan: the scan rectangle crops
// when it is smaller than the frame on any side (a rectangle reaching outside the frame is
// cut at its edges, one outside it altogether crops nothing). Then the region of interest,
// when x >= 0, y >= 0, width > 0, height > 0, x < W, width <= W, y < H and height <= H for the
// frame's W x H: cut out of the picture so far, stopping at its edges, ignored when nothing of
// it remains.
cv::Rect pictureCrop(cv::Size frame, std::optional<cv::Rect> scanCrop, const SubImage& roi);

enum class ColourMode { Colour, Grey, BlackAndWhite };

struct ColourSettings {
    ColourMode mode = ColourMode::Colour;
    int level = 128;  // black and white: grey levels above it become white
};

// devColor 1 grey, 2 black and white, anything else colour.
ColourMode colourModeOf(int devColor);

// In place on a BGR picture; grey levels as otsuThreshold counts them.
void applyColour(cv::Mat& bgr, const ColourSettings& colour);

// Buffers a thread reuses from frame to frame.
struct PictureScratch {
    cv::Mat unoriented;
};

// Draws the visible part of frame(crop), oriented, stretched into display (window pixels, may
// reach beyond the canvas), into canvas (BGR). Answers the part of the canvas it drew, empty
// when display misses the canvas.
ViewRect drawPicture(const cv::Mat& frame, cv::Rect crop, const Orientation& orientation,
                     ViewRect display, cv::Mat& canvas, PictureScratch& scratch);

// The split-capture guide drawn into a picture of the given size shown at display: three
// green columns at its centre, 16 rows on and 4 off counted from its bottom.
void drawSplitLine(cv::Mat& canvas, cv::Size picture, ViewRect display);

}  // namespace kv
