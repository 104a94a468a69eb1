// The window surfaces of the calling thread. Each drawing thread talks to X over its own
// connection, so surfaces are cached per thread, most recently used first.
#pragma once

#include "kvcore.h"
#include "platform/window_surface.h"

namespace kv {

// This thread's surface for window; nullptr for 0 or a window that cannot be reached.
WindowSurface* threadSurface(KvWindow window);
// Forgets this thread's surface for window (its put failed: the id may be handed out again).
void dropThreadSurface(KvWindow window);

}  // namespace kv
