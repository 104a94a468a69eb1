/*
 * Draws the preview's overlays with Cairo over an already composed BGR picture. OverlayCanvas
 * lends out a 32-bit copy of the canvas as a Cairo context, the paint functions draw into that
 * context, and the BGR canvas changes only when finish() converts the copy back. Shapes are
 * gathered into one path and then filled or stroked together. Each paint function leaves the
 * context's settings as it found them, so the order of calls decides only what lies on top.
 */
#include "preview/overlay_painter.h"

#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "preview/text_painter.h"
#include "preview/view_geometry.h"

namespace kv {
namespace {

constexpr Rgb kSelectionBlue{0, 0, 255};
constexpr Rgb kLabelRed{255, 0, 0};
constexpr Rgb kFaceGreen{0, 255, 0};
constexpr Rgb kOutlineBlue{0, 0, 255};
constexpr double kPenWidth = 5.0;

void setColour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// Only adds to the current path; the caller's cairo_fill paints it. All rectangles run the same
// way round, so under Cairo's default winding rule overlapping ones merge instead of cancelling
// out.
void fillRect(cairo_t* cr, int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    cairo_rectangle(cr, left, top, right - left, bottom - top);
}

// The one-pixel frame inside the rectangle's edges.
void frameRect(cairo_t* cr, ViewRect r) {
    if (isEmpty(r)) return;
    // Stays set after the return: paintSelection fills its handles with it.
    setColour(cr, kSelectionBlue);
    fillRect(cr, r.left, r.top, r.right, r.top + 1);
    // Right and bottom are exclusive: with bottom = 100 this strip is row 99.
    fillRect(cr, r.left, r.bottom - 1, r.right, r.bottom);
    fillRect(cr, r.left, r.top, r.left + 1, r.bottom);
    fillRect(cr, r.right - 1, r.top, r.right, r.bottom);
    cairo_fill(cr);
}

// Bands left, right, above and below the rectangle.
void darkenOutside(cairo_t* cr, ViewRect r, cv::Size client) {
    cairo_set_source_rgba(cr, 0, 0, 0, 128.0 / 255.0);
    fillRect(cr, 0, 0, r.left, client.height);
    fillRect(cr, r.right, 0, client.width, client.height);
    // The side bands take the full client height, so these two span only the columns between them.
    // Without overlap and with a single fill, no pixel is darkened twice.
    fillRect(cr, std::max(r.left, 0), 0, std::min(r.right, client.width), r.top);
    fillRect(cr, std::max(r.left, 0), r.bottom, std::min(r.right, client.width), client.height);
    cairo_fill(cr);
}

}  // namespace

cairo_t* OverlayCanvas::context() {
    if (cr_ != nullptr) return cr_;
    if (bgr_.empty() || bgr_.type() != CV_8UC3) return nullptr;
    // One buffer per thread, so only one canvas of a thread may be between context() and finish()
    // at a time.
    thread_local cv::Mat wide;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, bgr_.cols);
    if (stride <= 0) return nullptr;
    if (wide.rows != bgr_.rows || wide.cols != bgr_.cols || static_cast<int>(wide.step) != stride)
        wide = cv::Mat(bgr_.rows, bgr_.cols, CV_8UC4);
    if (static_cast<int>(wide.step) != stride) return nullptr;
    // CAIRO_FORMAT_RGB24 is blue, green, red, unused in memory on little-endian machines.
    cv::cvtColor(bgr_, wide, cv::COLOR_BGR2BGRA);
    // The surface borrows wide's memory, which must not be reallocated until finish() has
    // destroyed the surface.
    surface_ = cairo_image_surface_create_for_data(wide.data, CAIRO_FORMAT_RGB24, wide.cols,
                                                   wide.rows, stride);
    cr_ = cairo_create(surface_);
    // cairo_create reports failure through the context's status, not through a null pointer.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        finish();
        return nullptr;
    }
    return cr_;
}

// Does nothing without a surface, so the destructor may follow an explicit call.
void OverlayCanvas::finish() {
    if (surface_ == nullptr) return;
    // Pending drawing must reach the memory before it is read directly.
    cairo_surface_flush(surface_);
    const cv::Mat wide(cairo_image_surface_get_height(surface_),
                       cairo_image_surface_get_width(surface_), CV_8UC4,
                       cairo_image_surface_get_data(surface_),
                       static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)));
    // After a Cairo error the canvas keeps its picture without overlays.
    if (cr_ != nullptr && cairo_status(cr_) == CAIRO_STATUS_SUCCESS)
        cv::cvtColor(wide, bgr_, cv::COLOR_BGRA2BGR);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
}

void paintSelection(cairo_t* cr, ViewRect selection, cv::Size client) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    frameRect(cr, selection);
    const int cx = selection.left + selection.width() / 2;
    const int cy = selection.top + selection.height() / 2;
    // With left = 100 and right = 300, cx is 200 and the handle covers columns 198 to 201.
    fillRect(cr, cx - 2, selection.top - 2, cx + 2, selection.top + 2);
    fillRect(cr, cx - 2, selection.bottom - 2, cx + 2, selection.bottom + 2);
    fillRect(cr, selection.left - 2, cy - 2, selection.left + 2, cy + 2);
    fillRect(cr, selection.right - 2, cy - 2, selection.right + 2, cy + 2);
    cairo_fill(cr);
    // Comes after the handles, so their outer halves are darkened too.
    darkenOutside(cr, selection, client);
    cairo_restore(cr);
}

void paintScanFrame(cairo_t* cr, ViewRect frame, cv::Size client, const std::string& label) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    frameRect(cr, frame);
    darkenOutside(cr, frame, client);
    cairo_restore(cr);
    // The buffer's default font: a plain 16-pixel face.
    drawText(cr, label, FontSpec{"宋体", 16, 0}, frame.left - 5, frame.top - 5, kLabelRed);
}

void paintFaces(cairo_t* cr, const std::vector<ViewRect>& faces) {
    if (faces.empty()) return;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, kPenWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, kFaceGreen);
    for (const ViewRect& f : faces) cairo_rectangle(cr, f.left, f.top, f.width(), f.height());
    // One stroke for all rectangles; it also clears the path.
    cairo_stroke(cr);
    cairo_restore(cr);
}

void paintDocumentOutlines(cairo_t* cr, const std::vector<Outline>& outlines) {
    if (outlines.empty()) return;
    cairo_save(cr);
    cairo_set_line_width(cr, kPenWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, kOutlineBlue);
    for (const Outline& o : outlines) {
        cairo_move_to(cr, o[0].x, o[0].y);
        for (std::size_t i = 1; i < o.size(); ++i) cairo_line_to(cr, o[i].x, o[i].y);
        cairo_close_path(cr);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

std::string zoomRateText(float zoomRate) {
    char text[64];
    // A rate of 0.5 gives "50.00%".
    std::snprintf(text, sizeof text, "%.02f%%", static_cast<double>(zoomRate * 100.0f));
    return text;
}

void paintZoomRate(cairo_t* cr, float zoomRate, cv::Size client) {
    const FontSpec font{"宋体", 40, 20};
    const std::string text = zoomRateText(zoomRate);
    const TextBox box = measureText(text, font);
    // A window's default colours: black text on an opaque white background.
    drawText(cr, text, font, (client.width - box.width) / 2, (client.height - box.height) / 2,
             Rgb{0, 0, 0}, Rgb{255, 255, 255});
}

}  // namespace kv
