// An open V4L2 device node for a handful of ioctls; closed when it goes out of scope.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

class V4l2DeviceNode {
public:
    explicit V4l2DeviceNode(const std::string& path);
    ~V4l2DeviceNode();
    V4l2DeviceNode(const V4l2DeviceNode&) = delete;
    V4l2DeviceNode& operator=(const V4l2DeviceNode&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Retried on EINTR; true on success.
    bool ioctl(unsigned long request, void* argument) const;

    // A control's description; nothing when the device lacks it or has it disabled.
    std::optional<v4l2_queryctrl> query(std::uint32_t id) const;
    std::optional<int> get(std::uint32_t id) const;
    bool set(std::uint32_t id, int value) const;

private:
    int fd_;
};

}  // namespace kv
