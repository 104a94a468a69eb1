/*
 * Gives a test a real X window on a connection of its own, and lets it read back the pixels,
 * change the size and see focus events. create() hands out a window only once the server has
 * reported it mapped, and the object then owns both the window and the connection. destroy() can
 * end the window early, while the connection stays open until the destructor runs.
 */
#include "platform/x11_test_window.h"

#include <gtest/gtest.h>

// After gtest: X.h defines None, a name gtest uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace kv::test {

std::unique_ptr<X11TestWindow> X11TestWindow::create(Size size) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    // A server busy with other test processes may refuse a connection for a moment.
    Display* display = nullptr;
    // Twenty tries with a pause before all but the first: 19 x 100 ms, so about 1.9 s of waiting
    // before giving up.
    for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(nullptr);
    }
    // Thrown, not returned: callers treat nullptr as "no display here" and skip.
    if (display == nullptr) throw std::runtime_error(std::string("cannot open display ") + name);
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.backing_store = WhenMapped;
    // Selected before the window is mapped: the wait below needs StructureNotifyMask to get
    // MapNotify, and receivedFocus() needs FocusChangeMask.
    attributes.event_mask = StructureNotifyMask | FocusChangeMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWBackingStore | CWEventMask, &attributes);
    XMapWindow(display, window);
    XEvent event{};
    // XGetImage fails on a window that is not viewable, so creation ends only after MapNotify.
    // Focus events do not match this mask and stay queued for receivedFocus().
    do {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    return std::make_unique<X11TestWindow>(display, window);
}

X11TestWindow::~X11TestWindow() {
    destroy();
    XCloseDisplay(display_);
}

std::vector<std::uint8_t> X11TestWindow::readBgr() const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    const Visual* visual = attributes.visual;
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::vector<std::uint8_t> bgr;
    if (image == nullptr) {
        ADD_FAILURE() << "XGetImage failed";
        return bgr;
    }
    // Exact values need 8 bits per channel, which every depth-24/32 TrueColor visual has.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        // A mask of 0xff00 has eight bits set above eight zeros, so pixel 0x123456 gives 0x3400 >>
        // 8 = 0x34.
        EXPECT_EQ(std::popcount(mask), 8);
        return static_cast<std::uint8_t>((pixel & mask) >> std::countr_zero(mask));
    };
    bgr.reserve(3 * static_cast<std::size_t>(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            bgr.push_back(channel(pixel, visual->blue_mask));
            bgr.push_back(channel(pixel, visual->green_mask));
            bgr.push_back(channel(pixel, visual->red_mask));
        }
    }
    XDestroyImage(image);
    return bgr;
}

Size X11TestWindow::size() const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    return {attributes.width, attributes.height};
}

void X11TestWindow::resize(Size size) {
    XResizeWindow(display_, window_, static_cast<unsigned>(size.width),
                  static_cast<unsigned>(size.height));
    XSync(display_, False);
}

void X11TestWindow::destroy() {
    if (window_ == None) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    // Makes a second call, and the destructor's own call, do nothing.
    window_ = None;
}

bool X11TestWindow::receivedFocus() {
    // Events the server generated before answering this sync are all queued after it.
    XSync(display_, False);
    bool focused = false;
    XEvent event{};
    // Takes all queued focus events, FocusOut included, without blocking; stopping at the first
    // FocusIn would leave the others for the next call to report.
    while (XCheckWindowEvent(display_, window_, FocusChangeMask, &event)) {
        if (event.type == FocusIn) focused = true;
    }
    return focused;
}

}  // namespace kv::test
