/*
 * Runs named periodic callbacks on one shared thread, which the first start creates. The thread
 * sleeps until the earliest timer is due or changed_ signals a change, then calls the tick with
 * mutex_ released, so a tick may start or stop timers itself.
 */
#include "capture/welcome_timer.h"

namespace kv {

TimerThread::~TimerThread() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        timers_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TimerThread::start(TimerName name, std::chrono::milliseconds period,
                        std::function<void()> tick) {
    {
        std::lock_guard lock(mutex_);
        timers_.insert_or_assign(name, Timer{period, Clock::now() + period, std::move(tick)});
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

// Once this returns on another thread, the tick is not running, so what it captured may go. The
// caller must not hold a lock the tick needs.
void TimerThread::stop(TimerName name) {
    std::unique_lock lock(mutex_);
    timers_.erase(name);
    // A tick stopping its own timer would otherwise wait for itself forever.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    changed_.wait(lock, [&] { return ticking_ != name; });
}

bool TimerThread::isRunning(TimerName name) const {
    std::lock_guard lock(mutex_);
    return timers_.contains(name);
}

void TimerThread::run() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
        if (timers_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto next = timers_.begin();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due < next->second.due) next = it;
        if (const Clock::time_point due = next->second.due; Clock::now() < due) {
            // A copy: the timer may be stopped (erased) while this waits.
            changed_.wait_until(lock, due);
            continue;  // the timers may have changed meanwhile
        }
        next->second.due += next->second.period;
        // Missed ticks are dropped: with a 100 ms period, a tick due at 0 but run at 350 is next
        // due at 450.
        if (next->second.due < Clock::now()) next->second.due = Clock::now() + next->second.period;
        const TimerName name = next->first;
        // The tick may erase its own entry, so a copy is called.
        const std::function<void()> tick = next->second.tick;
        ticking_ = name;
        lock.unlock();
        tick();
        lock.lock();
        ticking_.reset();
        changed_.notify_all();
    }
}

TimerThread& welcomeTimers() {
    static TimerThread timers;
    return timers;
}

}  // namespace kv
