// X11 window surface. Each drawing thread talks to the server over its own connection, opened
// from $DISPLAY on first use and closed when the thread and its last surface are gone. A put
// asks for the window's geometry (one round trip: it clips, tells whether the window still
// exists and keeps us at most one frame ahead of the server), converts only the visible part
// of the BGR image into the visual's ZPixmap layout through per-channel lookup tables, and
// sends it with XPutImage.
#include "platform/x11_surface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
// X.h names a query class CursorShape; we need the name for our enum.
#undef CursorShape

#include <array>
#include <bit>
#include <cstddef>
#include <mutex>
#include <vector>

namespace kv {

namespace {

// The connection this thread draws with; errors on it are expected (the host may destroy its
// window at any time) and answered through the failing call's status instead.
thread_local Display* threadDisplay = nullptr;
XErrorHandler previousErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
    if (display == threadDisplay) return 0;
    // Someone else's connection: their handler decides, as if we were not here.
    return previousErrorHandler ? previousErrorHandler(display, event) : 0;
}

XIOErrorHandler previousIoErrorHandler = nullptr;

// Losing the server would make Xlib exit the whole process. On our connections both handlers
// return instead; the connection is then dead and every later call on it fails.
int onXIoError(Display* display) {
    if (display == threadDisplay) return 0;
    return previousIoErrorHandler ? previousIoErrorHandler(display) : 0;
}

void onConnectionLost(Display*, void*) {}

void installErrorHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Several threads open connections; a no-op where libX11 already did this itself.
        XInitThreads();
        previousErrorHandler = XSetErrorHandler(onXError);
        previousIoErrorHandler = XSetIOErrorHandler(onXIoError);
    });
}

constexpr std::array<unsigned, 8> kCursorGlyphs = {
    XC_left_ptr,             // Arrow
    XC_crosshair,            // Cross
    XC_hand2,                // Hand
    XC_fleur,                // SizeAll
    XC_bottom_right_corner,  // SizeNWSE
    XC_bottom_left_corner,   // SizeNESW
    XC_sb_h_double_arrow,    // SizeWE
    XC_sb_v_double_arrow,    // SizeNS
};

class Connection {
  public:
    explicit Connection(Display* display) : display_(display) {}
    ~Connection() { XCloseDisplay(display_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // nullptr when no display can be opened (retried on the next call).
    static std::shared_ptr<Connection> forThisThread() {
        thread_local std::shared_ptr<Connection> connection;
        if (!connection) {
            installErrorHandlers();
            Display* display = XOpenDisplay(nullptr);
            if (display == nullptr) return nullptr;
            XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
            threadDisplay = display;
            connection = std::make_shared<Connection>(display);
        }
        return connection;
    }

    Display* display() const { return display_; }

    Cursor cursor(CursorShape shape) {
        Cursor& cached = cursors_.at(static_cast<std::size_t>(shape));
        if (cached == None)
            cached = XCreateFontCursor(display_, kCursorGlyphs.at(static_cast<std::size_t>(shape)));
        return cached;
    }

  private:
    Display* const display_;
    std::array<Cursor, kCursorGlyphs.size()> cursors_{};  // freed with the connection
};

// Per-channel tables from an 8-bit value to its bits in a pixel, for any TrueColor mask.
std::array<std::uint32_t, 256> channelTable(unsigned long mask, std::uint32_t extraBits) {
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        const std::uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
        table[value] = (scaled << shift) | extraBits;
    }
    return table;
}

class X11Surface final : public WindowSurface {
  public:
    X11Surface(std::shared_ptr<Connection> connection, Window window)
        : connection_(std::move(connection)), display_(connection_->display()), window_(window) {}

    ~X11Surface() override {
        if (gc_ != nullptr) XFreeGC(display_, gc_);
    }

    Size clientSize() const override {
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (XGetGeometry(display_, window_, &root, &x, &y, &width, &height, &border, &depth) == 0) {
            return {};
        }
        return {static_cast<int>(width), static_cast<int>(height)};
    }

