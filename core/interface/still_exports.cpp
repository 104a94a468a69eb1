// Still captures: the capture settings, KvCapture, PDF documents and the still pin.
#include "interface/export_frame.h"
#include "kvcore.h"
#include "output/still_capture.h"

using namespace kv;
using output::CaptureSettings;

namespace {

// The camera's stills object must exist by the time an export gets here, since it is dereferenced
// without a test.
output::StillCapture& stillsOf(CDeviceInfo& camera) {
    return *camera.stills;
}

// Hands f to the camera's StillCapture, which applies it to its settings. With an invalid index f
// does not run, and the last error says why.
template <class F>
void editSettings(int index, F&& f) {
    withCamera(index, [&](CDeviceInfo& c) { stillsOf(c).editSettings(f); });
}

// A setting the preview shows as well.
template <class F, class G>
void editSettingsAndView(int index, F&& settings, G&& view) {
    // The two copies are edited one after the other, settings first. If that edit throws, the view
    // keeps its old value; otherwise both end up with the same one.
    withCamera(index, [&](CDeviceInfo& c) {
        stillsOf(c).editSettings(settings);
        c.engine->previewView().withViewState(view);
    });
}

}  // namespace

extern "C" {

// 0 stands for an invalid index, a null path or an exception; any other outcome is whatever
// capture answers.
KV_API int KvCapture(int index, const char* path) {
    return withCamera(index, 0, [&](CDeviceInfo& c) {
        if (path == nullptr) {
            setLastError("KvCapture: no path");
            return 0;
        }
        return stillsOf(c).capture(path);
    });
}

KV_API int KvSetDevColor(int index, int mode) {
    // Modes other than 0, 1 and 2 are dropped before a camera is looked up, so the last error
    // keeps its earlier text as well.
    if (mode < 0 || mode > 2) return 0;
    editSettingsAndView(
        index, [&](CaptureSettings& s) { s.devColor = mode; },
        [&](ViewState& v) { v.devColor = mode; });
    return 0;
}

KV_API int KvSetThresMode(int index, int mode) {
    // The cast makes a negative mode a huge number, so one comparison admits just 0 and 1: -1
    // becomes 4294967295 and is dropped.
    if (static_cast<unsigned>(mode) > 1) return 0;
    editSettingsAndView(
        index, [&](CaptureSettings& s) { s.thresMode = mode; },
        [&](ViewState& v) { v.thresholdMode = mode; });
    return 0;
}

// The value is not limited here; settings and view receive it as given.
KV_API int KvSetThresVal(int index, int value) {
    editSettingsAndView(
        index, [&](CaptureSettings& s) { s.thresVal = value; },
        [&](ViewState& v) { v.thresholdValue = value; });
    return 0;
}

KV_API void KvSetJpgQuality(int index, int quality) {
    // Keeps the earlier quality when the new one is out of range: 1 and 100 are accepted, 0 and
    // 101 ignored.
    if (quality < 1 || quality > 100) return;
    editSettings(index, [&](CaptureSettings& s) { s.jpgQuality = quality; });
}

KV_API int KvSetDPI(int index, int dpi) {
    editSettings(index, [&](CaptureSettings& s) { s.dpi = dpi; });
    return 0;
}

KV_API void KvSetResize(int index, bool enable, float ratio) {
    // The ratio is stored even when enable is false, and it is not checked here.
    editSettings(index, [&](CaptureSettings& s) {
        s.resizeOn = enable;
        s.resizeRatio = ratio;
    });
}

KV_API void KvDelBackColor(int index, bool enable) {
    editSettings(index, [&](CaptureSettings& s) { s.delBackColor = enable; });
}

// One switch for both sides: splitCap for the captures and splitLine for the preview, so the line
// shown agrees with the setting.
KV_API void KvEnableSplitCap(int index, bool enable) {
    editSettingsAndView(
        index, [&](CaptureSettings& s) { s.splitCap = enable; },
        [&](ViewState& v) { v.splitLine = enable; });
}

// Unlike KvSetDevColor, this stores any mode without a range check, as KvSetA4CorrectMode does.
KV_API void KvSetCaptureMode(int index, int mode) {
    editSettings(index, [&](CaptureSettings& s) { s.captureMode = mode; });
}

KV_API void KvSetA4CorrectMode(int index, int mode) {
    editSettings(index, [&](CaptureSettings& s) { s.a4CorrectMode = mode; });
}

KV_API void KvEnableIDCardCorrect(int index, bool enable) {
    editSettings(index, [&](CaptureSettings& s) { s.idCardCorrect = enable; });
}

// Not a plain settings edit: the mode goes to StillCapture's own method, which decides what a
// change involves.
KV_API int KvSetPDFMode(int index, int mode) {
    withCamera(index, [&](CDeviceInfo& c) { stillsOf(c).setPdfMode(mode); });
    return 0;
}

KV_API const char* KvCaptureBase64(int) {
    return "";
}

// A null path is passed on as an empty one, whereas KvCapture refuses it with an error.
KV_API void KvStillCapture(int index, const char* path) {
    withCamera(index, [&](CDeviceInfo& c) { stillsOf(c).stillCapture(path ? path : ""); });
}

}  // extern "C"
