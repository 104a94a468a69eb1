// One view of a camera's frames: previewView (every preview frame, drawn into the camera's
// window) or stillReceiver (still-pin pictures). It also holds the host's callbacks, which
// survive closing and reopening the camera.
//
// Threads: the open and close sequences (host thread) set the frame size, the first-frame
// action and the window while no frame thread runs; onSample runs on the frame thread;
// repaint() on any thread, serialised with the frame thread's renders by the render lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "capture/frame_store.h"
#include "kvcore.h"
#include "preview/preview_renderer.h"
#include "registry/scan_area.h"

namespace kv {

namespace analysis {
class DocumentDetector;
}

using ArrivalCallback = void (*)();
using ZoomCallback = void (*)(float zoomRate);
using AutoCaptureCallback = void (*)(const char* path);

enum class GrabberRole { Preview, Still };

class CSampleGrabberCB final : public PreviewTarget {
public:
    explicit CSampleGrabberCB(GrabberRole role = GrabberRole::Preview) : role_(role) {}
    CSampleGrabberCB(const CSampleGrabberCB&) = delete;
    CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;

    // Written by the host's thread, read by the frame thread.
    std::atomic<ArrivalCallback> arrivalCallback{nullptr};
    std::atomic<ZoomCallback> zoomCallback{nullptr};
    std::atomic<AutoCaptureCallback> autoCaptureCallback{nullptr};

    bool isStillReceiver() const { return role_ == GrabberRole::Still; }

    // Set by the open sequence.
    void setFrameSize(Size size) { frameSize_.store(size); }
    Size frameSize() const { return frameSize_.load(); }
    // Runs once, with the view's window, at the first frame of the opening.
    void armFirstFrameAction(std::function<void(KvWindow)> action);
    // Where still-pin pictures go (Still role).
    void setStillHandler(std::function<void(const BgrFrame&)> handler);

    // The per-frame steps, on the frame thread; sample is this frame, converted, and no
    // reader has seen it yet. A missing sample changes nothing.
    enum class SampleResult { Accepted, MissingSample };
    SampleResult onSample(std::shared_ptr<BgrFrame> sample);

    // Draws the view now, from the latest whole frame (the welcome screen without one), and
    // reports a zoom rate the render established once the render lock is released.
    void repaint();
    // Calls the host's zoom callback, if any; never under the render lock.
    void reportZoomRate(float rate) const;
    // What the camera lends its preview: the scan areas (the selected one crops or frames the
    // picture) and the document detector (its preview slot). Set once, before frames flow.
    void setSources(const ScanAreaList* scanAreas, analysis::DocumentDetector* documents) {
        scanAreas_ = scanAreas;
        documents_ = documents;
    }
    // Runs f(viewState()) under the render lock.
    template <class F>
    auto withViewState(F&& f) {
        std::lock_guard lock(renderMutex_);
        return f(viewState_);
    }

    // PreviewTarget
    KvWindow window() const override { return window_.load(); }
    FrameSnapshot frame() const override { return frames_.latest(); }
    PreviewViewState& viewState() override { return viewState_; }  // render lock held
    PreviewSources sources() const override;

    void setWindow(KvWindow window) { window_.store(window); }
    FrameStore& frames() { return frames_; }
    // KvGetBuffer's buffer: nullptr before the first frame and after closing.
    std::uint8_t* frameCopy() const { return frames_.hostCopy(); }
    bool firstFrameSeen() const { return firstFrameSeen_.load(); }
    // Frames that went through every step since the engine was made.
    std::uint64_t framesDelivered() const { return framesDelivered_.load(); }

    // The view's part of the close sequence, once the frame thread has stopped: zoom state
    // back to its defaults, no frame, frame size 0 x 0, host copy freed, first frame not seen.
    // The window stays.
    void resetAfterClose();
    // No frame, frame size 0 x 0, host copy freed, first frame not seen (a failed opening).
    void dropFrames();
    // Zoom factor 1, zoom rate -1, pan 0, 0, no zoom text (KvSetResolution); the rest of the
    // view state (rotation, overlays, mouse) stays.
    void resetZoom();
    void clearVideoRect();

private:
    void runFirstFrameEvents();

    const GrabberRole role_;
    std::atomic<KvWindow> window_{0};
    std::atomic<Size> frameSize_{Size{}};
    std::atomic<bool> firstFrameSeen_{false};
    std::atomic<std::uint64_t> framesDelivered_{0};

    std::mutex actionMutex_;
    std::function<void(KvWindow)> firstFrameAction_;     // guarded by actionMutex_
    std::function<void(const BgrFrame&)> stillHandler_;  // guarded by actionMutex_

    const ScanAreaList* scanAreas_ = nullptr;          // set before frames flow
    analysis::DocumentDetector* documents_ = nullptr;  // set before frames flow

    FrameStore frames_;
    std::mutex renderMutex_;
    PreviewViewState viewState_;  // guarded by renderMutex_
};

}  // namespace kv
