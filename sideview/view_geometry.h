#pragma once

// Where a picture goes in a panel's view: fit it, zoom about the fit centre, pan, clip to the
// view and map the clipped part back to picture pixels. Pure arithmetic, in 64 bits, in view
// coordinates (origin at the view's top-left corner). Rectangles exclude right and bottom.

#include <cstdint>

namespace sideview {

struct Rect64 {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect64&) const = default;
};

struct DrawPlan {
    Rect64 displayed;      // where the whole picture lies
    bool visible = false;  // some of it is inside the view; target and source are set
    Rect64 target;         // the displayed part inside the view
    Rect64 source;         // the picture pixels stretched into target
};

// The largest rectangle of the picture's shape centred in the view; the view itself when either
// has no area.
Rect64 fitRect(int viewWidth, int viewHeight, int imageWidth, int imageHeight);

// The fit rectangle grown (or shrunk) by zoom about its centre, then moved by the pan offset.
Rect64 displayedRect(const Rect64& fit, float zoom, int64_t panX, int64_t panY);

DrawPlan planDraw(int viewWidth, int viewHeight, int imageWidth, int imageHeight, float zoom,
                  int64_t panX, int64_t panY);

}  // namespace sideview
