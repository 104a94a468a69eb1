// The GStreamer pipeline of one opening, and its frame thread.
//
//   source chain -> appsink (caps of the format, max-buffers=1, drop=true) -> frame thread:
//       convert to BGR (FrameConverter) -> previewView.onSample (copy, publish, render)
//   still appsrc -> appsink -> stillReceiver.onSample        (cameras with a still pin)
//
// The appsink keeps only the newest frame and never blocks the streaming thread: a camera's
// driver buffers are handed back at once, and the frame thread always takes the latest frame.
// So a slow render lowers the preview's rate, as it should, but never its freshness; an appsink
// that delivered every frame would let V4L2's queue fill and show frames several periods old.
//
// The frame thread also watches the bus: an error (a camera unplugged, a format the camera
// cannot negotiate) or the end of the stream stops streaming and reports it once.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "capture/capture_source.h"
#include "capture/gst_ptr.h"
#include "capture/sample_grabber.h"

namespace kv {

class CapturePipeline {
public:
    explicit CapturePipeline(std::string deviceName);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // nullptr when GStreamer is unavailable.
    GstBin* bin() const { return GST_BIN(pipeline_.get()); }

    // Ends the chain at last with the preview sink taking frames of format.
    bool attachPreview(GstElement* last, const Capability& format, bool paced, std::string& why);
    // The still branch for pictures of size; answers its appsrc for the source to fill.
    GstElement* attachStill(Size size, std::string& why);

    struct Receivers {
        CSampleGrabberCB& preview;
        CSampleGrabberCB& still;
        std::function<bool()> present;                  // frame thread, every half second
        std::function<void(const std::string&)> ended;  // frame thread, once
    };
    // Starts the frame thread and sets the pipeline playing.
    bool start(Receivers receivers, std::string& why);
    // Stops streaming and joins the frame thread; the receivers get no call after this.
    // Idempotent. Not to be called on the frame thread.
    void stop();
    bool onFrameThread() const { return std::this_thread::get_id() == frameThread_.get_id(); }

private:
    void runFrameThread(Receivers receivers);
    void deliverStill(GstElement* sink);
    static GstFlowReturn onStillSample(GstElement* sink, gpointer self);

    const std::string deviceName_;
    ElementPtr pipeline_;
    GstElement* previewSink_ = nullptr;  // owned by the pipeline
    GstElement* stillSink_ = nullptr;    // owned by the pipeline
    Capability format_;
    Size stillSize_;
    CSampleGrabberCB* stillReceiver_ = nullptr;

    std::atomic<bool> stopping_{false};
    std::thread frameThread_;
};

}  // namespace kv
