// Where a picture lands in its window, and the zoom arithmetic that moves it. Single precision
// throughout: hosts see these numbers through the zoom callback and KvGetVideoRect, so the
// rounding is part of the behaviour.
#pragma once

#include <optional>

#include "preview/view_state.h"

namespace kv {

// The largest rectangle of the picture's aspect ratio inside client, centred (no zoom, no
// pan). Empty for a picture or client without area.
ViewRect fittedRect(int width, int height, ViewRect client);

struct DisplayRect {
    ViewRect rect;
    // The fitted rate, when this computation established an unknown zoom rate; the caller
    // reports it to the host's zoom callback.
    std::optional<float> establishedRate;
};

// The display rectangle of a width x height picture: fitted, grown about its centre by the
// zoom factor, moved by the pan. Sets fitRatio, and zoomRate when it is unknown. A picture or
// client without area gives an empty rectangle and changes nothing.
DisplayRect displayRect(ZoomState& zoom, int width, int height, ViewRect client);

// The same rectangle without touching the state.
ViewRect peekDisplayRect(const ZoomState& zoom, int width, int height, ViewRect client);

// Zoom by factor (zoom in, zoom out, wheel): clamped to kZoomMin..kZoomMax, pan scaled with
// it, zoom text restarted. Answers the new zoom rate, for the zoom callback.
float zoomBy(ViewState& state, float factor);

// KvZoom: rates outside kZoomMin..kZoomMax are ignored (nullopt); otherwise as zoomBy with the
// factor that reaches rate. Answers the rate, for the zoom callback.
std::optional<float> zoomTo(ViewState& state, float rate);

// KvResetVideo: factor 1, rate unknown, no pan.
void resetZoom(ZoomState& zoom);

// The intersection; empty (all zero) when they do not overlap.
ViewRect intersect(ViewRect a, ViewRect b);
bool isEmpty(ViewRect rect);
// Whether inner lies within outer (edges may touch).
bool contains(ViewRect outer, ViewRect inner);

// A rectangle in pixels of a width x height picture mapped into window pixels through the
// picture's display rectangle, in integer arithmetic.
ViewRect pictureToWindow(ViewRect inPicture, int width, int height, ViewRect display);

}  // namespace kv
