// The GStreamer pipeline of one opening, and its two threads.
//
//   source chain -> appsink (caps of the format, max-buffers=1, drop=true)
//       -> convert thread: pull, convert to BGR (FrameConverter), watch the bus
//       -> FrameHandoff (one frame)
//       -> frame thread: previewView.onSample (copy, publish, render, callbacks)
//   still appsrc -> appsink -> stillReceiver.onSample        (cameras with a still pin)
//
// The appsink keeps only the newest frame and never blocks the streaming thread: a camera's
// driver buffers are handed back at once, and the convert thread always takes the latest frame.
// So a slow render lowers the preview's rate, as it should, but never its freshness; an appsink
// that delivered every frame would let V4L2's queue fill and show frames several periods old.
//
// Converting (above all decoding MJPG) the next frame while the frame thread renders the
// previous one makes a frame's period the longer of the two steps instead of their sum, where
// the machine has a core to spare; the work per frame stays the same.
//
// The convert thread also watches the bus: an error (a camera unplugged, a format the camera
// cannot negotiate) or the end of the stream stops streaming and reports it once.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "capture/capture_source.h"
#include "capture/frame_handoff.h"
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
        std::function<bool()> present;                  // convert thread, every half second
        std::function<void(const std::string&)> ended;  // convert thread, once
    };
    // Starts the convert and frame threads and sets the pipeline playing.
    bool start(Receivers receivers, std::string& why);
    // Stops streaming and joins both threads; the receivers get no call after this.
    // Idempotent. Not to be called on either thread.
    void stop();
    // Whether the caller is one of this pipeline's threads (the receivers' callbacks run there).
    bool onFrameThread() const {
        const auto self = std::this_thread::get_id();
        return self == frameThread_.get_id() || self == convertThread_.get_id();
    }

private:
    void runConvertThread(Receivers receivers);
    void runFrameThread(CSampleGrabberCB& preview);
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
    FrameHandoff handoff_;
    std::thread convertThread_;
    std::thread frameThread_;
};

}  // namespace kv
