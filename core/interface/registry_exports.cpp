// Start-up, shut-down, device identity and scan areas.
#include <cstring>

#include "interface/export_frame.h"
#include "kvcore.h"
#include "platform/library_folder.h"

using namespace kv;

namespace {

bool enumerateDevices() {
    const auto devices = makeDeviceEnumerator();
    return library().registry().enumerate(*devices, libraryConfigFile());
}

// Replaces null by an empty string, both for host arguments that become string views, where null
// is not allowed, and for names returned to the host.
const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

extern "C" {

// 0 covers an enumeration that reports failure as well as one that throws; a throw also leaves its
// reason as the last error.
KV_API int KvInit(void) {
    return guarded(0, [] { return enumerateDevices() ? 1 : 0; });
}

KV_API int KvUninit(void) {
    return guarded(0, [] {
        library().registry().clear(libraryConfigFile());
        return 0;
    });
}

// Counts through a new enumerator, not the registry, so the result can differ from the number of
// indexes the other exports accept. A failure is -1, which keeps it apart from a count of 0.
KV_API int KvGetCameraCount(void) {
    return guarded(-1, [] { return liveCameraCount(*makeDeviceEnumerator()); });
}

// The pointer leads into the camera's own string and is valid only while that camera object lives
// and keeps its name.
KV_API const char* KvGetDevName(int index) {
    return withCamera(index, "", [](CDeviceInfo& c) { return c.friendlyName.c_str(); });
}

KV_API const char* KvGetCameraPID(int index) {
    return withCamera(index, "", [](CDeviceInfo& c) { return c.vendorId.c_str(); });
}

KV_API const char* KvGetCameraVID(int index) {
    return withCamera(index, "", [](CDeviceInfo& c) { return c.productId.c_str(); });
}

KV_API int KvGetCameraIndex(const char* vendorId, const char* productId) {
    return guarded(-1, [&] {
        DeviceRegistry& registry = library().registry();
        // Lets a host ask before KvInit. A registry that is still empty afterwards is enumerated
        // again on the next call.
        if (registry.count() == 0) enumerateDevices();
        return registry.indexOf(orEmpty(vendorId), orEmpty(productId));
    });
}

KV_API int KvGetAudioCount(void) {
    return guarded(0, [] { return library().registry().audioCount(); });
}

KV_API const char* KvGetAudioName(int audioIndex) {
    return guarded("", [&] { return orEmpty(library().registry().audioName(audioIndex)); });
}

// Looks the name up through a new enumerator, while KvGetAudioCount and KvGetAudioName read the
// registry.
KV_API int KvGetAudioIndex(const char* name) {
    return guarded(-1, [&] { return liveAudioIndex(*makeDeviceEnumerator(), orEmpty(name)); });
}

KV_API bool KvSetScanSize(int index, int scanIndex) {
    return withCamera(index, true, [&](CDeviceInfo& c) {
        c.engine->scanAreas().select(scanIndex);
        return true;
    });
}

KV_API int KvGetScanSizeCount(int index) {
    return withCamera(index, 0, [](CDeviceInfo& c) { return c.engine->scanAreas().count(); });
}

// A scan area without a name and an invalid camera index both give an empty string, never null.
KV_API const char* KvGetScanSizeName(int index, int scanIndex) {
    return withCamera(index, "", [&](CDeviceInfo& c) {
        return orEmpty(c.engine->scanAreas().name(scanIndex));
    });
}

KV_API bool KvAddCustomScanSize(int index, const char* name, float left, float top, float right,
                                float bottom) {
    return withCamera(index, true, [&](CDeviceInfo& c) {
        // A null name becomes an empty one, which passes the test below and goes on to add.
        const std::string_view text = orEmpty(name);
        // Such a name would split its record apart and be lost at the next start.
        if (text.find_first_of(",;") != std::string_view::npos) {
            // For example, "A4;x" is found to hold ';' at position 2 and is refused here, before
            // the scan areas change.
            setLastError("a scan-area name cannot hold ',' or ';'");
            return false;
        }
        return c.engine->scanAreas().add({std::string(text), left, top, right, bottom});
    });
}

}  // extern "C"
