/*
 * Wraps one V4L2 file descriptor and sends control requests through a single retrying ioctl
 * helper. If opening failed, the descriptor is negative, so each request fails and comes back as
 * nullopt or false.
 */
#include "capture/v4l2_device_node.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kv {

V4l2DeviceNode::V4l2DeviceNode(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}

V4l2DeviceNode::~V4l2DeviceNode() {
    if (fd_ >= 0) ::close(fd_);
}

bool V4l2DeviceNode::ioctl(unsigned long request, void* argument) const {
    int result = 0;
    // A signal can interrupt the call before it finishes; other errors end the loop at once.
    do {
        result = ::ioctl(fd_, request, argument);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

std::optional<v4l2_queryctrl> V4l2DeviceNode::query(std::uint32_t id) const {
    // Zeroed first, so the reserved fields reach the driver as zero.
    v4l2_queryctrl query{};
    query.id = id;
    if (!ioctl(VIDIOC_QUERYCTRL, &query) || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return std::nullopt;
    return query;
}

std::optional<int> V4l2DeviceNode::get(std::uint32_t id) const {
    v4l2_control control{};
    control.id = id;
    if (!ioctl(VIDIOC_G_CTRL, &control)) return std::nullopt;
    return control.value;
}

bool V4l2DeviceNode::set(std::uint32_t id, int value) const {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return ioctl(VIDIOC_S_CTRL, &control);
}

}  // namespace kv
