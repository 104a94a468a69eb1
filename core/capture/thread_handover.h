// GLib and GStreamer are not built for ThreadSanitizer, so it cannot see the locks through which
// our objects go to GStreamer's streaming threads and come back (a pipeline set playing, a pad
// probe or an appsink callback running there, the pipeline stopped). These calls tell it about
// such hand-overs; without the sanitizer they are nothing. Our own locks need no help.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define KV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_TSAN 1
#endif
#endif

#ifdef KV_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace kv {

// What this thread wrote to object so far is seen by the thread that takes it over next:
// before GStreamer may call back for object on another thread, and at a callback's end.
inline void handOver([[maybe_unused]] const void* object) {
#ifdef KV_TSAN
    __tsan_release(const_cast<void*>(object));
#endif
}

// At a callback's start, and once the pipeline has stopped (its threads are done with object).
inline void takeOver([[maybe_unused]] const void* object) {
#ifdef KV_TSAN
    __tsan_acquire(const_cast<void*>(object));
#endif
}

// The length of a callback GStreamer runs for object on one of its threads.
class StreamingCallback {
public:
    explicit StreamingCallback(const void* object) : object_(object) { takeOver(object_); }
    ~StreamingCallback() { handOver(object_); }
    StreamingCallback(const StreamingCallback&) = delete;
    StreamingCallback& operator=(const StreamingCallback&) = delete;

private:
    const void* const object_;
};

}  // namespace kv
