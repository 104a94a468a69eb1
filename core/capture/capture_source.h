// Where a camera's frames come from: one backend per kind of device, each in its own file
// (v4l2_source.cpp, virtual_source.cpp), behind this interface. The open sequence takes a
// source through its steps, one error code each:
//
//   locate (-2)  setUp (-3)  capabilities, link, linkStill (-4)  readyToStart (-5)
//
// and the pipeline ends the chain the source builds with the caps of the chosen format and the
// preview sink:
//
//   [v4l2src | virtual source chain] -> caps of the format -> appsink -> convert thread
//   [still appsrc -> appsink -> stillReceiver]        (cameras with a still pin)
//
// A failing step says why in `why`, with the device's name.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/camera_controls.h"
#include "capture/media_subtype.h"
#include "registry/device_enumerator.h"

namespace kv {

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // The device is there to be opened.
    virtual bool locate(std::string& why) = 0;
    // The capture elements exist in pipeline and the device is ready to describe itself.
    virtual bool setUp(GstBin* pipeline, std::string& why) = 0;
    // The formats the device offers, in its own order; empty when it cannot say.
    virtual std::vector<Capability> capabilities() = 0;
    // The format the device streams when nobody asks for one.
    virtual std::optional<Capability> currentFormat() = 0;
    // Completes the chain so that its last element (answered) sends frames of format;
    // nullptr on failure.
    virtual GstElement* link(GstBin* pipeline, const Capability& format, std::string& why) = 0;
    // Whether the preview sink paces frames by their timestamps (sources that produce frames
    // ahead of time) or takes them as they come (cameras).
    virtual bool pacedBySink() const = 0;

    // The still pin, when the device has one: its picture size; linkStill hands the source the
    // still branch's appsrc (BGR pictures of that size), triggerStill sends one picture.
    virtual std::optional<Size> stillSize() const { return std::nullopt; }
    virtual bool linkStill(GstElement* /*appsrc*/, std::string& /*why*/) { return true; }
    virtual bool triggerStill() { return false; }

    // Just before the pipeline is set playing: whether the device can start streaming.
    virtual bool readyToStart(std::string& /*why*/) { return true; }
    // Asked on the convert thread every half second: false once the device is gone (unplugged).
    virtual bool present() { return true; }

    // The device's settings; nullptr when it has none to offer.
    virtual std::shared_ptr<CameraControls> controls() = 0;
};

// What an engine keeps for its source across openings, as a driver would (a virtual camera's
// settings).
struct SourceMemory {
    std::shared_ptr<CameraControls> controls;
};

// The backend for device; deviceName is used in messages.
std::unique_ptr<CaptureSource> makeCaptureSource(const VideoDeviceEntry& device,
                                                 const std::string& deviceName,
                                                 SourceMemory& memory);

}  // namespace kv
