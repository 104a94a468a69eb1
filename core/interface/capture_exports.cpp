// Frame sizes, colour spaces and frames of a camera.
#include "interface/export_frame.h"
#include "kvcore.h"

using namespace kv;

extern "C" {

// An invalid index and an exception answer 0 as well, with the reason in the last error.
KV_API int KvGetResCount(int index) {
    return withCamera(index, 0, [](CDeviceInfo& c) { return c.engine->resolutionCount(); });
}

// Only the camera index is checked here; resIndex goes to the engine as given, and the same holds
// for the other exports that take one.
KV_API int KvGetResWidth(int index, int resIndex) {
    return withCamera(index, 0,
                      [&](CDeviceInfo& c) { return c.engine->resolution(resIndex).width; });
}

KV_API int KvGetResHeight(int index, int resIndex) {
    return withCamera(index, 0,
                      [&](CDeviceInfo& c) { return c.engine->resolution(resIndex).height; });
}

// The 0 carries no result: it is the same for an invalid index, which only the last error reveals.
KV_API int KvSetResolution(int index, int resIndex) {
    withCamera(index, [&](CDeviceInfo& c) { c.engine->setResolution(resIndex); });
    return 0;
}

KV_API int KvSetDefaultResolution(int index, int resIndex) {
    withCamera(index, [&](CDeviceInfo& c) { c.engine->setDefaultResolution(resIndex); });
    return 0;
}

KV_API int KvGetColorSpaceCount(int index) {
    return withCamera(index, 0, [](CDeviceInfo& c) { return c.engine->colourSpaceCount(); });
}

// An invalid camera index yields an empty string rather than null.
KV_API const char* KvGetColorSpaceName(int index, int spaceIndex) {
    return withCamera(index, "",
                      [&](CDeviceInfo& c) { return c.engine->colourSpaceName(spaceIndex); });
}

// The 0 for an invalid index looks the same as a camera using its space 0; the last error tells
// them apart.
KV_API int KvGetCurColorSpaceIndex(int index) {
    return withCamera(index, 0, [](CDeviceInfo& c) { return c.engine->currentColourSpaceIndex(); });
}

KV_API void KvSetColorSpace(int index, int spaceIndex) {
    withCamera(index, [&](CDeviceInfo& c) { c.engine->setColourSpace(spaceIndex); });
}

// With an invalid index the answer is null and width and height keep the caller's values. Either
// pointer may be null when the host does not want that number.
KV_API unsigned char* KvGetBuffer(int index, int* width, int* height) {
    return withCamera(index, static_cast<unsigned char*>(nullptr), [&](CDeviceInfo& c) {
        CSampleGrabberCB& view = c.engine->previewView();
        const Size size = view.frameSize();
        if (width) *width = size.width;
        if (height) *height = size.height;
        return view.frameCopy();
    });
}

KV_API int KvGrabImage(int index, unsigned char* buffer, int width, int height) {
    (void)buffer;
    (void)width;
    (void)height;
    return withCamera(index, 0, [](CDeviceInfo&) { return 1; });
}

}  // extern "C"
