// The X11 backend of WindowSurface: draws into a host's X window over this thread's own
// connection to $DISPLAY.
#pragma once

#include <memory>

#include "kvcore.h"
#include "platform/window_surface.h"

namespace kv {

// nullptr when no X display can be opened. A window id that names no window still gives a
// surface; its calls answer false or {0, 0}.
std::unique_ptr<WindowSurface> openX11Surface(KvWindow window);

}  // namespace kv
