// How a camera's preview shows its frames: rotation, flips, zoom, overlays, welcome screen,
// and the rectangles it reports.
#include <cstdio>
#include <string>

#include "interface/export_frame.h"
#include "kvcore.h"
#include "preview/view_commands.h"
#include "preview/view_geometry.h"

using namespace kv;

namespace {

CSampleGrabberCB& previewOf(CDeviceInfo& camera) {
    return camera.engine->previewView();
}

// Changes the preview's state without rendering.
template <class F>
void editView(int index, F&& f) {
    // With an invalid index f does not run. A change shows once something draws the preview again,
    // such as KvUpdateVideo.
    withCamera(index, [&](CDeviceInfo& c) { previewOf(c).withViewState(f); });
}

// Turns the shared counter by degrees (whatever the index), then shows it on the camera.
void turn(int index, int degrees) {
    // The outer frame covers the counter, the inner one the camera. The inner one runs last, so an
    // invalid index is still reported as the last error although the counter has already turned.
    guarded([&] {
        // fetch_add answers the value before the addition, so degrees is added once more to get
        // this call's own result; reading the counter again could pick up another thread's turn.
        // The counter keeps the full sum and only the view gets a normalised angle: a right turn
        // from 270 stores 360 and shows normalisedRotation(360).
        const int counter = library().rotationCounter.fetch_add(degrees) + degrees;
        withCamera(index,
                   [&](CDeviceInfo& c) { rotateView(previewOf(c), normalisedRotation(counter)); });
    });
}

KvRect toKv(ViewRect r) {
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

extern "C" {

KV_API void KvUpdateVideo(int index) {
    withCamera(index, [](CDeviceInfo& c) { previewOf(c).repaint(); });
}

KV_API void KvResetVideo(int index) {
    withCamera(index, [](CDeviceInfo& c) { resetView(previewOf(c)); });
}

KV_API void KvRotateLeft(int index) {
    turn(index, -90);
}

KV_API void KvRotateRight(int index) {
    turn(index, 90);
}

KV_API int KvSetRotate(int index, int rotation) {
    guarded([&] {
        // Later turns go on from this value: rotation 2 stores 180, and a following KvRotateLeft
        // makes it 90.
        if (rotation >= 1 && rotation <= 3) library().rotationCounter = 90 * rotation;
        withCamera(index, [&](CDeviceInfo& c) {
            CSampleGrabberCB& view = previewOf(c);
            // Sets the angle directly, 3 giving 270. A rotation outside 0 to 3, such as 4, changes
            // neither the counter nor the view, but the repaint below still happens.
            if (rotation >= 0 && rotation <= 3)
                view.withViewState([&](ViewState& s) { s.rotation = 90 * rotation; });
            view.repaint();
        });
    });
    return 0;
}

KV_API void KvSetHFlip(int index, bool on) {
    editView(index, [&](ViewState& s) { s.hflip = on; });
}

KV_API void KvSetVFlip(int index, bool on) {
    editView(index, [&](ViewState& s) { s.vflip = on; });
}

// Sets docDetect on the preview and on the still receiver, which have separate view states;
// setting one alone would treat their frames differently.
KV_API int KvEnableAutoRotate(int index, bool on) {
    withCamera(index, [&](CDeviceInfo& c) {
        previewOf(c).withViewState([&](ViewState& s) { s.docDetect = on; });
        c.engine->stillReceiver().withViewState([&](ViewState& s) { s.docDetect = on; });
    });
    return 0;
}

KV_API void KvSetFaceDetect(int index, bool on) {
    editView(index, [&](ViewState& s) { s.faceDetect = on; });
}

KV_API void KvZoom(int index, float rate) {
    withCamera(index, [&](CDeviceInfo& c) { zoomViewTo(previewOf(c), rate); });
}

KV_API void KvZoomIn(int index) {
    withCamera(index, [](CDeviceInfo& c) { zoomViewBy(previewOf(c), kZoomStep); });
}

// Uses the reciprocal of KvZoomIn's factor, so a step in and a step out cancel, apart from
// rounding and as long as no limit intervenes.
KV_API void KvZoomOut(int index) {
    withCamera(index, [](CDeviceInfo& c) { zoomViewBy(previewOf(c), 1.0f / kZoomStep); });
}

KV_API float KvGetZoomRate(int index) {
    return withCamera(index, 0.0f, [](CDeviceInfo& c) {
        return previewOf(c).withViewState([](ViewState& s) { return s.zoom.zoomRate; });
    });
}

// The limits are the same for all cameras, yet the index is still checked: an invalid one answers
// 0 here and in KvGetMaxZoomRatio.
KV_API float KvGetMinZoomRatio(int index) {
    return withCamera(index, 0.0f, [](CDeviceInfo&) { return kZoomMin; });
}

KV_API float KvGetMaxZoomRatio(int index) {
    return withCamera(index, 0.0f, [](CDeviceInfo&) { return kZoomMax; });
}

KV_API void KvSetShowZoomRate(int index, bool on) {
    editView(index, [&](ViewState& s) { s.showZoomRate = on; });
}

KV_API int KvSetWelcome(int index, const char* text) {
    // A null text counts as an empty one.
    const std::string welcome = text ? text : "";
    editView(index, [&](ViewState& s) { s.welcomeText = welcome; });
    return 0;
}

KV_API void KvSetWelcomeBK(int index, unsigned char red, unsigned char green, unsigned char blue) {
    editView(index, [&](ViewState& s) { setWelcomeBackground(s, {red, green, blue}); });
}

KV_API void KvSetupMask(int index, int left, int top, int right, int bottom) {
    editView(index, [&](ViewState& s) {
        // These are four edges, whereas KvDisplaySubImage passes a corner with a width and a
        // height.
        s.maskRect = {left, top, right, bottom};
        s.maskEnabled = true;
    });
}

KV_API void KvDisableMask(int index) {
    // Clears only the switch; maskRect keeps its old value, and KvSetupMask replaces it before
    // switching the mask on again.
    editView(index, [](ViewState& s) { s.maskEnabled = false; });
}

KV_API bool KvDisplaySubImage(int index, int x, int y, int width, int height) {
    // True says only that the camera was found and the rectangle stored; the numbers are not
    // checked here.
    return withCamera(index, false, [&](CDeviceInfo& c) {
        previewOf(c).withViewState([&](ViewState& s) { s.subImageRect = {x, y, width, height}; });
        return true;
    });
}

KV_API int KvSetMouseMode(int index, int mode) {
    editView(index, [&](ViewState& s) { s.mouse.mouseMode = mode; });
    return 0;
}

// Four zeros are the answer for an invalid index, so the last error is needed to tell that from a
// selection that is itself all zeros.
KV_API KvRect KvGetRect(int index) {
    return withCamera(index, KvRect{0, 0, 0, 0}, [](CDeviceInfo& c) {
        return toKv(previewOf(c).withViewState([](ViewState& s) { return s.mouse.selRect; }));
    });
}

KV_API const char* KvGetVideoRect(int index) {
    // Lives on after the call because the host gets a pointer into it. The next successful call on
    // the same thread overwrites it, even for another camera, so the host should copy the text
    // first.
    thread_local std::string text;
    return withCamera(index, "", [](CDeviceInfo& c) {
        const ViewRect r = frameDisplayRect(previewOf(c));
        // Four 32-bit numbers of at most 11 characters, three dots and the final null need 48
        // bytes, so the text is not cut off.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", r.left, r.top, r.right, r.bottom);
        text = buffer;
        return text.c_str();
    });
}

// Reports the same rectangle as KvGetVideoRect, as numbers. Each pointer may be null, and with an
// invalid index nothing is written.
KV_API void KvGetVideoRectEx(int index, int* left, int* top, int* right, int* bottom) {
    withCamera(index, [&](CDeviceInfo& c) {
        const ViewRect r = frameDisplayRect(previewOf(c));
        if (left) *left = r.left;
        if (top) *top = r.top;
        if (right) *right = r.right;
        if (bottom) *bottom = r.bottom;
    });
}

}  // extern "C"
