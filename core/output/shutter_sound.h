// The shutter click of a capture, compiled into the library and played without waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::output {

inline constexpr int kClickRate = 16000;  // samples per second, mono

// The click: about 40 ms of signed 16-bit samples, a damped tone with a noise attack.
const std::vector<std::int16_t>& shutterClick();

// Plays clicks on a thread of its own, one at a time; a click asked for while one plays is
// merged into it. A machine without a sound device stays silent, without a message.
class ShutterSound {
public:
    // sink: a GStreamer sink description ("autoaudiosink" plays on the default device).
    explicit ShutterSound(std::string sink);
    ~ShutterSound();
    ShutterSound(const ShutterSound&) = delete;
    ShutterSound& operator=(const ShutterSound&) = delete;

    // Returns at once.
    void play();
    // Clicks played to their end (for tests).
    int clicksPlayed() const;

private:
    void run();
    bool playOnce() const;

    const std::string sink_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    int played_ = 0;         // guarded by mutex_
    std::thread thread_;
};

// The library's click on the default sound device.
ShutterSound& shutterSound();

}  // namespace kv::output
