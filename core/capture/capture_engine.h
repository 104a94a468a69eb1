// Everything of one camera beyond its identity: open state, window, views and scan areas.
// The exports write the settings on the host's thread; the frame thread reads them.
#pragma once

#include <atomic>
#include <string>

#include "capture/sample_grabber.h"
#include "kvcore.h"
#include "registry/device_enumerator.h"
#include "registry/scan_area.h"

namespace kv {

// Results of opening, as hosts receive them.
enum class OpenResult : int {
    Opened = 0,
    NoWindow = -1,
    DeviceNotFound = -2,
    FiltersNotSetUp = -3,
    GraphNotBuilt = -4,
    GraphNotStarted = -5,
};

class CCaptureEngine {
public:
    CCaptureEngine(int cameraId, VideoDeviceEntry device);
    ~CCaptureEngine();
    CCaptureEngine(const CCaptureEngine&) = delete;
    CCaptureEngine& operator=(const CCaptureEngine&) = delete;

    int cameraId() const { return cameraId_; }
    const VideoDeviceEntry& device() const { return device_; }

    // Builds and starts the camera's pipeline drawing into window.
    OpenResult open(KvWindow window, const std::string& vendorId, const std::string& productId);
    // Releases everything the running pipeline holds; the camera's settings stay.
    void close();
    bool isOpened() const { return opened_; }

    KvWindow window() const { return window_; }
    void setWindow(KvWindow window) { window_ = window; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

    ScanAreaList& scanAreas() { return scanAreas_; }
    CSampleGrabberCB& previewView() { return previewView_; }

private:
    const int cameraId_;
    const VideoDeviceEntry device_;
    std::atomic<bool> opened_{false};
    std::atomic<KvWindow> window_{0};
    std::atomic<bool> visible_{true};
    // Copies made at each opening, for the per-model rules of the pipeline.
    std::string vendorId_;
    std::string productId_;
    ScanAreaList scanAreas_;
    CSampleGrabberCB previewView_;
};

}  // namespace kv
