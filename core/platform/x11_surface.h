// The X11 backend of WindowSurface: draws into a host's X window over this thread's own
// connection to $DISPLAY.
#pragma once

#include <memory>

#include "kvcore.h"
#include "platform/window_surface.h"

namespace kv {

// How a put reaches the server: through a MIT-SHM segment both sides map, or with the pixels
// inside the request (any server, local or remote).
enum class X11PutPath { SharedMemory, Request };

class X11WindowSurface : public WindowSurface {
public:
    // The path the last put that reached the server took; Request before the first.
    virtual X11PutPath lastPutPath() const = 0;
};

// nullptr when no X display can be opened. A window id that names no window still gives a
// surface; its calls answer false or {0, 0}. With SharedMemory the surface still falls back
// to requests where the server cannot share memory with us; Request forces that fallback.
std::unique_ptr<X11WindowSurface> openX11Surface(KvWindow window,
                                                 X11PutPath preferred = X11PutPath::SharedMemory);

}  // namespace kv
