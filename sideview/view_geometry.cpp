/*
 * Works out which picture pixels land where in a view. planDraw() takes the fitted rectangle from
 * fitRect(), has displayedRect() zoom and pan it, clips the result to the view and maps the
 * clipped part back to the picture. Coordinates are clamped along the way so that the later
 * integer products cannot overflow.
 */
#include "view_geometry.h"

#include <algorithm>
#include <cmath>

namespace sideview {

namespace {

// Far beyond any zoom the view allows, yet small enough that products with a picture size
// stay inside 64 bits.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;

int64_t clampCoordinate(int64_t value) {
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

int64_t truncateClamped(double value) {
    // std::clamp() lets NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<int64_t>(
        std::clamp(value, double(-kCoordinateLimit), double(kCoordinateLimit)));
}

}  // namespace

Rect64 fitRect(int viewWidth, int viewHeight, int imageWidth, int imageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        return {0, 0, viewWidth, viewHeight};
    }
    const double w = viewWidth;
    const double h = viewHeight;
    const double iw = imageWidth;
    const double ih = imageHeight;
    // A 1000 x 1000 picture in an 800 x 600 view is limited by height: it becomes 600 wide, from
    // 100 to 700. A 1600 x 900 one is limited by width: it becomes 450 high, from 75 to 525.
    if (iw / ih < w / h) {
        const double scaledWidth = h * iw / ih;
        return {int64_t((w - scaledWidth) / 2), 0, int64_t((w + scaledWidth) / 2), viewHeight};
    }
    const double scaledHeight = w * ih / iw;
    return {0, int64_t((h - scaledHeight) / 2), viewWidth, int64_t((h + scaledHeight) / 2)};
}

Rect64 displayedRect(const Rect64& fit, float zoom, int64_t panX, int64_t panY) {
    // A fit width of 600 at zoom 1.5 gives (900 - 600) / 2 = 150 more on each side; zoom 0.5 gives
    // -150, which shrinks it.
    const int64_t fitWidth = fit.width();
    const int64_t fitHeight = fit.height();
    // The product is taken in single precision, as the zoom itself is kept.
    const int64_t dx = (truncateClamped(float(fitWidth) * zoom) - fitWidth) / 2;
    const int64_t dy = (truncateClamped(float(fitHeight) * zoom) - fitHeight) / 2;
    panX = clampCoordinate(panX);
    panY = clampCoordinate(panY);
    return {clampCoordinate(fit.left - dx + panX), clampCoordinate(fit.top - dy + panY),
            clampCoordinate(fit.right + dx + panX), clampCoordinate(fit.bottom + dy + panY)};
}

DrawPlan planDraw(int viewWidth, int viewHeight, int imageWidth, int imageHeight, float zoom,
                  int64_t panX, int64_t panY) {
    DrawPlan plan;
    plan.displayed =
        displayedRect(fitRect(viewWidth, viewHeight, imageWidth, imageHeight), zoom, panX, panY);
    const Rect64& shown = plan.displayed;
    if (imageWidth <= 0 || imageHeight <= 0 || shown.isEmpty()) return plan;
    plan.target = {std::max<int64_t>(shown.left, 0), std::max<int64_t>(shown.top, 0),
                   std::min<int64_t>(shown.right, viewWidth),
                   std::min<int64_t>(shown.bottom, viewHeight)};
    // A picture wholly outside comes out inverted: 900 to 1200 in a view 800 wide is clipped to
    // 900 to 800, which counts as empty.
    if (plan.target.isEmpty()) return plan;
    const int64_t dw = shown.width();
    const int64_t dh = shown.height();
    Rect64& source = plan.source;
    // A picture 1000 wide shown from -200 to 1000 in a view 800 wide has dw = 1200, so the source
    // runs from 200 * 1000 / 1200 = 166 to 1000 * 1000 / 1200 = 833. The clamped differences are
    // at most 2^31, so each product stays below 2^62.
    source.left = (plan.target.left - shown.left) * imageWidth / dw;
    source.right = (plan.target.right - shown.left) * imageWidth / dw;
    source.top = (plan.target.top - shown.top) * imageHeight / dh;
    source.bottom = (plan.target.bottom - shown.top) * imageHeight / dh;
    // Deep in a zoom the clipped part can be less than one picture pixel: show that pixel.
    source.left = std::min<int64_t>(source.left, imageWidth - 1);
    source.top = std::min<int64_t>(source.top, imageHeight - 1);
    // With 100 pixels shown 100000 wide from -50000, both ends come out as 50 in a view 800 wide;
    // the right end is raised to 51.
    source.right = std::max(source.right, source.left + 1);
    source.bottom = std::max(source.bottom, source.top + 1);
    plan.visible = true;
    return plan;
}

}  // namespace sideview
