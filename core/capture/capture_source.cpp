/*
 * Chooses which backend feeds an opening, and defines the fallback for a device that neither real
 * backend fits. The fallback passes locate and then fails in setUp, so the caller always holds a
 * source and learns the reason from the step that fails.
 */
#include "capture/capture_source.h"

#include "capture/v4l2_source.h"
#include "capture/virtual_source.h"

namespace kv {
namespace {

// A device the library cannot stream from (a camera PipeWire offers without a V4L2 node):
// opening stops at setting up the capture elements.
class UnsupportedSource final : public CaptureSource {
public:
    explicit UnsupportedSource(std::string deviceName) : deviceName_(std::move(deviceName)) {}
    bool locate(std::string&) override { return true; }
    bool setUp(GstBin*, std::string& why) override {
        why = deviceName_ + ": no V4L2 device node to capture from";
        return false;
    }
    std::vector<Capability> capabilities() override { return {}; }
    std::optional<Capability> currentFormat() override { return std::nullopt; }
    // Leaves why untouched: in the open sequence setUp comes first and has already failed with the
    // message.
    GstElement* link(GstBin*, const Capability&, std::string&) override { return nullptr; }
    bool pacedBySink() const override { return false; }
    std::shared_ptr<CameraControls> controls() override { return nullptr; }

private:
    std::string deviceName_;
};

}  // namespace

std::unique_ptr<CaptureSource> makeCaptureSource(const VideoDeviceEntry& device,
                                                 const std::string& deviceName,
                                                 SourceMemory& memory) {
    // The order matters: an entry with a virtual camera gets that backend even if it also has a
    // device path.
    if (device.virtualCamera)
        return std::make_unique<VirtualCameraSource>(*device.virtualCamera, deviceName, memory);
    if (!device.devicePath.empty())
        return std::make_unique<V4l2Source>(device.devicePath, deviceName);
    return std::make_unique<UnsupportedSource>(deviceName);
}

}  // namespace kv
