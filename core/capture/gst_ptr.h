// Owning pointers for the GStreamer objects the capture code holds.
#pragma once

#include <gst/gst.h>

#include <memory>

namespace kv {

// Elements, buses and pads all derive from GstObject, so this one deleter, taking an untyped
// gpointer, serves ElementPtr, BusPtr and PadPtr.
struct GstObjectUnref {
    void operator()(gpointer object) const {
        if (object) gst_object_unref(object);
    }
};
// Caps, samples, messages and buffers are GStreamer mini objects, not GObjects, so
// gst_object_unref must not be used on them and each gets its own deleter. Destroying the pointer
// drops one reference; the object lives on while others hold it.
struct GstCapsUnref {
    void operator()(GstCaps* caps) const {
        if (caps) gst_caps_unref(caps);
    }
};
struct GstSampleUnref {
    void operator()(GstSample* sample) const {
        if (sample) gst_sample_unref(sample);
    }
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const {
        if (message) gst_message_unref(message);
    }
};
struct GstBufferUnref {
    void operator()(GstBuffer* buffer) const {
        if (buffer) gst_buffer_unref(buffer);
    }
};

using ElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, GstObjectUnref>;
using PadPtr = std::unique_ptr<GstPad, GstObjectUnref>;
using CapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using SamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;
using MessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using BufferPtr = std::unique_ptr<GstBuffer, GstBufferUnref>;

}  // namespace kv
