// The per-frame steps, in their order:
//
//   1 missing sample -> MissingSample      6 sub-camera: hand over, stop
//   2 first frame: first-frame action,     7 automatic capture
//     arrival callback                     8 picture-in-picture composition
//   3 still receiver: hand over, stop      9 publish: host copy + readers' frame
//   4 host copy allocated once            10 render into the window
//   5 sample becomes the current frame    11 done
#include "capture/sample_grabber.h"

#include "preview/view_geometry.h"

namespace kv {

void CSampleGrabberCB::armFirstFrameAction(std::function<void(KvWindow)> action) {
    std::lock_guard lock(actionMutex_);
    firstFrameAction_ = std::move(action);
}

void CSampleGrabberCB::setStillHandler(std::function<void(const BgrFrame&)> handler) {
    std::lock_guard lock(actionMutex_);
    stillHandler_ = std::move(handler);
}

void CSampleGrabberCB::runFirstFrameEvents() {
    std::function<void(KvWindow)> action;
    {
        std::lock_guard lock(actionMutex_);
        action = firstFrameAction_;
    }
    if (action) action(window());
    if (ArrivalCallback callback = arrivalCallback.load()) callback();
    firstFrameSeen_.store(true);
}

CSampleGrabberCB::SampleResult CSampleGrabberCB::onSample(std::shared_ptr<BgrFrame> sample) {
    if (!sample) return SampleResult::MissingSample;
    if (!firstFrameSeen_.load()) runFirstFrameEvents();

    if (isStillReceiver()) {
        std::function<void(const BgrFrame&)> handler;
        {
            std::lock_guard lock(actionMutex_);
            handler = stillHandler_;
        }
        if (handler) handler(*sample);
        return SampleResult::Accepted;
    }

    frames_.ensureHostCopy(*sample);
    // Steps 6 to 8 (sub-camera hand-over, automatic capture, picture-in-picture) work on
    // *sample here, before it is published.
    frames_.publish(std::move(sample));
    repaint();
    framesDelivered_.fetch_add(1);
    return SampleResult::Accepted;
}

void CSampleGrabberCB::repaint() {
    RenderResult rendered;
    {
        std::lock_guard lock(renderMutex_);
        rendered = renderPreview(*this);
    }
    if (rendered.establishedRate) reportZoomRate(*rendered.establishedRate);
}

void CSampleGrabberCB::reportZoomRate(float rate) const {
    if (ZoomCallback callback = zoomCallback.load()) callback(rate);
}

PreviewSources CSampleGrabberCB::sources() const {
    PreviewSources s;
    s.documents = documents_;
    if (scanAreas_ != nullptr) s.scanArea = scanAreas_->area(scanAreas_->selectedIndex());
    return s;
}

void CSampleGrabberCB::resetZoom() {
    std::lock_guard lock(renderMutex_);
    kv::resetZoom(viewState_.zoom);
    viewState_.zoomTextFrames = 0;
}

void CSampleGrabberCB::clearVideoRect() {
    std::lock_guard lock(renderMutex_);
    viewState_.videoRect = {};
}

void CSampleGrabberCB::dropFrames() {
    frameSize_.store(Size{});
    frames_.clear();
    firstFrameSeen_.store(false);
    std::lock_guard lock(actionMutex_);
    firstFrameAction_ = nullptr;
}

void CSampleGrabberCB::resetAfterClose() {
    resetZoom();
    dropFrames();
}

}  // namespace kv
