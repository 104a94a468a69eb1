// The frames of one view.
//
// Library readers (renders from any thread, captures): the convert thread converts each camera
// frame into a buffer of its own (acquire), then the frame thread publishes it. A published
// frame is never written again; a reader takes it with latest() and may keep it as long as it
// likes, while the next frames are written into other buffers. This is double buffering (a
// third buffer appears only while a reader still holds an old frame), so readers always see
// one whole frame, and the frame thread never waits for a reader: the only shared lock guards
// a pointer swap.
//
// The host's copy (KvGetBuffer) keeps its contract instead: one buffer at a stable address for
// the whole opening, allocated at the first frame, overwritten by every frame, rows bottom-up.
// A host sees a consistent frame there only when it copies it out between two frames; the
// library itself never reads it.
//
// Published frames are top-down (the order every consumer in the library works in), so the
// bottom-up host copy costs one row-reversed copy, no more than a plain one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/window_surface.h"

namespace kv {

// 24-bit pixels in the byte order blue, green, red; top-down rows of 3 x width bytes.
struct BgrFrame {
    Size size;
    std::uint64_t sequence = 0;  // 1 for the first frame an opening publishes
    std::unique_ptr<std::uint8_t[]> pixels;

    std::size_t stride() const { return 3 * static_cast<std::size_t>(size.width); }
    std::size_t bytes() const { return stride() * static_cast<std::size_t>(size.height); }
    std::uint8_t* data() { return pixels.get(); }
    const std::uint8_t* data() const { return pixels.get(); }
};

// A published frame; empty before the first frame of an opening.
using FrameSnapshot = std::shared_ptr<const BgrFrame>;

class FrameStore {
public:
    FrameStore();
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // The thread that converts camera frames (any one thread): a buffer for the next frame,
    // seen by no reader until published.
    std::shared_ptr<BgrFrame> acquire(Size size);
    // Frame thread: when there is no host's copy yet, allocates one of this frame's size.
    void ensureHostCopy(const BgrFrame& frame);
    // Frame thread: copies the frame into the host's copy (bottom-up, at most the bytes the
    // copy was allocated with) and makes it the frame latest() answers; the first publish
    // also shows the host its copy.
    void publish(std::shared_ptr<BgrFrame> frame);

    // Any thread.
    FrameSnapshot latest() const;
    // The host's copy; nullptr before the first frame and after clear().
    std::uint8_t* hostCopy() const { return hostCopyAddress_.load(std::memory_order_acquire); }

    // Once the stream's threads have stopped: frees the host's copy and forgets every frame.
    void clear();

private:
    void copyToHost(const BgrFrame& frame);

    struct Pool;
    std::shared_ptr<Pool> pool_;

    mutable std::mutex mutex_;
    FrameSnapshot latest_;        // guarded by mutex_
    std::uint64_t sequence_ = 0;  // frame thread

    // Written by the frame thread; freed by clear() once that thread has stopped.
    std::unique_ptr<std::uint8_t[]> hostCopy_;
    std::size_t hostCopyBytes_ = 0;
    std::atomic<std::uint8_t*> hostCopyAddress_{nullptr};
};

}  // namespace kv
