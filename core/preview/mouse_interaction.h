// The mouse in a preview window: panning (mode 0), drawing and adjusting a selection (mode 1),
// dragging the selected scan area's frame (mode 2), and wheel zoom. Pure state changes on the
// view state; the caller applies the outcome (cursor, scan-area write-back, zoom callback,
// render) once it has let go of the view's lock.
#pragma once

#include <optional>

#include "platform/window_surface.h"
#include "preview/view_state.h"
#include "registry/scan_area.h"

namespace kv {

inline constexpr int kHitTolerance = 5;

// 0 none, 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left corner, 5 left, 6 top,
// 7 right, 8 bottom edge, 9 inside.
int hitTest(ViewRect rect, int x, int y);
// The cursor for a hit code; nullopt (leave it) for 0.
std::optional<CursorShape> cursorForHit(int hitCode);

struct MouseOutcome {
    std::optional<CursorShape> cursor;
    bool render = false;
    // Mode 2: selRect is the scan frame's new place; write it back into the selected area.
    bool scanFrameMoved = false;
    // The wheel changed the zoom rate; report it to the zoom callback.
    std::optional<float> zoomRate;
};

MouseOutcome pressLeft(ViewState& state, int x, int y);
MouseOutcome releaseLeft(ViewState& state);
MouseOutcome pressRight(ViewState& state);
MouseOutcome moveMouse(ViewState& state, int x, int y);
MouseOutcome turnWheel(ViewState& state, int delta);

// The scan area whose frame, shown through display (the display rectangle of a frame of
// frameSize), was dragged to moved (window pixels): each side that moved gets the fraction of
// its new place in the frame; the others keep theirs. nullopt (keep the area as it is) when
// moved does not lie inside display or there is no frame.
std::optional<ScanArea> draggedScanArea(const ScanArea& area, ViewRect moved, ViewRect display,
                                        int frameWidth, int frameHeight);

}  // namespace kv
