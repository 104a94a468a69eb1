// Camera settings of a V4L2 camera through its controls (VIDIOC_QUERYCTRL, G_CTRL, S_CTRL),
// with DirectShow's numbering mapped onto V4L2's ids. Each call opens the device node afresh,
// beside the node the pipeline streams from, so nothing is cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/camera_controls.h"

namespace kv {

struct V4l2ControlMapping {
    std::uint32_t id = 0;
    std::uint32_t autoId = 0;  // 0: the property has no automatic mode
    bool inverted = false;     // colour enable is V4L2's colour killer turned round
    bool exposure = false;     // values converted between 100 us units and log2 seconds
};

// nullopt for a property V4L2 has no control for.
std::optional<V4l2ControlMapping> v4l2ControlMapping(ControlId id);

// DirectShow gives exposure as log2 of seconds (-6: 1/64 s); V4L2 in units of 100 us.
int exposureToLog2Seconds(int hundredMicroseconds);
int exposureToHundredMicroseconds(int log2Seconds);
// A V4L2 range as a log2-seconds range lying inside it.
int exposureRangeMinimum(int hundredMicroseconds);
int exposureRangeMaximum(int hundredMicroseconds);

class V4l2Controls final : public CameraControls {
public:
    explicit V4l2Controls(std::string devicePath) : devicePath_(std::move(devicePath)) {}

    bool offersPropertyPages() override;
    std::optional<ControlReading> read(ControlId id) override;
    void write(ControlId id, int flags, int value) override;

private:
    std::string devicePath_;
};

}  // namespace kv
