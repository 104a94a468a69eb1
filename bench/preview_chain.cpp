#include "preview_chain.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <opencv2/imgproc.hpp>

#include "capture/virtual_pictures.h"
#include "platform/gst_init.h"

// Xlib last: it defines CursorShape, None and Status as macros.
#include <X11/Xlib.h>
#undef CursorShape

namespace kv::bench {
namespace {

Times now() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto wall = std::chrono::steady_clock::now().time_since_epoch();
    return {static_cast<double>(cpu.tv_sec) + 1e-9 * static_cast<double>(cpu.tv_nsec),
            std::chrono::duration<double>(wall).count()};
}

}  // namespace

Stopwatch::Stopwatch() : start_(now()) {}

Times Stopwatch::elapsed() const {
    const Times t = now();
    return {t.cpu - start_.cpu, t.wall - start_.wall};
}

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

Times Floor::run() {
    const Stopwatch watch;
    cv::cvtColor(source_, bgr_, cv::COLOR_YUV2BGR_YUY2);
    std::memcpy(copy_.data, bgr_.data, bgr_.total() * 3);
    cv::resize(copy_, window_, window_.size(), 0, 0, cv::INTER_LINEAR);
    return watch.elapsed();
}

}  // namespace kv::bench
