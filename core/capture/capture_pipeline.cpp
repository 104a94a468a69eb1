/*
 * Runs a camera's GStreamer pipeline and carries its pictures to the views. A convert thread pulls
 * preview samples, converts them and passes them through handoff_ to a frame thread, which calls
 * the preview view; stills arrive by an appsink callback and go straight to the still receiver.
 * attachPreview has to come before start, and attachStill too when there is a still branch.
 * stopping_ is the flag all these paths watch, and stop(), also run by the destructor, ends both
 * threads.
 */
#include "capture/capture_pipeline.h"

#include <gst/app/gstappsink.h>

#include <chrono>
#include <cstdio>

#include "capture/frame_converter.h"
#include "capture/thread_handover.h"
#include "platform/gst_init.h"

namespace kv {
namespace {

// The longest the convert loop waits for a sample before it looks at stopping_, the bus and the
// device again. A silent camera thus wakes it every 100 ms, while the device is asked on about
// every fifth pass.
constexpr GstClockTime kPullTimeout = 100 * GST_MSECOND;
constexpr std::chrono::milliseconds kPresencePeriod{500};

std::string messageText(GstMessage* message) {
    // An end-of-stream message carries no error to parse, so it is answered first.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) return "the stream ended";
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error ? error->message : "streaming error";
    g_clear_error(&error);
    g_free(debug);
    return text;
}

}  // namespace

CapturePipeline::CapturePipeline(std::string deviceName) : deviceName_(std::move(deviceName)) {
    if (ensureGstreamer()) pipeline_.reset(gst_pipeline_new(nullptr));
    // A new pipeline has a floating reference; sinking it makes pipeline_ a true owner. Without
    // GStreamer pipeline_ stays null, which the engine detects through bin().
    if (pipeline_) gst_object_ref_sink(pipeline_.get());
}

CapturePipeline::~CapturePipeline() {
    stop();
}

bool CapturePipeline::attachPreview(GstElement* last, const Capability& format, bool paced,
                                    std::string& why) {
    format_ = format;
    previewSink_ = gst_element_factory_make("appsink", "preview");
    if (!previewSink_) {
        why = deviceName_ + ": GStreamer's appsink is not installed";
        return false;
    }
    const CapsPtr caps = capsFor(format);
    // One buffer with drop keeps only the newest frame when conversion lags. Turning async off
    // spares the state change a wait for a first frame, and without a last sample the sink does
    // not hold on to a camera buffer. The caps pin the format the converter is later built for.
    g_object_set(previewSink_, "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, "sync",
                 paced ? TRUE : FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    // The bin takes ownership, so previewSink_ is only borrowed; elements need a common parent
    // before they can be linked.
    gst_bin_add(bin(), previewSink_);
    if (!gst_element_link(last, previewSink_)) {
        why = deviceName_ + ": the camera cannot send " + std::string(subtypeName(format.subtype)) +
              " " + std::to_string(format.size.width) + "x" + std::to_string(format.size.height);
        return false;
    }
    return true;
}

GstElement* CapturePipeline::attachStill(Size size, std::string& why) {
    GstElement* source = gst_element_factory_make("appsrc", "still");
    stillSink_ = gst_element_factory_make("appsink", "stillsink");
    if (!source || !stillSink_) {
        // Elements not yet in a bin are floating, so each is sunk and then released. Clearing
        // stillSink_ leaves no pointer to a freed element.
        if (source) gst_object_unref(gst_object_ref_sink(source));
        if (stillSink_) gst_object_unref(gst_object_ref_sink(stillSink_));
        stillSink_ = nullptr;
        why = deviceName_ + ": GStreamer's appsrc or appsink is not installed";
        return nullptr;
    }
    stillSize_ = size;
    const CapsPtr caps = capsFor({MediaSubtype::Rgb24, size});
    // Unlike the preview there is no buffer limit and no dropping, so stills taken in quick
    // succession are all kept for delivery.
    g_object_set(stillSink_, "caps", caps.get(), "sync", FALSE, "async", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        return onStillSample(GST_ELEMENT(sink), self);
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(stillSink_), &callbacks, this, nullptr);
    gst_bin_add_many(bin(), source, stillSink_, nullptr);
    if (!gst_element_link(source, stillSink_)) {
        why = deviceName_ + ": the still branch does not link";
        return nullptr;
    }
    return source;
}

GstFlowReturn CapturePipeline::onStillSample(GstElement* sink, gpointer self) {
    const StreamingCallback callback(self);
    static_cast<CapturePipeline*>(self)->deliverStill(sink);
    // Returned even when the picture was dropped, so that one bad still does not stop the branch.
    return GST_FLOW_OK;
}

void CapturePipeline::deliverStill(GstElement* sink) {
    // Pulled before the checks, so a picture nobody wants still leaves the sink's queue. The
    // buffer belongs to the sample, which has to live until the conversion is done.
    const SamplePtr sample(gst_app_sink_pull_sample(GST_APP_SINK(sink)));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    if (!buffer || !stillReceiver_ || stopping_) return;
    FrameConverter converter({MediaSubtype::Rgb24, stillSize_});
    auto picture = stillReceiver_->frames().acquire(stillSize_);
    if (!converter.convert(buffer, *picture)) {
        std::fprintf(stderr, "kvcore: %s: still picture dropped: %s\n", deviceName_.c_str(),
                     converter.lastProblem().c_str());
        return;
    }
    stillReceiver_->onSample(std::move(picture));
}

bool CapturePipeline::start(Receivers receivers, std::string& why) {
    if (!previewSink_) {
        why = deviceName_ + ": no preview branch";
        return false;
    }
    // Set before the pipeline plays, because the still callback reads it from a streaming thread.
    stillReceiver_ = &receivers.still;
    stopping_ = false;
    // Binds to the view itself, not to the local receivers, which are moved into the convert
    // thread next.
    frameThread_ = std::thread([this, &preview = receivers.preview] { runFrameThread(preview); });
    convertThread_ = std::thread([this, receivers = std::move(receivers)]() mutable {
        runConvertThread(std::move(receivers));
    });
    handOver(this);
    // On failure both threads are already running; they end when the caller destroys the pipeline
    // and stop() joins them. The convert thread reads the same bus and may have taken the error
    // first, so the text can lack a reason.
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const BusPtr bus(gst_element_get_bus(pipeline_.get()));
        const MessagePtr error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        why = deviceName_ + ": the stream does not start" +
              (error ? ": " + messageText(error.get()) : std::string());
        return false;
    }
    return true;
}

void CapturePipeline::stop() {
    // The order matters: the flag makes both loops leave, closing the slot wakes a thread waiting
    // in take() or put(), and the NULL state ends the streaming threads before the joins. Without
    // a start there is nothing to join.
    stopping_ = true;
    handoff_.close();
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    takeOver(this);
    if (convertThread_.joinable()) convertThread_.join();
    if (frameThread_.joinable()) frameThread_.join();
}

void CapturePipeline::runFrameThread(CSampleGrabberCB& preview) {
    // take() gives null once the slot is closed, which ends the loop; a frame taken while stopping
    // is discarded undelivered.
    while (auto frame = handoff_.take()) {
        if (stopping_) break;
        preview.onSample(std::move(frame));
    }
}

void CapturePipeline::runConvertThread(Receivers receivers) {
    FrameConverter converter(format_);
    GstAppSink* sink = GST_APP_SINK(previewSink_);
    const BusPtr bus(gst_element_get_bus(pipeline_.get()));
    auto nextPresenceCheck = std::chrono::steady_clock::now() + kPresencePeriod;
    bool problemReported = false;

    const auto end = [&](const std::string& reason) {
        std::fprintf(stderr, "kvcore: %s: streaming stopped: %s\n", deviceName_.c_str(),
                     reason.c_str());
        // The frame thread delivers no frame after the stream's end.
        handoff_.close();
        // Allowed here because the convert thread is not one of the pipeline's own streaming
        // threads. Nothing is joined; that is left to stop().
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        if (receivers.ended) receivers.ended(reason);
    };

    while (!stopping_) {
        // Null means a timeout or the end of the stream; either way the bus check below decides
        // whether to go on.
        SamplePtr sample(gst_app_sink_try_pull_sample(sink, kPullTimeout));
        GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
        if (buffer && !stopping_) {
            auto frame = receivers.preview.frames().acquire(format_.size);
            if (converter.convert(buffer, *frame)) {
                sample.reset();  // the camera's buffer goes back before waiting for the slot
                // The slot refuses frames once stop() has closed it; that is a requested end, so
                // ended is not called.
                if (!handoff_.put(std::move(frame))) break;
            } else if (!problemReported) {
                // Once per opening: a camera sending bad frames would flood the log.
                std::fprintf(stderr, "kvcore: %s: frame dropped: %s\n", deviceName_.c_str(),
                             converter.lastProblem().c_str());
                problemReported = true;
            }
        }
        // Checked again so that messages caused by a deliberate stop are not reported as the
        // stream's end.
        if (stopping_) break;
        // Does not wait, and throws away messages of other types that it passes, so they do not
        // pile up on the bus.
        const MessagePtr message(
            gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
        if (message) {
            end(messageText(message.get()));
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextPresenceCheck) {
            // Counted from now, not from the missed deadline: a check due at 1000 ms but made at
            // 1200 puts the next at 1700, with no burst to catch up.
            nextPresenceCheck = now + kPresencePeriod;
            if (receivers.present && !receivers.present()) {
                end("the device was unplugged");
                return;
            }
        }
    }
}

}  // namespace kv
