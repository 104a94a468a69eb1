// A window the library draws into: an X11 window of the host, or an offscreen window that
// lives in memory. Both sit behind this interface so the preview never knows which it has.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore.h"

namespace kv {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Cursor shapes the preview shows over its window (mapped to the X cursor font).
// X.h defines CursorShape as a macro: a file needing both includes this header first and
// #undefs CursorShape after the X headers.
enum class CursorShape { Arrow, Cross, Hand, SizeAll, SizeNWSE, SizeNESW, SizeWE, SizeNS };

class WindowSurface {
public:
    virtual ~WindowSurface() = default;

    // Client size now; {0, 0} when the window is gone.
    virtual Size clientSize() const = 0;
    // Puts top-down BGR rows, strideBytes apart, with the top-left pixel at (x, y) of the
    // client area; pixels outside the client area are clipped. False when the window is gone.
    virtual bool putImage(const std::uint8_t* bgr, int width, int height, int strideBytes, int x,
                          int y) = 0;
    virtual void setCursor(CursorShape shape) = 0;
    virtual void focus() = 0;
};

// The part of a width x height image placed at (x, y) that falls inside a client area:
// source offset, destination offset and extent. Empty when nothing is visible.
struct PutRegion {
    int srcX = 0;
    int srcY = 0;
    int dstX = 0;
    int dstY = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};
PutRegion clipToClient(Size client, int width, int height, int x, int y);

// Whether putImage arguments describe an image at all (rows of at least 3 * width bytes).
bool validBgrImage(const std::uint8_t* bgr, int width, int height, int strideBytes);

// A surface for window, to be used on the calling thread only (each drawing thread has its
// own X connection). nullptr for 0, for an unknown offscreen window, or without an X display.
std::unique_ptr<WindowSurface> openWindowSurface(KvWindow window);

// Offscreen windows have ids X never hands out (X resource ids keep their top three bits
// clear), so one KvWindow value names either kind without ambiguity.
bool isOffscreenWindow(KvWindow window);

}  // namespace kv