    bool putImage(const std::uint8_t* bgr, int width, int height, int strideBytes, int x,
                  int y) override {
        if (!validBgrImage(bgr, width, height, strideBytes)) return false;
        const Size client = clientSize();
        if (client == Size{} || !prepareFormat()) return false;
        const PutRegion region = clipToClient(client, width, height, x, y);
        if (region.empty()) return true;

        XImage image{};
        image.width = region.width;
        image.height = region.height;
        image.format = ZPixmap;
        image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        image.bitmap_unit = bitsPerPixel_;
        image.bitmap_bit_order = MSBFirst;
        image.bitmap_pad = bitsPerPixel_;
        image.depth = depth_;
        image.bits_per_pixel = bitsPerPixel_;
        image.bytes_per_line = region.width * (bitsPerPixel_ / 8);
        image.red_mask = redMask_;
        image.green_mask = greenMask_;
        image.blue_mask = blueMask_;
        // The buffer outlives this put so that same-sized frames never reallocate.
        const std::size_t words =
            (static_cast<std::size_t>(image.bytes_per_line) * region.height + 3) / 4;
        if (pixels_.size() < words) pixels_.resize(words);
        image.data = reinterpret_cast<char*>(pixels_.data());
        if (XInitImage(&image) == 0) return false;

        if (bitsPerPixel_ == 32) {
            convert(bgr, strideBytes, region, reinterpret_cast<std::uint32_t*>(pixels_.data()));
        } else {
            convert(bgr, strideBytes, region, reinterpret_cast<std::uint16_t*>(pixels_.data()));
        }
        XPutImage(display_, window_, gc_, &image, 0, 0, region.dstX, region.dstY,
                  static_cast<unsigned>(region.width), static_cast<unsigned>(region.height));
        XFlush(display_);
        return true;
    }

    void setCursor(CursorShape shape) override {
        XDefineCursor(display_, window_, connection_->cursor(shape));
        XFlush(display_);
    }

    void focus() override {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XFlush(display_);
    }

  private:
    // The window's visual never changes, so its layout is learnt once. False for layouts we do
    // not draw (palette visuals, 24-bit packed pixels).
    bool prepareFormat() {
        if (gc_ != nullptr) return true;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window_, &attributes) == 0) return false;
        const Visual* visual = attributes.visual;
        if (visual == nullptr || visual->c_class != TrueColor) return false;
        int formatCount = 0;
        XPixmapFormatValues* formats = XListPixmapFormats(display_, &formatCount);
        int bitsPerPixel = 0;
        for (int i = 0; i < formatCount; ++i) {
            if (formats[i].depth == attributes.depth) bitsPerPixel = formats[i].bits_per_pixel;
        }
        if (formats != nullptr) XFree(formats);
        if (bitsPerPixel != 32 && bitsPerPixel != 16) return false;

        depth_ = attributes.depth;
        bitsPerPixel_ = bitsPerPixel;
        redMask_ = visual->red_mask;
        greenMask_ = visual->green_mask;
        blueMask_ = visual->blue_mask;
        // Bits outside the colour masks are alpha on 32-bit visuals: make them opaque.
        const std::uint32_t opaque =
            depth_ == 32 ? ~static_cast<std::uint32_t>(redMask_ | greenMask_ | blueMask_) : 0;
        blue_ = channelTable(blueMask_, opaque);
        green_ = channelTable(greenMask_, 0);
        red_ = channelTable(redMask_, 0);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        return gc_ != nullptr;
    }

    template <class Pixel>
    void convert(const std::uint8_t* bgr, int strideBytes, const PutRegion& region,
                 Pixel* pixels) const {
        for (int row = 0; row < region.height; ++row) {
            const std::uint8_t* src = bgr +
                                      static_cast<std::size_t>(region.srcY + row) * strideBytes +
                                      3 * static_cast<std::size_t>(region.srcX);
            Pixel* dst = pixels + static_cast<std::size_t>(row) * region.width;
            for (int col = 0; col < region.width; ++col, src += 3) {
                dst[col] = static_cast<Pixel>(blue_[src[0]] | green_[src[1]] | red_[src[2]]);
            }
        }
    }

    const std::shared_ptr<Connection> connection_;
    Display* const display_;
    const Window window_;
    GC gc_ = nullptr;  // also marks the fields below as learnt
    int depth_ = 0;
    int bitsPerPixel_ = 0;
    unsigned long redMask_ = 0;
    unsigned long greenMask_ = 0;
    unsigned long blueMask_ = 0;
    std::array<std::uint32_t, 256> blue_{};
    std::array<std::uint32_t, 256> green_{};
    std::array<std::uint32_t, 256> red_{};
    std::vector<std::uint32_t> pixels_;
};

}  // namespace

std::unique_ptr<WindowSurface> openX11Surface(KvWindow window) {
    auto connection = Connection::forThisThread();
    if (!connection) return nullptr;
    return std::make_unique<X11Surface>(std::move(connection), static_cast<Window>(window));
}

}  // namespace kv
