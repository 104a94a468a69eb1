// What the view and mouse exports do to a camera's preview, on the host's thread: change the
// view state under the render lock, then (outside it) set the cursor, report a changed zoom
// rate to the host and render. The zoom callback never runs under the lock, so a host may
// call back into the library from it.
#pragma once

#include <functional>

#include "capture/capture_engine.h"
#include "preview/mouse_interaction.h"
#include "preview/view_state.h"

namespace kv {

// A rotation counter's value as a rotation: brought into 0 .. 359.
int normalisedRotation(int counter);

// KvResetVideo: rate unknown, factor 1, no pan; the render reports the fitted rate.
void resetView(CSampleGrabberCB& view);
// Sets the rotation and renders.
void rotateView(CSampleGrabberCB& view, int degrees);
// KvZoomIn, KvZoomOut.
void zoomViewBy(CSampleGrabberCB& view, float factor);
// KvZoom: rates outside the bounds are ignored.
void zoomViewTo(CSampleGrabberCB& view, float rate);
// KvGetVideoRect: the display rectangle of the frame's own size in the window's client area
// now; like a render it sets the fit ratio and may establish the zoom rate. Empty without a
// frame size or window.
ViewRect frameDisplayRect(CSampleGrabberCB& view);

// KvSetWelcomeBK: the brush, and the text colour's complement when they would be equal.
void setWelcomeBackground(ViewState& state, Rgb brush);

// A mouse event for engine's preview: event changes the view state under the render lock;
// the outcome is applied after. window: the window the event came from (for the cursor).
void handleMouse(CCaptureEngine& engine, KvWindow window,
                 const std::function<MouseOutcome(ViewState&)>& event);

}  // namespace kv
