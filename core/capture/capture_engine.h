// Everything of one camera beyond its identity: its state, window, views, formats, settings
// and scan areas, and the open and close sequences.
//
// States: Closed -> (open) -> Opened -> (close) -> Closed; a stream that ends by itself (an
// unplugged camera) leaves Opened for StreamEnded, which reports closed and is released by
// the next close or open.
//
// Threads: the exports run on the host's thread and take lifecycleMutex_ for the sequences
// that build or release (open, close, KvSetResolution) and stateMutex_ briefly for the format
// and settings state. The stream's threads (convert and frame thread) take neither: they
// reach the engine only through its views, and the stream's end through an atomic.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "analysis/document_detector.h"
#include "capture/camera_controls.h"
#include "capture/capture_source.h"
#include "capture/colour_space_list.h"
#include "capture/sample_grabber.h"
#include "capture/welcome_timer.h"
#include "kvcore.h"
#include "registry/device_enumerator.h"
#include "registry/scan_area.h"

namespace kv {

class CapturePipeline;

// Results of opening, as hosts receive them.
enum class OpenResult : int {
    Opened = 0,
    NoWindow = -1,
    DeviceNotFound = -2,
    FiltersNotSetUp = -3,
    GraphNotBuilt = -4,
    GraphNotStarted = -5,
};

enum class CameraState { Closed, Opened, StreamEnded };

class CCaptureEngine {
public:
    CCaptureEngine(int cameraId, VideoDeviceEntry device);
    ~CCaptureEngine();
    CCaptureEngine(const CCaptureEngine&) = delete;
    CCaptureEngine& operator=(const CCaptureEngine&) = delete;

    int cameraId() const { return cameraId_; }
    const VideoDeviceEntry& device() const { return device_; }
    std::string deviceName() const;

    // The open sequence: builds and starts the camera's pipeline drawing into window.
    OpenResult open(KvWindow window, const std::string& vendorId, const std::string& productId);
    // The close sequence; nothing when the camera is closed. Settings (subtype, resolution
    // index, interpolatedTop) stay.
    void close();
    CameraState state() const;
    bool isOpened() const { return state() == CameraState::Opened; }

    KvWindow window() const { return window_; }
    // The camera's window and its preview's.
    void setWindow(KvWindow window);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

    ScanAreaList& scanAreas() { return scanAreas_; }
    CSampleGrabberCB& previewView() { return previewView_; }
    CSampleGrabberCB& stillReceiver() { return stillReceiver_; }
    // The camera's page finder: slot 0 for the preview's outlines, slot 1 for captures.
    analysis::DocumentDetector& documentDetector() { return documents_; }

    // Frame sizes of the current subtype (0 while closed).
    int resolutionCount() const;
    // {0, 0} when resIndex is out of range.
    Size resolution(int resIndex) const;
    int resolutionIndex() const;
    // Used by the next opening, unchecked.
    void setDefaultResolution(int resIndex);
    // Reopens at resIndex when it is a valid size and the camera is open; else nothing.
    void setResolution(int resIndex);

    int colourSpaceCount() const;
    // "YUY2", "MJPG", "RGB24" or "" (other subtypes, invalid index). Static texts.
    const char* colourSpaceName(int spaceIndex) const;
    // Position of the current subtype in the list; 0 when it is not there.
    int currentColourSpaceIndex() const;
    // YUY2, then the subtype at spaceIndex when valid; used by the next opening.
    void setColourSpace(int spaceIndex);

    // Set by the interpolation-model rules; read by captures.
    bool interpolatedTop() const { return interpolatedTop_; }

    // The camera's settings while it is open; nullptr otherwise.
    std::shared_ptr<CameraControls> controls() const;

    // Asks the still pin for one picture, delivered to stillReceiver(). False when the camera
    // is not open or has no still pin.
    bool requestStill();

    // This engine's welcome timer (window and number it was started under).
    TimerName welcomeTimer() const;

private:
    OpenResult openLocked(KvWindow window);
    OpenResult buildAndStart(std::string& why);
    bool closeLocked();
    void startWelcomeTimer(KvWindow window);
    void stopWelcomeTimer();

    const int cameraId_;
    const VideoDeviceEntry device_;
    std::atomic<KvWindow> window_{0};
    std::atomic<bool> visible_{true};
    ScanAreaList scanAreas_;
    analysis::DocumentDetector documents_;
    CSampleGrabberCB previewView_{GrabberRole::Preview};
    CSampleGrabberCB stillReceiver_{GrabberRole::Still};

    std::mutex lifecycleMutex_;
    // Copies made at each opening, for the per-model rules.
    std::string vendorId_;                       // guarded by lifecycleMutex_
    std::string productId_;                      // guarded by lifecycleMutex_
    SourceMemory sourceMemory_;                  // guarded by lifecycleMutex_
    std::unique_ptr<CaptureSource> source_;      // guarded by lifecycleMutex_
    std::unique_ptr<CapturePipeline> pipeline_;  // guarded by lifecycleMutex_
    std::atomic<bool> opened_{false};
    std::atomic<bool> streamEnded_{false};
    std::atomic<bool> interpolatedTop_{false};

    mutable std::mutex stateMutex_;
    ColourSpaceList colourList_;                        // guarded by stateMutex_
    MediaSubtype currentSubtype_ = MediaSubtype::Yuy2;  // guarded by stateMutex_
    int resolutionIndex_ = 0;                           // guarded by stateMutex_
    std::shared_ptr<CameraControls> controls_;          // guarded by stateMutex_

    mutable std::mutex timerMutex_;
    TimerName welcomeTimer_;  // guarded by timerMutex_
};

}  // namespace kv
