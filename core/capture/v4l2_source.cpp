/*
 * Serves a video device node as a capture source: a v4l2src element does the streaming, while
 * format questions go to the driver through a V4l2DeviceNode opened for the length of one call.
 * setUp creates the element and has to succeed before link, which returns that same element for
 * the caller to connect. A failure shows as a false, null or empty result, with a message in why
 * where the method takes one.
 */
#include "capture/v4l2_source.h"

#include <linux/videodev2.h>
#include <sys/stat.h>

#include <cstring>

#include "capture/v4l2_controls.h"
#include "capture/v4l2_device_node.h"

namespace kv {

V4l2Source::V4l2Source(std::string devicePath, std::string deviceName)
    : devicePath_(std::move(devicePath)), deviceName_(std::move(deviceName)) {}

bool V4l2Source::locate(std::string& why) {
    struct stat status {};
    // stat follows symbolic links, so a link to a character device passes. Nothing is opened here,
    // so a busy camera gets through and fails later in setUp.
    if (::stat(devicePath_.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        why = deviceName_ + ": device " + devicePath_ + " is not present";
        return false;
    }
    return true;
}

bool V4l2Source::setUp(GstBin* pipeline, std::string& why) {
    source_ = gst_element_factory_make("v4l2src", nullptr);
    if (!source_) {
        why = deviceName_ + ": GStreamer's v4l2src is not installed";
        return false;
    }
    g_object_set(source_, "device", devicePath_.c_str(), nullptr);
    // The bin takes over the new element's floating reference, so source_ is only borrowed and
    // must not be unreferenced here.
    gst_bin_add(pipeline, source_);
    // Ready opens the node: a camera in use elsewhere or not readable fails here.
    if (gst_element_set_state(source_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        why = deviceName_ + ": cannot open " + devicePath_ + " for capture";
        return false;
    }
    return true;
}

std::vector<Capability> V4l2Source::capabilities() {
    std::vector<Capability> found;
    const V4l2DeviceNode node(devicePath_);
    if (!node.isOpen()) return found;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The driver refuses the first index past its last format, and that refusal ends the loop; the
    // sizes below end the same way.
    for (format.index = 0; node.ioctl(VIDIOC_ENUM_FMT, &format); ++format.index) {
        const auto subtype = subtypeFromFourcc(format.pixelformat);
        if (!subtype) continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = format.pixelformat;
        for (size.index = 0; node.ioctl(VIDIOC_ENUM_FRAMESIZES, &size); ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                found.push_back({*subtype,
                                 {static_cast<int>(size.discrete.width),
                                  static_cast<int>(size.discrete.height)}});
            } else {
                // A range counts by its largest size, as capture pins report their maximum.
                found.push_back({*subtype,
                                 {static_cast<int>(size.stepwise.max_width),
                                  static_cast<int>(size.stepwise.max_height)}});
                // A stepwise or continuous range is the driver's single answer at index 0, so
                // there is nothing further to enumerate.
                break;
            }
        }
    }
    return found;
}

std::optional<Capability> V4l2Source::currentFormat() {
    const V4l2DeviceNode node(devicePath_);
    if (!node.isOpen()) return std::nullopt;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!node.ioctl(VIDIOC_G_FMT, &format)) return std::nullopt;
    const auto subtype = subtypeFromFourcc(format.fmt.pix.pixelformat);
    // A format without a matching subtype gives the same empty result as a device that cannot be
    // opened.
    if (!subtype) return std::nullopt;
    return Capability{
        *subtype,
        {static_cast<int>(format.fmt.pix.width), static_cast<int>(format.fmt.pix.height)}};
}

GstElement* V4l2Source::link(GstBin*, const Capability&, std::string& why) {
    // The format argument is not applied to the element here.
    if (!source_) why = deviceName_ + ": no capture element";
    return source_;
}

std::shared_ptr<CameraControls> V4l2Source::controls() {
    return std::make_shared<V4l2Controls>(devicePath_);
}

}  // namespace kv
