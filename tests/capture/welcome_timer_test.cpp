// The timer thread: named timers that tick until stopped or replaced. Ticks of all timers run
// one after another on one thread, which is what makes these checks exact.
#include <gtest/gtest.h>

#include <atomic>

#include "capture/welcome_timer.h"
#include "capture_test_support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Counts ticks of named timers and relies on a single thread running them in turn. Since a tick
// cannot overlap another, later ticks of one timer serve as the clock that shows another has
// fallen silent, without fixed sleeps. Timers are stopped from outside, by a new start under the
// same name, and from within their own tick.
TEST(TimerThread, TicksUntilStopped) {
    TimerThread timers;
    std::atomic<int> stoppedTicks{0};
    std::atomic<int> otherTicks{0};
    const TimerName stopped{0x100, 1};
    const TimerName other{0x100, 2};
    timers.start(stopped, 5ms, [&] { ++stoppedTicks; });
    ASSERT_TRUE(waitUntil([&] { return stoppedTicks >= 3; }));
    EXPECT_TRUE(timers.isRunning(stopped));

    timers.stop(stopped);
    EXPECT_FALSE(timers.isRunning(stopped));
    const int atStop = stoppedTicks;
    // Three ticks of a second timer with the same period give a surviving first timer time to show
    // itself.
    timers.start(other, 5ms, [&] { ++otherTicks; });
    ASSERT_TRUE(waitUntil([&] { return otherTicks >= 3; }));
    EXPECT_EQ(stoppedTicks, atStop);
}

TEST(TimerThread, StartingUnderANameInUseReplacesTheTimer) {
    TimerThread timers;
    const TimerName name{0x200, 3};
    std::atomic<int> oldTicks{0};
    std::atomic<int> newTicks{0};
    std::atomic<int> oldAtFirstNewTick{-1};
    timers.start(name, 5ms, [&] { ++oldTicks; });
    ASSERT_TRUE(waitUntil([&] { return oldTicks >= 1; }));
    timers.start(name, 5ms, [&] {
        // The old count is taken in the first new tick only; a later old tick would make the final
        // comparison fail.
        if (newTicks++ == 0) oldAtFirstNewTick = oldTicks.load();
    });
    ASSERT_TRUE(waitUntil([&] { return newTicks >= 3; }));
    EXPECT_EQ(oldTicks, oldAtFirstNewTick);
}

TEST(TimerThread, ATickMayStopItsOwnTimer) {
    TimerThread timers;
    const TimerName name{0x300, 1};
    std::atomic<int> ticks{0};
    timers.start(name, 1ms, [&] {
        ++ticks;
        // Called on the timer thread itself, so stop() must not wait for the running tick to end.
        timers.stop(name);
    });
    ASSERT_TRUE(waitUntil([&] { return !timers.isRunning(name); }));
    EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace kv
