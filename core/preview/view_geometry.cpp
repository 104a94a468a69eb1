/*
 * Computes the display rectangle in layers: fittedRect centres the picture, peekDisplayRect adds
 * zoom factor and pan, and displayRect also records the fit ratio. The functions share ZoomState,
 * where the zoom rate is zoomFactor times fitRatio, that is window pixels per picture pixel.
 * zoomBy and zoomTo rely on the fitRatio of the last displayRect call and turn each request into a
 * relative factor, so that zoom and pan change together. The rectangle helpers at the end keep no
 * state.
 */
#include "preview/view_geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kv {
namespace {

// Truncation toward zero, saturated so that absurd zoom factors cannot overflow an int.
int truncated(float value) {
    // Half the int range leaves headroom for the sums and differences later formed from these
    // values.
    constexpr float kLimit = static_cast<float>(std::numeric_limits<int>::max() / 2);
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// Multiplies before dividing, in 64 bits so the product fits: 800 * 320 / 640 is 400, while
// dividing first would give 320.
int scaled(int value, int numerator, int denominator) {
    return static_cast<int>(static_cast<std::int64_t>(value) * numerator / denominator);
}

// Step 4 of the zoom: the factor applied, the pan scaled with the picture.
void applyFactor(ZoomState& zoom, float factor) {
    // factor is relative to the current zoom. Pan fractions are dropped each time: a pan of 7 at
    // factor 1.5 becomes 10.
    zoom.zoomFactor *= factor;
    zoom.panX = truncated(factor * static_cast<float>(zoom.panX));
    zoom.panY = truncated(factor * static_cast<float>(zoom.panY));
}

}  // namespace

ViewRect fittedRect(int width, int height, ViewRect client) {
    const int cw = client.width();
    const int ch = client.height();
    if (width <= 0 || height <= 0 || cw <= 0 || ch <= 0) return {};
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float fcw = static_cast<float>(cw);
    const float fch = static_cast<float>(ch);
    // For a 600 x 800 picture in an 800 x 600 client, 0.75 < 1.33, so shown is 450 and the picture
    // spans x 175 to 625.
    if (w / h < fcw / fch) {
        // Taller than the window: full height, bars left and right.
        const float shown = w * fch / h;
        return {truncated(static_cast<float>(client.left) + (fcw - shown) / 2.0f), client.top,
                truncated(static_cast<float>(client.left) + (fcw + shown) / 2.0f), client.bottom};
    }
    const float shown = h * fcw / w;
    return {client.left, truncated(static_cast<float>(client.top) + (fch - shown) / 2.0f),
            client.right, truncated(static_cast<float>(client.top) + (fch + shown) / 2.0f)};
}

ViewRect peekDisplayRect(const ZoomState& zoom, int width, int height, ViewRect client) {
    ViewRect rect = fittedRect(width, height, client);
    if (rect == ViewRect{}) return {};
    const int fw = rect.width();
    const int fh = rect.height();
    // Half the growth goes to each side: a fitted width of 800 at factor 1.5 becomes 1200, dx is
    // 200, and the edges move from 0 and 800 to -200 and 1000. Below factor 1, dx is negative and
    // the rectangle shrinks.
    const int dx = (truncated(zoom.zoomFactor * static_cast<float>(fw)) - fw) / 2;
    const int dy = (truncated(zoom.zoomFactor * static_cast<float>(fh)) - fh) / 2;
    return {rect.left - dx + zoom.panX, rect.top - dy + zoom.panY, rect.right + dx + zoom.panX,
            rect.bottom + dy + zoom.panY};
}

DisplayRect displayRect(ZoomState& zoom, int width, int height, ViewRect client) {
    const ViewRect fitted = fittedRect(width, height, client);
    if (fitted == ViewRect{}) return {};
    DisplayRect result;
    zoom.fitRatio = static_cast<float>(fitted.width()) / static_cast<float>(width);
    // An exact comparison works because -1 is only ever assigned as a marker, by the default and
    // by resetZoom, and both zoom functions store rates of at least kZoomMin.
    if (zoom.zoomRate == -1.0f) {
        zoom.zoomRate = zoom.fitRatio;
        result.establishedRate = zoom.fitRatio;
    }
    result.rect = peekDisplayRect(zoom, width, height, client);
    return result;
}

float zoomBy(ViewState& state, float factor) {
    state.zoomTextFrames = 0;
    ZoomState& zoom = state.zoom;
    float rate = zoom.zoomFactor * factor * zoom.fitRatio;
    if (rate < kZoomMin || rate > kZoomMax) {
        rate = rate < kZoomMin ? kZoomMin : kZoomMax;
        // The factor is recomputed to land on the bound, so zoomFactor and pan agree with the
        // stored rate. With fitRatio 0.5 and zoomFactor 36, a step of 1.2 asks for 21.6; the rate
        // becomes 20, the factor about 1.11 and zoomFactor 40.
        factor = rate / (zoom.zoomFactor * zoom.fitRatio);
    }
    zoom.zoomRate = rate;
    applyFactor(zoom, factor);
    return rate;
}

std::optional<float> zoomTo(ViewState& state, float rate) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(rate >= kZoomMin && rate <= kZoomMax)) return std::nullopt;
    state.zoomTextFrames = 0;
    ZoomState& zoom = state.zoom;
    zoom.zoomRate = rate;
    // The divisor is the rate in effect now: fitRatio 0.5 and zoomFactor 2 make 1, so a request
    // for 3 applies factor 3 and leaves zoomFactor at 6.
    applyFactor(zoom, rate / (zoom.fitRatio * zoom.zoomFactor));
    return rate;
}

// fitRatio stays, since the next displayRect with a usable picture and client overwrites it.
void resetZoom(ZoomState& zoom) {
    zoom.zoomRate = -1.0f;
    zoom.zoomFactor = 1.0f;
    zoom.panX = 0;
    zoom.panY = 0;
}

bool isEmpty(ViewRect rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

ViewRect intersect(ViewRect a, ViewRect b) {
    const ViewRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
    return isEmpty(r) ? ViewRect{} : r;
}

bool contains(ViewRect outer, ViewRect inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Each edge is mapped on its own rather than as origin plus size, so rectangles sharing an edge in
// the picture still share it in the window. With display.left 100, display width 800 and picture
// width 1600, x 400 maps to 300.
ViewRect pictureToWindow(ViewRect inPicture, int width, int height, ViewRect display) {
    if (width <= 0 || height <= 0) return {};
    return {display.left + scaled(display.width(), inPicture.left, width),
            display.top + scaled(display.height(), inPicture.top, height),
            display.left + scaled(display.width(), inPicture.right, width),
            display.top + scaled(display.height(), inPicture.bottom, height)};
}

}  // namespace kv
