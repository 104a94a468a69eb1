// The welcome timers: each repaints a window every 500 ms until its camera's first frame.
// There is no host message loop to borrow, so one library thread runs every timer; it sleeps
// on a condition variable, so stopping a timer (or the last one) takes effect at once.
//
// Timers are named as host window timers are, by window and number: starting a timer under a
// name in use replaces it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "kvcore.h"

namespace kv {

struct TimerName {
    KvWindow window = 0;
    int number = 0;
    friend auto operator<=>(const TimerName&, const TimerName&) = default;
};

class TimerThread {
public:
    TimerThread() = default;
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // tick runs on the timer thread every period, first one period from now.
    void start(TimerName name, std::chrono::milliseconds period, std::function<void()> tick);
    // Once this returns, no tick of the timer runs or will run (but a tick stopping its own
    // timer finishes itself).
    void stop(TimerName name);
    bool isRunning(TimerName name) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
        std::function<void()> tick;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<TimerName, Timer> timers_;  // guarded by mutex_
    std::optional<TimerName> ticking_;   // guarded by mutex_
    bool quitting_ = false;              // guarded by mutex_
    std::thread thread_;                 // started with the first timer
};

// The library's timer thread.
TimerThread& welcomeTimers();

}  // namespace kv
