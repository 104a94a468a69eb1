/*
 * A single condition variable serves both directions: put waits for an empty slot, take for a full
 * one, and close ends both waits. Since producer and consumer share it, each change of state
 * notifies all waiters.
 */
#include "capture/frame_handoff.h"

#include <utility>

namespace kv {

bool FrameHandoff::put(std::shared_ptr<BgrFrame> frame) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !slot_; });
    if (closed_) return false;
    slot_ = std::move(frame);
    changed_.notify_all();
    return true;
}

std::shared_ptr<BgrFrame> FrameHandoff::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || slot_; });
    // Tested before the slot is read, because the wait also ends on close, with nothing to hand
    // over.
    if (closed_) return nullptr;
    auto frame = std::move(slot_);
    slot_.reset();
    changed_.notify_all();
    return frame;
}

void FrameHandoff::close() {
    std::shared_ptr<BgrFrame> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped = std::move(slot_);
    changed_.notify_all();
}

}  // namespace kv
