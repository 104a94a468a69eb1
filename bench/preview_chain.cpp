#include "preview_chain.h"

#include <chrono>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "capture/virtual_pictures.h"
#include "platform/gst_init.h"

// Xlib last: it defines CursorShape, None and Status as macros.
#include <X11/Xlib.h>
#undef CursorShape

namespace kv::bench {

std::vector<std::uint8_t> encodeFrame(const cv::Mat& picture, const Capability& format) {
    ensureGstreamer();
    const BufferPtr buffer = encodePicture(picture, format);
    GstMapInfo map;
    gst_buffer_map(buffer.get(), &map, GST_MAP_READ);
    std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
    gst_buffer_unmap(buffer.get(), &map);
    return bytes;
}

XWindow::XWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    display_ = display;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              kWindowSize.width, kWindowSize.height, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    window_ = window;
}

XWindow::~XWindow() {
    if (display_ == nullptr) return;
    auto* display = static_cast<Display*>(display_);
    XDestroyWindow(display, static_cast<Window>(window_));
    XCloseDisplay(display);
}

Floor::Floor(const std::vector<std::uint8_t>& yuy2, Size frame)
    : source_(frame.height, frame.width, CV_8UC2, const_cast<std::uint8_t*>(yuy2.data())),
      bgr_(frame.height, frame.width, CV_8UC3),
      copy_(frame.height, frame.width, CV_8UC3),
      window_(kWindowSize.height, kWindowSize.width, CV_8UC3) {}

double Floor::run() {
    const auto start = std::chrono::steady_clock::now();
    cv::cvtColor(source_, bgr_, cv::COLOR_YUV2BGR_YUY2);
    std::memcpy(copy_.data, bgr_.data, bgr_.total() * 3);
    cv::resize(copy_, window_, window_.size(), 0, 0, cv::INTER_LINEAR);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kv::bench
