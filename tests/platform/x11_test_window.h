// A real top-level X window for tests, on the test's own connection: mapped, black, and with
// backing store, so that windows of tests running in parallel on the same server never hide
// what was drawn into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvcore.h"
#include "platform/window_surface.h"

// Xlib stays out of this header: it defines CursorShape as a macro.
struct _XDisplay;

namespace kv::test {

class X11TestWindow {
  public:
    // nullptr when $DISPLAY is unset or empty (the caller skips); throws when a display is
    // named but cannot be opened, which fails the test without running the rest of it.
    static std::unique_ptr<X11TestWindow> create(Size size);

    X11TestWindow(_XDisplay* display, KvWindow window) : display_(display), window_(window) {}
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    KvWindow id() const { return window_; }

    // The client area as top-down BGR rows of 3 * width bytes. Another connection's drawing is
    // seen only once that connection has had a round trip after it.
    std::vector<std::uint8_t> readBgr() const;
    Size size() const;
    void resize(Size size);
    void destroy();
    // Whether the window has been given the input focus since the last call, by whoever had
    // a round trip after asking. Tests running in parallel may take it away again at once,
    // so this looks at the FocusIn events, not at who holds the focus now.
    bool receivedFocus();

  private:
    _XDisplay* const display_;
    KvWindow window_;
};

}  // namespace kv::test
