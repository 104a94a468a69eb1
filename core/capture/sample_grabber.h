// One view of a camera's frames. previewView also holds the host's callbacks, which survive
// closing and reopening the camera.
#pragma once

#include <atomic>

namespace kv {

using ArrivalCallback = void (*)();
using ZoomCallback = void (*)(float zoomRate);
using AutoCaptureCallback = void (*)(const char* path);

class CSampleGrabberCB {
public:
    // Written by the host's thread, read by the frame thread.
    std::atomic<ArrivalCallback> arrivalCallback{nullptr};
    std::atomic<ZoomCallback> zoomCallback{nullptr};
    std::atomic<AutoCaptureCallback> autoCaptureCallback{nullptr};
};

}  // namespace kv
