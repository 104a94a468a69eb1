// Offscreen windows: process-wide in-memory BGR buffers that stand wherever a KvWindow is
// accepted (headless hosts, tests). Any thread may use them; each window has its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "kvcore.h"
#include "platform/window_surface.h"

namespace kv {

// 0 when a side is not positive or the buffer would not fit an int byte count.
KvWindow createOffscreenWindow(Size size);
// Keeps the top-left content, new pixels black. False for an unknown window or a bad size.
bool resizeOffscreenWindow(KvWindow window, Size size);
// Surfaces still open on it answer false from then on.
void destroyOffscreenWindow(KvWindow window);
// Copies the client area as top-down rows of 3 * width bytes. Bytes copied; 0 when the window
// is unknown or capacityBytes is too small.
std::size_t readOffscreenWindow(KvWindow window, std::uint8_t* bgr, std::size_t capacityBytes);

// What the preview last asked of the window, so tests can check it.
std::optional<CursorShape> offscreenCursor(KvWindow window);
bool offscreenHasFocus(KvWindow window);

// nullptr for an unknown window.
std::unique_ptr<WindowSurface> openOffscreenSurface(KvWindow window);

}  // namespace kv
