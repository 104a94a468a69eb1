/*
 * Composes one repaint of a view: it picks the part of the frame to show, draws it scaled into the
 * canvas, applies watermarks and colour, runs the detectors, and puts the overlays on top. The
 * canvas is the shared working surface, and each step builds on the pixels the one before it left
 * there. Besides the canvas, a repaint writes to the view's state: the visible picture rectangle,
 * the scan frame and its label, and the count of zoom text frames. Detection comes before the
 * overlays, so the detectors do not see the lines drawn for their results.
 */
#include "preview/preview_composer.h"

#include <opencv2/imgproc.hpp>
#include <vector>

#include "analysis/document_detector.h"
#include "analysis/face_detector.h"
#include "preview/frame_processing.h"
#include "preview/otsu_threshold.h"
#include "preview/overlay_painter.h"
#include "preview/preview_watermarks.h"
#include "preview/view_geometry.h"
#include "preview/welcome_screen.h"

namespace kv {
namespace {

// Buffers each drawing thread reuses from frame to frame.
struct Scratch {
    // Used by both drawPicture calls of a repaint, the one for the canvas and the one for
    // detection.
    PictureScratch picture;
    cv::Mat whole;  // the whole picture at its fitted size, for detection when zoomed in
    cv::Mat half;   // the face detector's copy
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

cv::Rect toCv(ViewRect r) {
    return {r.left, r.top, r.width(), r.height()};
}

// The grey background around the picture, leaving the picture's part alone.
void fillAround(cv::Mat& canvas, ViewRect inside) {
    const cv::Scalar grey(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey);
    // Nothing of the picture is visible, so the whole canvas is background.
    if (isEmpty(inside)) {
        canvas.setTo(grey);
        return;
    }
    const cv::Rect bounds(0, 0, canvas.cols, canvas.rows);
    // Top and bottom bands take the full width, left and right ones only the picture's rows, so
    // together they surround the picture without touching it.
    for (const cv::Rect band :
         {cv::Rect(0, 0, canvas.cols, inside.top),
          cv::Rect(0, inside.bottom, canvas.cols, canvas.rows - inside.bottom),
          cv::Rect(0, inside.top, inside.left, inside.height()),
          cv::Rect(inside.right, inside.top, canvas.cols - inside.right, inside.height())}) {
        const cv::Rect part = band & bounds;
        if (!part.empty()) canvas(part).setTo(grey);
    }
}

// Maps a picture coordinate to the window: value 50 of 400, shown 800 wide from offset 10, gives
// 10 + 800 * 50 / 400 = 110. The product is taken in 64 bits because a strongly zoomed extent
// times a coordinate can exceed an int; the lower bound of 1 prevents a division by zero.
int toWindow(int value, int extent, int offset, int pictureExtent) {
    return offset +
           static_cast<int>(static_cast<std::int64_t>(extent) * value / std::max(pictureExtent, 1));
}

std::vector<ViewRect> findFaces(const cv::Mat& picture, cv::Size processed, ViewRect display) {
    // The detector looks at a copy of at most half the processed picture's size.
    cv::Mat& half = scratch().half;
    const cv::Size halfSize(std::max(processed.width / 2, 1), std::max(processed.height / 2, 1));
    const cv::Mat* searched = &picture;
    // A processed picture of 4000 x 3000 has a limit of 2000 x 1500: a shown picture of 1600 x
    // 1200 is searched as it is, a larger one is reduced first.
    if (picture.cols > halfSize.width || picture.rows > halfSize.height) {
        cv::resize(picture, half, halfSize, 0, 0, cv::INTER_AREA);
        searched = &half;
    }
    std::vector<ViewRect> faces;
    for (const cv::Rect& f : analysis::detectFaces(*searched)) {
        // Both corners are mapped, rather than one corner and a size, and relative to the searched
        // image, which may be the reduced copy.
        faces.push_back({toWindow(f.x, display.width(), display.left, searched->cols),
                         toWindow(f.y, display.height(), display.top, searched->rows),
                         toWindow(f.br().x, display.width(), display.left, searched->cols),
                         toWindow(f.br().y, display.height(), display.top, searched->rows)});
    }
    return faces;
}

std::vector<Outline> findDocuments(analysis::DocumentDetector& detector, const cv::Mat& picture,
                                   ViewRect display) {
    // Fills the detector's preview slot, which the calls below read back.
    detector.detect(picture, 128, analysis::Slot::Preview);
    std::vector<Outline> outlines;
    const int count = static_cast<int>(detector.itemCount(analysis::Slot::Preview));
    for (int i = 0; i < count; ++i) {
        const auto quad = detector.documentArea(i, analysis::Slot::Preview);
        // An item without an area gets no outline, so there may be fewer outlines than items.
        if (!quad) continue;
        Outline outline;
        for (std::size_t c = 0; c < 4; ++c) {
            outline[c] = {toWindow(static_cast<int>(quad->corners[c].x), display.width(),
                                   display.left, picture.cols),
                          toWindow(static_cast<int>(quad->corners[c].y), display.height(),
                                   display.top, picture.rows)};
        }
        outlines.push_back(outline);
    }
    return outlines;
}

}  // namespace

CompositionResult composePreview(cv::Mat& canvas, ViewState& state, const cv::Mat& frame,
                                 const PreviewSources& sources) {
    CompositionResult result;
    if (canvas.empty()) return result;
    if (frame.empty() || frame.cols <= 0 || frame.rows <= 0) {
        paintWelcome(canvas, state);
        return result;
    }
    const ViewRect client{0, 0, canvas.cols, canvas.rows};
    const cv::Size frameSize = frame.size();
    const int mode = state.mouse.mouseMode;
    // Passes the rectangle on and keeps an established rate. A later call that establishes none
    // leaves the earlier one in place, so the scan frame's call below is not lost.
    const auto noteRate = [&](const DisplayRect& d) {
        if (d.establishedRate) result.establishedRate = d.establishedRate;
        return d.rect;
    };

    // Scan rectangle: the scan frame in mode 2, a crop in modes 0 and 3 and above.
    std::optional<cv::Rect> scanCrop;
    if (mode != static_cast<int>(MouseMode::Selection)) {
        const cv::Rect scan = scanRectangle(sources.scanArea, frameSize);
        // Without a scan area the previous label stays.
        if (sources.scanArea) state.mouse.scanLabel = sources.scanArea->name;
        if (mode == static_cast<int>(MouseMode::ScanFrame)) {
            const ViewRect frameDisplay =
                noteRate(displayRect(state.zoom, frameSize.width, frameSize.height, client));
            // In this mode the selection rectangle is recomputed at each repaint, replacing what
            // it held.
            state.mouse.selRect = pictureToWindow({scan.x, scan.y, scan.br().x, scan.br().y},
                                                  frameSize.width, frameSize.height, frameDisplay);
        } else {
            scanCrop = scan;
        }
    }
    // scanCrop is empty in the selection and scan frame modes, which therefore show the picture
    // uncropped by the scan area.
    const cv::Rect crop = pictureCrop(frameSize, scanCrop, state.subImageRect);
    const Orientation orientation = orientationOf(state);
    const cv::Size processed = orientedSize(crop.size(), orientation);

    ColourSettings colour{colourModeOf(state.devColor), state.thresholdValue};
    // With thresholdMode 1 the level stays at thresholdValue; otherwise it is computed anew for
    // each repaint.
    if (colour.mode == ColourMode::BlackAndWhite && state.thresholdMode != 1) {
        // Flips and turns do not change a histogram: count the crop as it lies in the frame.
        const cv::Mat part = frame(crop);
        // Counted in the frame, not on the canvas, so zoom and background do not move the level. A
        // 1920 x 1080 crop exceeds 1.5 megapixels and is sampled with step 2, that is 960 x 540
        // pixels.
        colour.level = otsuFromHistogram(greyHistogram(part, previewHistogramStep(part.size())));
    }

    // Paint.
    const ViewRect display =
        noteRate(displayRect(state.zoom, processed.width, processed.height, client));
    // The display rectangle may reach beyond the window when zoomed in; videoRect is the part
    // inside it.
    state.videoRect = intersect(display, client);
    fillAround(canvas, state.videoRect);
    Scratch& s = scratch();
    const ViewRect visible = drawPicture(frame, crop, orientation, display, canvas, s.picture);
    if (!isEmpty(visible)) {
        // A view into the canvas, not a copy: the two calls below change the canvas itself.
        cv::Mat shown = canvas(toCv(visible));
        drawPreviewWatermarks(shown, visible, display, processed);
        applyColour(shown, colour);
    }
    // Follows the colour mode, so the line keeps its own colour.
    if (state.splitLine) drawSplitLine(canvas, processed, display);

    // Detection sees the whole picture: the one on the canvas when all of it is visible, else
    // a copy at the size it has when fitted to the window.
    std::vector<ViewRect> faces;
    std::vector<Outline> outlines;
    const bool detectDocuments = state.docDetect && sources.documents != nullptr;
    if ((state.faceDetect || detectDocuments) && !isEmpty(visible)) {
        cv::Mat whole;
        // Equal rectangles mean that nothing was cut off at the window's edge.
        if (visible == display) {
            whole = canvas(toCv(visible));
        } else {
            const ViewRect fitted = fittedRect(processed.width, processed.height, client);
            // Never enlarged: a 640 x 480 picture with a fitted size of 1440 x 1080 is copied at
            // 640 x 480.
            const cv::Size size(std::min(fitted.width(), processed.width),
                                std::min(fitted.height(), processed.height));
            s.whole.create(std::max(size.height, 1), std::max(size.width, 1), CV_8UC3);
            // Repeats the canvas's steps in the same order, so that detection gets the same kind
            // of picture at any zoom.
            drawPicture(frame, crop, orientation, {0, 0, s.whole.cols, s.whole.rows}, s.whole,
                        s.picture);
            drawPreviewWatermarks(s.whole, {0, 0, s.whole.cols, s.whole.rows},
                                  {0, 0, s.whole.cols, s.whole.rows}, processed);
            applyColour(s.whole, colour);
            if (state.splitLine)
                drawSplitLine(s.whole, processed, {0, 0, s.whole.cols, s.whole.rows});
            whole = s.whole;
        }
        // Results are mapped through display, not through the copy's size, so they land on the
        // zoomed picture and may lie outside the window.
        if (state.faceDetect) faces = findFaces(whole, processed, display);
        if (detectDocuments) outlines = findDocuments(*sources.documents, whole, display);
    }

    // Its destructor writes the overlays back into the canvas on every return below.
    OverlayCanvas overlay(canvas);
    const ViewRect& sel = state.mouse.selRect;
    const bool selectionShown = !isEmpty(sel) && contains(display, sel);
    // Counting from 0, the text appears in ten repaints, 0 to 9; a negative count hides it.
    const bool zoomText =
        state.showZoomRate && state.zoomTextFrames >= 0 && state.zoomTextFrames <= 9;
    const bool anyOverlay = ((mode == 1 || mode == 2) && selectionShown) || !faces.empty() ||
                            !outlines.empty() || zoomText;
    // Leaves before context(), which would convert the whole canvas.
    if (!anyOverlay) return result;
    cairo_t* cr = overlay.context();
    if (cr == nullptr) return result;
    const cv::Size clientSize(canvas.cols, canvas.rows);
    if (mode == static_cast<int>(MouseMode::Selection) && selectionShown)
        paintSelection(cr, sel, clientSize);
    if (mode == static_cast<int>(MouseMode::ScanFrame) && selectionShown)
        paintScanFrame(cr, sel, clientSize, state.mouse.scanLabel);
    paintFaces(cr, faces);
    paintDocumentOutlines(cr, outlines);
    if (zoomText) {
        paintZoomRate(cr, state.zoom.zoomRate, clientSize);
        // Counts only repaints that reached the drawing.
        ++state.zoomTextFrames;
    }
    return result;
}

}  // namespace kv
