// X11 window surface. Each drawing thread talks to the server over its own connection, opened
// from $DISPLAY on first use and closed when the thread and its last surface are gone. A put
// asks for the window's geometry (one round trip: it clips, tells whether the window still
// exists and keeps us at most one frame ahead of the server), converts only the visible part
// of the BGR image into the visual's ZPixmap layout (OpenCV for the usual 8-bit XRGB, lookup
// tables per channel for any other TrueColor layout), and sends it:
//
//   local server with MIT-SHM:  convert into the surface's shared segment -> XShmPutImage
//   otherwise, or attach fails: convert into a private buffer -> XPutImage (pixels in the
//                               request, copied through the socket)
//
// The segment is kept per surface and replaced only when a put needs more bytes than it has.
#include "platform/x11_surface.h"

#include <opencv2/imgproc.hpp>
// Xlib after OpenCV: it defines Status, None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// X.h names a query class CursorShape; we need the name for our enum.
#undef CursorShape

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace kv {

namespace {

// The connection this thread draws with; errors on it are expected (the host may destroy its
// window at any time) and answered through the failing call's status instead.
thread_local Display* threadDisplay = nullptr;
// Serial of the last failed request on threadDisplay, for calls that answer only through an
// error (XShmAttach).
thread_local unsigned long threadLastErrorSerial = 0;
XErrorHandler previousErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
    if (display == threadDisplay) {
        threadLastErrorSerial = event->serial;
        return 0;
    }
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

// libXext keeps the displays that use MIT-SHM in one list for the whole process, which its calls
// and the closing of such a display do not guard well enough against other threads: surfaces
// drawing from several threads while others came and went corrupted the heap. Every MIT-SHM call
// and every close of our connections holds this.
std::mutex& sharedMemoryCallLock() {
    static std::mutex lock;
    return lock;
}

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
    ~Connection() {
        const std::lock_guard lock(sharedMemoryCallLock());
        XCloseDisplay(display_);
    }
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

    // Whether this server can map our segments: it has MIT-SHM and is on this machine (a
    // segment id means nothing, or another segment, on a remote host). Learnt once.
    bool sharedMemory() {
        if (!sharedMemory_) {
            const char* name = DisplayString(display_);
            const bool local =
                name != nullptr && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
            const std::lock_guard lock(sharedMemoryCallLock());
            sharedMemory_ = local && XShmQueryExtension(display_);
        }
        return *sharedMemory_;
    }
    // A server that refused one attach (another IPC namespace, no permission) refuses them all.
    void sharedMemoryRefused() { sharedMemory_ = false; }

private:
    Display* const display_;
    std::array<Cursor, kCursorGlyphs.size()> cursors_{};  // freed with the connection
    std::optional<bool> sharedMemory_;
};

// A System V shared segment mapped by us and attached by the server, which only reads it.
class SharedSegment {
public:
    // nullptr when the segment cannot be made, mapped or attached; nothing is left behind.
    static std::unique_ptr<SharedSegment> attach(Display* display, std::size_t bytes) {
        XShmSegmentInfo info{};
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0) return nullptr;
        void* address = shmat(info.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info.shmid, IPC_RMID, nullptr);
            return nullptr;
        }
        info.shmaddr = static_cast<char*>(address);
        info.readOnly = True;
        // An attach that fails answers only with an error, which the sync brings back.
        const unsigned long serial = NextRequest(display);
        const bool sent = [&] {
            const std::lock_guard lock(sharedMemoryCallLock());
            return XShmAttach(display, &info) != 0;
        }();
        XSync(display, False);
        // Both sides hold it now: marked for removal, it goes with the last detach, even when
        // the process dies without detaching.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (!sent || threadLastErrorSerial == serial) {
            shmdt(address);
            return nullptr;
        }
        return std::unique_ptr<SharedSegment>(new SharedSegment(display, info, bytes));
    }

    ~SharedSegment() {
        // The server keeps its own mapping until it handles the detach, which follows our last
        // put: ours can go at once.
        {
            const std::lock_guard lock(sharedMemoryCallLock());
            XShmDetach(display_, &info_);
        }
        XFlush(display_);
        shmdt(info_.shmaddr);
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    std::size_t bytes() const { return bytes_; }
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(info_.shmaddr); }
    // What XShmPutImage finds in XImage::obdata.
    XShmSegmentInfo* info() { return &info_; }

