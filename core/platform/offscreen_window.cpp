// Offscreen windows live in one process-wide table of BGR buffers. A surface keeps only a weak
// reference, so destroying a window while another thread still holds a surface to it is safe:
// that surface's calls simply find nothing any more.
#include "platform/offscreen_window.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

// X resource ids keep the top three bits clear; ours set all of them.
constexpr KvWindow kOffscreenTag = 0xE0000000ul;
constexpr KvWindow kOffscreenNumberMask = 0x1FFFFFFFul;

bool fitsInt(Size size) {
    return size.width > 0 && size.height > 0 &&
           3LL * size.width * size.height <= static_cast<long long>(INT_MAX);
}

struct Buffer {
    std::mutex mutex;
    Size size;                          // guarded by mutex
    std::vector<std::uint8_t> bgr;      // guarded by mutex; rows of 3 * size.width bytes
    std::optional<CursorShape> cursor;  // guarded by mutex
};

// Lock order: the table's mutex before a buffer's, never the other way round.
struct Table {
    std::mutex mutex;
    std::unordered_map<KvWindow, std::shared_ptr<Buffer>> windows;  // guarded by mutex
    KvWindow lastNumber = 0;                                        // guarded by mutex
    KvWindow focused = 0;                                           // guarded by mutex

    static Table& instance() {
        // Never destroyed: threads may still draw while statics are torn down at exit.
        static auto* table = new Table;
        return *table;
    }

    std::shared_ptr<Buffer> find(KvWindow window) {
        std::lock_guard lock(mutex);
        auto it = windows.find(window);
        return it == windows.end() ? nullptr : it->second;
    }
};

class OffscreenSurface final : public WindowSurface {
  public:
    OffscreenSurface(KvWindow window, std::weak_ptr<Buffer> buffer)
        : window_(window), buffer_(std::move(buffer)) {}

    Size clientSize() const override {
        auto buffer = buffer_.lock();
        if (!buffer) return {};
        std::lock_guard lock(buffer->mutex);
        return buffer->size;
    }

    bool putImage(const std::uint8_t* bgr, int width, int height, int strideBytes, int x,
                  int y) override {
        if (!validBgrImage(bgr, width, height, strideBytes)) return false;
        auto buffer = buffer_.lock();
        if (!buffer) return false;
        std::lock_guard lock(buffer->mutex);
        const PutRegion region = clipToClient(buffer->size, width, height, x, y);
        if (region.empty()) return true;
        const std::size_t dstStride = 3 * static_cast<std::size_t>(buffer->size.width);
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(region.width);
        for (int row = 0; row < region.height; ++row) {
            const std::uint8_t* src = bgr +
                                      static_cast<std::size_t>(region.srcY + row) * strideBytes +
                                      3 * static_cast<std::size_t>(region.srcX);
            std::uint8_t* dst = buffer->bgr.data() +
                                static_cast<std::size_t>(region.dstY + row) * dstStride +
                                3 * static_cast<std::size_t>(region.dstX);
            std::memcpy(dst, src, rowBytes);
        }
        return true;
    }

    void setCursor(CursorShape shape) override {
        auto buffer = buffer_.lock();
        if (!buffer) return;
        std::lock_guard lock(buffer->mutex);
        buffer->cursor = shape;
    }

    void focus() override {
        Table& table = Table::instance();
        std::lock_guard lock(table.mutex);
        // Like X, one window holds the focus; a destroyed one cannot take it.
        if (table.windows.count(window_) != 0) table.focused = window_;
    }

  private:
    const KvWindow window_;
    const std::weak_ptr<Buffer> buffer_;
};

}  // namespace

bool isOffscreenWindow(KvWindow window) {
    return (window & ~kOffscreenNumberMask) == kOffscreenTag;
}

KvWindow createOffscreenWindow(Size size) {
    if (!fitsInt(size)) return 0;
    auto buffer = std::make_shared<Buffer>();
    buffer->size = size;
    buffer->bgr.assign(3 * static_cast<std::size_t>(size.width) * size.height, 0);

    Table& table = Table::instance();
    std::lock_guard lock(table.mutex);
    // Numbers count up from 1 and would only wrap after half a billion windows; skip any
    // still in use if they ever do.
    KvWindow window = 0;
    do {
        table.lastNumber = (table.lastNumber + 1) & kOffscreenNumberMask;
        window = table.lastNumber == 0 ? 0 : (kOffscreenTag | table.lastNumber);
    } while (window == 0 || table.windows.count(window) != 0);
    table.windows.emplace(window, std::move(buffer));
    return window;
}

bool resizeOffscreenWindow(KvWindow window, Size size) {
    if (!fitsInt(size)) return false;
    auto buffer = Table::instance().find(window);
    if (!buffer) return false;
    std::lock_guard lock(buffer->mutex);
    if (buffer->size == size) return true;
    std::vector<std::uint8_t> resized(3 * static_cast<std::size_t>(size.width) * size.height, 0);
    const std::size_t oldStride = 3 * static_cast<std::size_t>(buffer->size.width);
    const std::size_t newStride = 3 * static_cast<std::size_t>(size.width);
    const std::size_t keptBytes = std::min(oldStride, newStride);
    const int keptRows = std::min(buffer->size.height, size.height);
    for (int row = 0; row < keptRows; ++row) {
        std::memcpy(resized.data() + row * newStride, buffer->bgr.data() + row * oldStride,
                    keptBytes);
    }
    buffer->bgr = std::move(resized);
    buffer->size = size;
    return true;
}

void destroyOffscreenWindow(KvWindow window) {
    Table& table = Table::instance();
    std::shared_ptr<Buffer> doomed;  // freed after the table lock is released
    std::lock_guard lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return;
    doomed = std::move(it->second);
    table.windows.erase(it);
    if (table.focused == window) table.focused = 0;
}

std::size_t readOffscreenWindow(KvWindow window, std::uint8_t* bgr, std::size_t capacityBytes) {
    auto buffer = Table::instance().find(window);
    if (!buffer || bgr == nullptr) return 0;
    std::lock_guard lock(buffer->mutex);
    if (capacityBytes < buffer->bgr.size()) return 0;
    std::memcpy(bgr, buffer->bgr.data(), buffer->bgr.size());
    return buffer->bgr.size();
}

std::optional<CursorShape> offscreenCursor(KvWindow window) {
    auto buffer = Table::instance().find(window);
    if (!buffer) return std::nullopt;
    std::lock_guard lock(buffer->mutex);
    return buffer->cursor;
}

bool offscreenHasFocus(KvWindow window) {
    Table& table = Table::instance();
    std::lock_guard lock(table.mutex);
    return window != 0 && table.focused == window;
}

std::unique_ptr<WindowSurface> openOffscreenSurface(KvWindow window) {
    auto buffer = Table::instance().find(window);
    if (!buffer) return nullptr;
    return std::make_unique<OffscreenSurface>(window, buffer);
}

}  // namespace kv
