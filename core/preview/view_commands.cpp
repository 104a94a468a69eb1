/*
 * Carries out view commands in two stages. A function run through withViewState changes the
 * ViewState and hands back what must follow; the zoom report, cursor and repaint are then done
 * from that result. Window and frame sizes are read before withViewState, so the function works on
 * plain values. The zoom commands and frameDisplayRect leave their arithmetic to view_geometry,
 * and handleMouse also moves the selected scan area.
 */
#include "preview/view_commands.h"

#include <optional>

#include "preview/surface_cache.h"
#include "preview/view_geometry.h"

namespace kv {
namespace {

ViewRect clientRect(KvWindow window) {
    WindowSurface* surface = threadSurface(window);
    if (surface == nullptr) return {};
    const Size size = surface->clientSize();
    return {0, 0, size.width, size.height};
}

}  // namespace

// The % operator keeps the sign of its left operand, so a negative counter is first raised to 0 or
// more: -90 gives 270, 720 gives 0.
int normalisedRotation(int counter) {
    while (counter < 0) counter += 360;
    return counter % 360;
}

void resetView(CSampleGrabberCB& view) {
    view.withViewState([](ViewState& s) { resetZoom(s.zoom); });
    view.repaint();
}

void rotateView(CSampleGrabberCB& view, int degrees) {
    view.withViewState([&](ViewState& s) { s.rotation = degrees; });
    view.repaint();
}

void zoomViewBy(CSampleGrabberCB& view, float factor) {
    const float rate = view.withViewState([&](ViewState& s) { return zoomBy(s, factor); });
    view.reportZoomRate(rate);
    view.repaint();
}

void zoomViewTo(CSampleGrabberCB& view, float rate) {
    const std::optional<float> reported =
        view.withViewState([&](ViewState& s) { return zoomTo(s, rate); });
    // A refused rate left the state as it was, so there is nothing to report or draw.
    if (!reported) return;
    view.reportZoomRate(*reported);
    view.repaint();
}

ViewRect frameDisplayRect(CSampleGrabberCB& view) {
    const ViewRect client = clientRect(view.window());
    const Size frame = view.frameSize();
    const DisplayRect d = view.withViewState(
        [&](ViewState& s) { return displayRect(s.zoom, frame.width, frame.height, client); });
    // displayRect has stored the rate by now, so the next render finds it known and will not
    // announce it; it must be reported here.
    if (d.establishedRate) view.reportZoomRate(*d.establishedRate);
    return d.rect;
}

void setWelcomeBackground(ViewState& state, Rgb brush) {
    state.welcomeBrush = brush;
    // 255 is odd, so no channel can equal its own complement: a black brush under black text turns
    // the text white.
    if (state.welcomeTextColour == brush) {
        state.welcomeTextColour = {static_cast<std::uint8_t>(255 - brush.red),
                                   static_cast<std::uint8_t>(255 - brush.green),
                                   static_cast<std::uint8_t>(255 - brush.blue)};
    }
}

void handleMouse(CCaptureEngine& engine, KvWindow window,
                 const std::function<MouseOutcome(ViewState&)>& event) {
    CSampleGrabberCB& view = engine.previewView();
    const ViewRect client = clientRect(window);
    const Size frame = view.frameSize();
    ScanAreaList& areas = engine.scanAreas();
    const MouseOutcome out = view.withViewState([&](ViewState& s) {
        MouseOutcome o = event(s);
        if (!o.scanFrameMoved) return o;
        const int selected = areas.selectedIndex();
        const std::optional<ScanArea> area = areas.area(selected);
        // Without a selected area the outcome still goes back, so its cursor, zoom rate and
        // repaint are applied.
        if (!area) return o;
        // The peek variant leaves fitRatio and zoomRate alone; displayRect could establish a rate
        // here that nobody reports.
        const ViewRect display = peekDisplayRect(s.zoom, frame.width, frame.height, client);
        if (const auto moved =
                draggedScanArea(*area, s.mouse.selRect, display, frame.width, frame.height))
            areas.setEdges(selected, *moved);
        s.mouse.scanLabel = area->name;
        return o;
    });
    if (out.cursor) {
        if (WindowSurface* surface = threadSurface(window)) surface->setCursor(*out.cursor);
    }
    if (out.zoomRate) view.reportZoomRate(*out.zoomRate);
    if (out.render) view.repaint();
}

}  // namespace kv
