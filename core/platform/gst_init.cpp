#include "platform/gst_init.h"

#include <gst/gst.h>

#include <cstdio>
#include <mutex>

namespace kv {

bool ensureGstreamer() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        // A host that already initialised GStreamer makes this a no-op.
        ready = gst_init_check(nullptr, nullptr, &error);
        if (!ready) {
            std::fprintf(stderr, "kvcore: GStreamer initialisation failed: %s\n",
                         error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    });
    return ready;
}

}  // namespace kv
