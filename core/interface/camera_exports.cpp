// Opening and closing cameras, their window, and the host's callbacks.
#include "interface/export_frame.h"
#include "kvcore.h"

using namespace kv;

namespace {

// Callback addresses arrive untyped and are stored unchecked; the forms are fixed.
template <class Callback>
Callback callbackFrom(void* address) {
    return reinterpret_cast<Callback>(address);
}

}  // namespace

extern "C" {

// Answers the OpenResult as a number, or -6 when the index is invalid or something throws.
KV_API int KvOpenCamera(int index, KvWindow window) {
    library().rotationCounter = 0;
    return withCamera(index, -6, [&](CDeviceInfo& camera) {
        // Tested before the camera is touched, so a call with window 0 leaves its ownerWindow and
        // a running preview as they were.
        if (window == 0) {
            setLastError("no window to draw into");
            return static_cast<int>(OpenResult::NoWindow);
        }
        camera.ownerWindow = window;
        // Closing first lets the same call reopen a camera that is already open, for instance in
        // another window.
        camera.engine->close();
        return static_cast<int>(camera.engine->open(window, camera.vendorId, camera.productId));
    });
}

// Answers 0 for an invalid index too, as do KvSetHwnd and KvSetVisible; the host can tell only
// from KvGetLastError.
KV_API int KvCloseCamera(int index) {
    withCamera(index, [](CDeviceInfo& camera) { camera.engine->close(); });
    return 0;
}

KV_API int KvSetHwnd(int index, KvWindow window) {
    withCamera(index, [&](CDeviceInfo& camera) { camera.engine->setWindow(window); });
    return 0;
}

KV_API int KvSetVisible(int index, bool visible) {
    withCamera(index, [&](CDeviceInfo& camera) { camera.engine->setVisible(visible); });
    return 0;
}

// Stays outside guarded, which would clear the text before it could be returned. The pointer leads
// into this thread's own string, so the host should copy it before its next call on this thread.
KV_API const char* KvGetLastError(void) { return lastError(); }

KV_API void KvSetArrivalCB(int index, void* callback) {
    withCamera(index, [&](CDeviceInfo& camera) {
        camera.engine->previewView().arrivalCallback = callbackFrom<ArrivalCallback>(callback);
    });
}

KV_API void KvSetZoomCB(int index, void* callback) {
    withCamera(index, [&](CDeviceInfo& camera) {
        camera.engine->previewView().zoomCallback = callbackFrom<ZoomCallback>(callback);
    });
}

KV_API void KvSetAutoCapCB(int index, void* callback) {
    withCamera(index, [&](CDeviceInfo& camera) {
        camera.engine->previewView().autoCaptureCallback =
            callbackFrom<AutoCaptureCallback>(callback);
    });
}

KV_API void KvSetDeviceChangeCB(void (*callback)(int arrived)) {
    guarded([&] { library().setDeviceChangeCallback(callback); });
}

}  // extern "C"
