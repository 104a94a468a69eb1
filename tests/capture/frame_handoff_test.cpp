// The hand-over between the convert thread and the frame thread: every frame, in order, and
// closing frees whichever side waits.
#include "capture/frame_handoff.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kv {
namespace {

// These tests run the hand-over with a real second thread on one side, using frames that carry
// nothing but a sequence number. Frames go in through put() and come out through take(). After
// close(), put() answers false and take() answers null, which also ends a wait already begun.
std::shared_ptr<BgrFrame> numbered(std::uint64_t number) {
    auto frame = std::make_shared<BgrFrame>();
    frame->sequence = number;
    return frame;
}

TEST(FrameHandoff, EveryFrameArrivesOnceAndInOrder) {
    FrameHandoff handoff;
    constexpr std::uint64_t kFrames = 500;
    std::thread converter([&] {
        for (std::uint64_t number = 1; number <= kFrames; ++number)
            EXPECT_TRUE(handoff.put(numbered(number)));
    });
    std::vector<std::uint64_t> received;
    while (received.size() < kFrames) received.push_back(handoff.take()->sequence);
    converter.join();
    for (std::size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], i + 1);
}

TEST(FrameHandoff, ClosingWakesAFrameThreadWaitingForAFrame) {
    FrameHandoff handoff;
    // Starts as a real frame, so the null checked at the end can only have come from take().
    std::shared_ptr<BgrFrame> taken = numbered(7);
    std::thread frameThread([&] { taken = handoff.take(); });
    handoff.close();
    frameThread.join();
    EXPECT_EQ(taken, nullptr);
}

TEST(FrameHandoff, ClosingWakesAConvertThreadWaitingForTheSlot) {
    FrameHandoff handoff;
    ASSERT_TRUE(handoff.put(numbered(1)));
    bool accepted = true;
    // Frame 1 still fills the slot, so this put cannot succeed whether it starts before or after
    // close().
    std::thread converter([&] { accepted = handoff.put(numbered(2)); });
    handoff.close();
    converter.join();
    EXPECT_FALSE(accepted);
}

TEST(FrameHandoff, AFrameLeftInTheSlotIsDroppedAtClose) {
    FrameHandoff handoff;
    auto frame = numbered(1);
    // Watches without owning: once the frame is moved into put(), the test holds no reference that
    // could keep it alive.
    const std::weak_ptr<BgrFrame> watch = frame;
    ASSERT_TRUE(handoff.put(std::move(frame)));
    handoff.close();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(handoff.take(), nullptr);
    EXPECT_FALSE(handoff.put(numbered(2)));
}

}  // namespace
}  // namespace kv
