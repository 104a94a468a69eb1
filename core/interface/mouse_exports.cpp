// Mouse events of a preview window, forwarded by the host: each goes to the first registered
// camera drawing into that window whose visible flag is set.
#include <memory>

#include "interface/export_frame.h"
#include "kvcore.h"
#include "preview/mouse_interaction.h"
#include "preview/surface_cache.h"
#include "preview/view_commands.h"

using namespace kv;

namespace {

// Searches from index 0 upwards, so of two visible cameras on one window the lower index gets the
// event. The shared pointer keeps the camera alive while the event is handled.
std::shared_ptr<CDeviceInfo> visibleCameraOf(KvWindow window) {
    DeviceRegistry& registry = library().registry();
    for (int i = 0; i < registry.count(); ++i) {
        auto camera = registry.camera(i);
        // The count and the camera come from separate calls, so an entry may be gone by now; a
        // null one is skipped.
        if (camera && camera->engine->window() == window && camera->engine->isVisible())
            return camera;
    }
    return nullptr;
}

void route(KvWindow window, bool focus, const std::function<MouseOutcome(ViewState&)>& event) {
    // Window 0 would otherwise match a camera that has no window.
    if (window == 0) return;
    guarded([&] {
        if (focus) {
            // Focus does not depend on finding a camera: the surface takes it even if no visible
            // camera draws there.
            if (WindowSurface* surface = threadSurface(window)) surface->focus();
        }
        if (auto camera = visibleCameraOf(window)) handleMouse(*camera->engine, window, event);
    });
}

}  // namespace

extern "C" {

// Presses of either button ask for focus; releases, moves and wheel turns do not. The 0 does not
// say whether a camera got the event.
KV_API int KvOnLMousePress(KvWindow window, int x, int y) {
    route(window, true, [&](ViewState& s) { return pressLeft(s, x, y); });
    return 0;
}

KV_API int KvOnLMouseRelease(KvWindow window, int x, int y) {
    (void)x;
    (void)y;
    route(window, false, [](ViewState& s) { return releaseLeft(s); });
    return 0;
}

KV_API int KvOnRMousePress(KvWindow window, int x, int y) {
    (void)x;
    (void)y;
    route(window, true, [](ViewState& s) { return pressRight(s); });
    return 0;
}

KV_API int KvOnMouseMoving(KvWindow window, int x, int y) {
    route(window, false, [&](ViewState& s) { return moveMouse(s, x, y); });
    return 0;
}

KV_API int KvOnWheel(KvWindow window, int delta) {
    route(window, false, [&](ViewState& s) { return turnWheel(s, delta); });
    return 0;
}

}  // extern "C"
