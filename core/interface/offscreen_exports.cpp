// Offscreen windows for headless hosts and tests.
#include "interface/export_frame.h"
#include "kvcore.h"
#include "platform/offscreen_window.h"

using namespace kv;

extern "C" {

KV_API KvWindow KvCreateOffscreenWindow(int width, int height) {
    return guarded(KvWindow{0}, [&] { return createOffscreenWindow({width, height}); });
}

KV_API int KvReadOffscreenWindow(KvWindow window, unsigned char* bgr, int size) {
    return guarded(0, [&] {
        if (size <= 0) return 0;
        // The buffer of a window fits an int, so the byte count does too.
        return static_cast<int>(readOffscreenWindow(window, bgr, static_cast<std::size_t>(size)));
    });
}

KV_API void KvResizeOffscreenWindow(KvWindow window, int width, int height) {
    guarded([&] { resizeOffscreenWindow(window, {width, height}); });
}

KV_API void KvDestroyOffscreenWindow(KvWindow window) {
    guarded([&] { destroyOffscreenWindow(window); });
}

}  // extern "C"
