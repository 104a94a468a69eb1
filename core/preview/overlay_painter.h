// What the preview draws over the picture: the selection rectangle, the scan-area frame with
// its label, face and document outlines, and the zoom rate. All in window pixels, with Cairo
// on the composed canvas before it is put into the window.
#pragma once

#include <cairo.h>

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "preview/view_state.h"

namespace kv {

// Cairo on a BGR canvas. Cairo has no 24-bit format, so the canvas is widened into a reused
// 32-bit buffer at the first context() and narrowed back by finish() (or the destructor);
// frames without overlays never pay for it.
class OverlayCanvas {
public:
    explicit OverlayCanvas(cv::Mat& bgr) : bgr_(bgr) {}
    ~OverlayCanvas() { finish(); }
    OverlayCanvas(const OverlayCanvas&) = delete;
    OverlayCanvas& operator=(const OverlayCanvas&) = delete;

    // nullptr when Cairo cannot draw on a canvas this size.
    cairo_t* context();
    void finish();

private:
    cv::Mat& bgr_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// The selection: a one-pixel blue frame, four blue 4 x 4 handles at the middles of the sides,
// and everything outside it darkened by black at opacity 128 / 255.
void paintSelection(cairo_t* cr, ViewRect selection, cv::Size client);

// The scan-area frame: the selection's frame and darkening without handles, and the area's
// name in red at 5 pixels above and left of its corner.
void paintScanFrame(cairo_t* cr, ViewRect frame, cv::Size client, const std::string& label);

// Rectangles with a green pen 5 pixels wide.
void paintFaces(cairo_t* cr, const std::vector<ViewRect>& faces);

// Closed outlines corner 1 -> 2 -> 3 -> 4 -> 1 with a blue pen 5 pixels wide.
using Outline = std::array<cv::Point, 4>;
void paintDocumentOutlines(cairo_t* cr, const std::vector<Outline>& outlines);

// "%.02f%%" of rate x 100.
std::string zoomRateText(float zoomRate);
// The zoom rate in black on white, 宋体 40 pixels high and 20 wide, centred in the client.
void paintZoomRate(cairo_t* cr, float zoomRate, cv::Size client);

}  // namespace kv
