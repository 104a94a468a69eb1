// The camera's own image settings, and the host's property page for them.
#include <atomic>

#include "capture/camera_controls.h"
#include "interface/export_frame.h"
#include "kvcore.h"

using namespace kv;

namespace {

using PropertyPageCallback = void (*)(int index);
// Atomic because the host may set it on one thread while KvShowVideoProperty reads it on another.
// It serves all cameras, which is why the index is passed along.
std::atomic<PropertyPageCallback> propertyPageCallback{nullptr};

// Without controls the write is dropped silently. The value is passed on in automatic mode too,
// next to the flag.
void writeControl(int index, ControlId id, bool automatic, int value) {
    withCamera(index, [&](CDeviceInfo& c) {
        if (auto controls = c.engine->controls())
            controls->write(id, automatic ? kControlFlagAuto : kControlFlagManual, value);
    });
}

// Outputs stay as the caller set them unless the camera answers both queries.
void readControl(int index, ControlId id, bool* automatic, int* maximum, int* minimum, int* value) {
    withCamera(index, [&](CDeviceInfo& c) {
        const auto controls = c.engine->controls();
        // Missing controls and a query the camera does not answer both end as an empty reading, so
        // one test covers them.
        const auto reading = controls ? controls->read(id) : std::nullopt;
        if (!reading) return;
        // Compared for equality, not bit by bit: flags that are neither exactly auto nor exactly
        // manual leave the caller's value in place.
        if (automatic && reading->flags == kControlFlagAuto) *automatic = true;
        if (automatic && reading->flags == kControlFlagManual) *automatic = false;
        if (maximum) *maximum = reading->maximum;
        if (minimum) *minimum = reading->minimum;
        if (value) *value = reading->value;
    });
}

ControlId amplifier(int property) {
    return {ControlGroup::VideoProcAmp, property};
}

}  // namespace

extern "C" {

KV_API void KvSetExposure(int index, bool automatic, int value) {
    writeControl(index, kExposureControl, automatic, value);
}

KV_API void KvGetExposure(int index, bool* automatic, int* maximum, int* minimum, int* value) {
    readControl(index, kExposureControl, automatic, maximum, minimum, value);
}

KV_API void KvSetBrightness(int index, bool automatic, int value) {
    writeControl(index, kBrightnessControl, automatic, value);
}

KV_API void KvGetBrightness(int index, bool* automatic, int* maximum, int* minimum, int* value) {
    readControl(index, kBrightnessControl, automatic, maximum, minimum, value);
}

// Takes the host's own property number, where exposure and brightness have fixed ids. The number
// is not checked here, but it can only name a control in the VideoProcAmp group.
KV_API void KvSetVideoProp(int index, int property, bool automatic, int value) {
    writeControl(index, amplifier(property), automatic, value);
}

KV_API void KvGetVideoProp(int index, int property, bool* automatic, int* maximum, int* minimum,
                           int* value) {
    readControl(index, amplifier(property), automatic, maximum, minimum, value);
}

KV_API void KvSetPropertyPageCB(void (*callback)(int index)) {
    propertyPageCallback = callback;
}

KV_API void KvShowVideoProperty(int index) {
    withCamera(index, [&](CDeviceInfo& c) {
        // Read once into a local, so a host that removes the callback between the test and the
        // call cannot turn it into a call through null.
        const PropertyPageCallback callback = propertyPageCallback;
        const auto controls = c.engine->controls();
        // The library only gives the signal; showing the page is up to the host. The camera is
        // held by withCamera until the callback returns.
        if (callback && controls && controls->offersPropertyPages()) callback(index);
    });
}

}  // extern "C"
