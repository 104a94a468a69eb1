// Hands converted frames from the convert thread to the frame thread, one at a time, in order.
//
// One slot: the convert thread waits while the frame thread has not yet taken the previous
// frame, so no decoded frame is ever thrown away, and at most three frames are in flight (one
// being converted, one waiting, one being delivered). Meanwhile the appsink keeps only the
// camera's newest buffer, so waiting never makes the preview show old frames.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "capture/frame_store.h"

namespace kv {

class FrameHandoff {
public:
    // Convert thread: waits for the slot to be free, then fills it. False, dropping the frame,
    // once closed.
    bool put(std::shared_ptr<BgrFrame> frame);
    // Frame thread: the next frame, waiting for one; nullptr once closed.
    std::shared_ptr<BgrFrame> take();
    // Any thread: wakes both sides for good; a frame still in the slot is dropped.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<BgrFrame> slot_;  // guarded by mutex_
    bool closed_ = false;             // guarded by mutex_
};

}  // namespace kv