private:
    SharedSegment(Display* display, const XShmSegmentInfo& info, std::size_t bytes)
        : display_(display), info_(info), bytes_(bytes) {}

    Display* const display_;
    XShmSegmentInfo info_;
    const std::size_t bytes_;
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

class X11Surface final : public X11WindowSurface {
public:
    X11Surface(std::shared_ptr<Connection> connection, Window window, X11PutPath preferred)
        : connection_(std::move(connection)),
          display_(connection_->display()),
          window_(window),
          preferred_(preferred) {}

    ~X11Surface() override {
        segment_.reset();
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
        // Being a round trip, this also tells that the server has finished our previous put,
        // so the shared segment may be written again (what XSync would tell, at no extra cost).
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
        image.bitmap_pad = scanlinePad_;
        image.depth = depth_;
        image.bits_per_pixel = bitsPerPixel_;
        // Rows padded as the server pads them: a shared image has no other way to say its stride.
        image.bytes_per_line =
            (region.width * bitsPerPixel_ + scanlinePad_ - 1) / scanlinePad_ * (scanlinePad_ / 8);
        image.red_mask = redMask_;
        image.green_mask = greenMask_;
        image.blue_mask = blueMask_;
        const std::size_t bytes = static_cast<std::size_t>(image.bytes_per_line) * region.height;

        SharedSegment* segment = sharedSegment(bytes);
        if (segment != nullptr) {
            image.data = reinterpret_cast<char*>(segment->data());
            image.obdata = reinterpret_cast<char*>(segment->info());
        } else {
            // The buffer outlives this put so that same-sized frames never reallocate.
            if (pixels_.size() < (bytes + 3) / 4) pixels_.resize((bytes + 3) / 4);
            image.data = reinterpret_cast<char*>(pixels_.data());
        }
        if (XInitImage(&image) == 0) return false;

        auto* pixels = reinterpret_cast<std::uint8_t*>(image.data);
        if (bitsPerPixel_ == 32) {
            convert<std::uint32_t>(bgr, strideBytes, region, pixels, image.bytes_per_line);
        } else {
            convert<std::uint16_t>(bgr, strideBytes, region, pixels, image.bytes_per_line);
        }
        const auto w = static_cast<unsigned>(region.width);
        const auto h = static_cast<unsigned>(region.height);
        if (segment != nullptr) {
            const std::lock_guard lock(sharedMemoryCallLock());
            XShmPutImage(display_, window_, gc_, &image, 0, 0, region.dstX, region.dstY, w, h,
                         False);
            lastPutPath_ = X11PutPath::SharedMemory;
        } else {
            XPutImage(display_, window_, gc_, &image, 0, 0, region.dstX, region.dstY, w, h);
            lastPutPath_ = X11PutPath::Request;
        }
        XFlush(display_);
        return true;
    }

    X11PutPath lastPutPath() const override { return lastPutPath_; }

    void setCursor(CursorShape shape) override {
        XDefineCursor(display_, window_, connection_->cursor(shape));
        XFlush(display_);
    }

    void focus() override {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XFlush(display_);
    }

private:
    // The segment for a put of bytes, grown when too small; nullptr for the request path.
    SharedSegment* sharedSegment(std::size_t bytes) {
        if (preferred_ != X11PutPath::SharedMemory) return nullptr;
        if (segment_ && segment_->bytes() >= bytes) return segment_.get();
        segment_.reset();
        if (!connection_->sharedMemory()) return nullptr;
        segment_ = SharedSegment::attach(display_, bytes);
        if (!segment_) connection_->sharedMemoryRefused();
        return segment_.get();
    }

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
        int scanlinePad = 0;
        for (int i = 0; i < formatCount; ++i) {
            if (formats[i].depth != attributes.depth) continue;
            bitsPerPixel = formats[i].bits_per_pixel;
            scanlinePad = formats[i].scanline_pad;
        }
        if (formats != nullptr) XFree(formats);
        if (bitsPerPixel != 32 && bitsPerPixel != 16) return false;
        if (scanlinePad != 8 && scanlinePad != 16 && scanlinePad != 32) return false;

