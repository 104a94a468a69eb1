// Picks the backend for a KvWindow: offscreen ids are ours, everything else is an X11 window.
#include "platform/window_surface.h"

#include <algorithm>

#include "platform/offscreen_window.h"
#include "platform/x11_surface.h"

namespace kv {

std::unique_ptr<WindowSurface> openWindowSurface(KvWindow window) {
    if (window == 0) return nullptr;
    if (isOffscreenWindow(window)) return openOffscreenSurface(window);
    return openX11Surface(window);
}

PutRegion clipToClient(Size client, int width, int height, int x, int y) {
    // 64-bit so that x + width cannot overflow for placements far outside the window.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + width, client.width);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + height, client.height);
    if (right <= left || bottom <= top) return {};
    return {static_cast<int>(left - x),     static_cast<int>(top - y),
            static_cast<int>(left),         static_cast<int>(top),
            static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

bool validBgrImage(const std::uint8_t* bgr, int width, int height, int strideBytes) {
    return bgr != nullptr && width > 0 && height > 0 &&
           static_cast<long long>(strideBytes) >= 3LL * width;
}

}  // namespace kv
