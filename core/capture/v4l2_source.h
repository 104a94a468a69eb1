// A real camera through its V4L2 device node: v4l2src streams, and the node is asked directly
// (VIDIOC_ENUM_FMT, ENUM_FRAMESIZES, G_FMT) for the formats in the camera's own order.
#pragma once

#include <string>

#include "capture/capture_source.h"

namespace kv {

class V4l2Source final : public CaptureSource {
public:
    V4l2Source(std::string devicePath, std::string deviceName);

    bool locate(std::string& why) override;
    bool setUp(GstBin* pipeline, std::string& why) override;
    std::vector<Capability> capabilities() override;
    std::optional<Capability> currentFormat() override;
    GstElement* link(GstBin* pipeline, const Capability& format, std::string& why) override;
    bool pacedBySink() const override { return false; }
    std::shared_ptr<CameraControls> controls() override;

private:
    const std::string devicePath_;
    const std::string deviceName_;
    GstElement* source_ = nullptr;  // owned by the pipeline
};

}  // namespace kv
