#include "capture/frame_store.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kv {

// Buffers no reader holds, ready for the next frame. Readers release frames on their own
// threads; the pool's lock orders their last reads before the convert thread's next write.
struct FrameStore::Pool {
    static constexpr std::size_t kMaxIdle = 2;
    std::mutex mutex;
    std::vector<std::unique_ptr<BgrFrame>> idle;  // guarded by mutex
};

FrameStore::FrameStore() : pool_(std::make_shared<Pool>()) {}

FrameStore::~FrameStore() {
    clear();
}

std::shared_ptr<BgrFrame> FrameStore::acquire(Size size) {
    std::unique_ptr<BgrFrame> frame;
    {
        std::lock_guard lock(pool_->mutex);
        auto& idle = pool_->idle;
        std::erase_if(idle, [&](const auto& f) { return !(f->size == size); });
        if (!idle.empty()) {
            frame = std::move(idle.back());
            idle.pop_back();
        }
    }
    if (!frame) {
        frame = std::make_unique<BgrFrame>();
        frame->size = size;
        frame->pixels = std::make_unique_for_overwrite<std::uint8_t[]>(frame->bytes());
    }
    std::weak_ptr<Pool> home = pool_;
    return std::shared_ptr<BgrFrame>(frame.release(), [home](BgrFrame* released) {
        std::unique_ptr<BgrFrame> owned(released);
        if (auto pool = home.lock()) {
            std::lock_guard lock(pool->mutex);
            if (pool->idle.size() < Pool::kMaxIdle) pool->idle.push_back(std::move(owned));
        }
    });
}

void FrameStore::ensureHostCopy(const BgrFrame& frame) {
    if (hostCopy_) return;
    hostCopyBytes_ = frame.bytes();
    hostCopy_ = std::make_unique_for_overwrite<std::uint8_t[]>(hostCopyBytes_);
}

void FrameStore::copyToHost(const BgrFrame& frame) {
    // Bottom-up: the picture's last row first.
    const std::size_t stride = frame.stride();
    const std::size_t rows =
        std::min<std::size_t>(static_cast<std::size_t>(frame.size.height),
                              hostCopyBytes_ / std::max<std::size_t>(stride, 1));
    const std::uint8_t* source = frame.data();
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(hostCopy_.get() + row * stride,
                    source + (static_cast<std::size_t>(frame.size.height) - 1 - row) * stride,
                    stride);
    }
}

void FrameStore::publish(std::shared_ptr<BgrFrame> frame) {
    if (hostCopy_) copyToHost(*frame);
    frame->sequence = ++sequence_;
    FrameSnapshot previous;  // released outside the lock
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(latest_, std::move(frame));
    }
    // The host sees its copy only once it is filled and the library has the same frame, so a
    // host that sees a frame can capture it.
    if (hostCopy_ && hostCopyAddress_.load(std::memory_order_relaxed) == nullptr)
        hostCopyAddress_.store(hostCopy_.get(), std::memory_order_release);
}

FrameSnapshot FrameStore::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void FrameStore::clear() {
    FrameSnapshot previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(latest_);
    }
    hostCopyAddress_.store(nullptr, std::memory_order_release);
    hostCopy_.reset();
    hostCopyBytes_ = 0;
    sequence_ = 0;
    std::lock_guard lock(pool_->mutex);
    pool_->idle.clear();
}

}  // namespace kv
