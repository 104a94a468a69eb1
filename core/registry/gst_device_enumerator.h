// The machine's cameras and microphones, as GStreamer's device providers report them.
//
// Cameras: V4L2 and PipeWire both report a USB camera; the V4L2 report wins because the capture
// engine drives the node directly (controls included). Microphones: GStreamer's own hiding
// keeps one report per microphone (PipeWire over PulseAudio over ALSA).
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>
#include <vector>

#include "registry/device_enumerator.h"

namespace kv {

struct GstObjectUnref {
    void operator()(gpointer object) const {
        if (object) gst_object_unref(object);
    }
};
using DeviceMonitorPtr = std::unique_ptr<GstDeviceMonitor, GstObjectUnref>;

enum class DeviceClass { Video, Audio };

// A monitor filtered to video or audio sources; nullptr without GStreamer.
DeviceMonitorPtr makeDeviceMonitor(DeviceClass deviceClass);

// One camera as one provider reported it, before duplicates are merged.
struct ProbedCamera {
    enum class Provider { V4l2, PipeWire };
    Provider provider = Provider::V4l2;
    std::string node;            // the V4L2 device node; empty when PipeWire knows none
    std::string pipewireTarget;  // for PipeWire reports
    std::string friendlyName;
};

// Drops PipeWire reports of a node V4L2 reports too and orders by node number (video2 before
// video10), cameras without a node last.
std::vector<ProbedCamera> arrangeCameras(std::vector<ProbedCamera> cameras);

// The devices a monitor (started or not) sees now, in a stable order.
std::vector<VideoDeviceEntry> listVideoDevices(GstDeviceMonitor* monitor);
std::vector<AudioDeviceEntry> listAudioDevices(GstDeviceMonitor* monitor);

class GstDeviceEnumerator final : public DeviceEnumerator {
  public:
    std::optional<std::vector<VideoDeviceEntry>> videoDevices() override;
    std::optional<std::vector<AudioDeviceEntry>> audioDevices() override;
};

}  // namespace kv