        depth_ = attributes.depth;
        bitsPerPixel_ = bitsPerPixel;
        scanlinePad_ = scanlinePad;
        redMask_ = visual->red_mask;
        greenMask_ = visual->green_mask;
        blueMask_ = visual->blue_mask;
        // Bits outside the colour masks are alpha on 32-bit visuals: make them opaque.
        const std::uint32_t opaque =
            depth_ == 32 ? ~static_cast<std::uint32_t>(redMask_ | greenMask_ | blueMask_) : 0;
        // The visual nearly every server gives: eight bits a channel, red highest, any
        // remaining byte alpha or padding.
        plainXrgb_ = bitsPerPixel_ == 32 && redMask_ == 0xFF0000 && greenMask_ == 0xFF00 &&
                     blueMask_ == 0xFF && std::endian::native == std::endian::little;
        blue_ = channelTable(blueMask_, opaque);
        green_ = channelTable(greenMask_, 0);
        red_ = channelTable(redMask_, 0);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        return gc_ != nullptr;
    }

    template <class Pixel>
    void convert(const std::uint8_t* bgr, int strideBytes, const PutRegion& region,
                 std::uint8_t* pixels, int pixelStrideBytes) const {
        if (plainXrgb_) {
            // Byte for byte BGRA with opaque alpha (padding on depth-24 visuals): OpenCV's
            // vector code does it about eight times faster than the tables.
            const cv::Mat source(region.height, region.width, CV_8UC3,
                                 const_cast<std::uint8_t*>(bgr) +
                                     static_cast<std::size_t>(region.srcY) * strideBytes +
                                     3 * static_cast<std::size_t>(region.srcX),
                                 static_cast<std::size_t>(strideBytes));
            cv::Mat target(region.height, region.width, CV_8UC4, pixels,
                           static_cast<std::size_t>(pixelStrideBytes));
            cv::cvtColor(source, target, cv::COLOR_BGR2BGRA);
            return;
        }
        for (int row = 0; row < region.height; ++row) {
            const std::uint8_t* src = bgr +
                                      static_cast<std::size_t>(region.srcY + row) * strideBytes +
                                      3 * static_cast<std::size_t>(region.srcX);
            auto* dst =
                reinterpret_cast<Pixel*>(pixels + static_cast<std::size_t>(row) *
                                                      static_cast<std::size_t>(pixelStrideBytes));
            for (int col = 0; col < region.width; ++col, src += 3) {
                dst[col] = static_cast<Pixel>(blue_[src[0]] | green_[src[1]] | red_[src[2]]);
            }
        }
    }

    const std::shared_ptr<Connection> connection_;
    Display* const display_;
    const Window window_;
    const X11PutPath preferred_;
    X11PutPath lastPutPath_ = X11PutPath::Request;
    GC gc_ = nullptr;  // also marks the fields below as learnt
    int depth_ = 0;
    int bitsPerPixel_ = 0;
    int scanlinePad_ = 0;
    bool plainXrgb_ = false;
    unsigned long redMask_ = 0;
    unsigned long greenMask_ = 0;
    unsigned long blueMask_ = 0;
    std::array<std::uint32_t, 256> blue_{};
    std::array<std::uint32_t, 256> green_{};
    std::array<std::uint32_t, 256> red_{};
    std::vector<std::uint32_t> pixels_;       // the request path's
    std::unique_ptr<SharedSegment> segment_;  // the shared path's
};

}  // namespace

std::unique_ptr<X11WindowSurface> openX11Surface(KvWindow window, X11PutPath preferred) {
    auto connection = Connection::forThisThread();
    if (!connection) return nullptr;
    return std::make_unique<X11Surface>(std::move(connection), static_cast<Window>(window),
                                        preferred);
}

}  // namespace kv
