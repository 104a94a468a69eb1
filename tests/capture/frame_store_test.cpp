// The frame store: readers on other threads see whole frames; the host's copy is bottom-up at
// one address for the whole opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/frame_store.h"

namespace kv {
namespace {

// Row r of frame number n holds the byte n + r everywhere.
void paint(BgrFrame& frame, int number) {
    for (int row = 0; row < frame.size.height; ++row)
        std::memset(frame.data() + row * frame.stride(), (number + row) & 0xFF, frame.stride());
}

TEST(FrameStore, HostCopyIsBottomUpAtOneAddress) {
    FrameStore store;
    EXPECT_EQ(store.hostCopy(), nullptr);
    EXPECT_EQ(store.latest(), nullptr);

    std::uint8_t* address = nullptr;
    for (int number = 1; number <= 3; ++number) {
        auto frame = store.acquire({4, 3});
        paint(*frame, number * 10);
        store.ensureHostCopy(*frame);
        store.publish(std::move(frame));
        if (!address) address = store.hostCopy();
        ASSERT_EQ(store.hostCopy(), address);
        // The first row in memory is the picture's bottom row.
        EXPECT_EQ(address[0], number * 10 + 2);
        EXPECT_EQ(address[12], number * 10 + 1);
        EXPECT_EQ(address[24], number * 10 + 0);
        EXPECT_EQ(store.latest()->sequence, static_cast<std::uint64_t>(number));
        EXPECT_EQ(store.latest()->data()[0], number * 10);  // readers' frames stay top-down
    }

    store.clear();
    EXPECT_EQ(store.hostCopy(), nullptr);
    EXPECT_EQ(store.latest(), nullptr);
}

TEST(FrameStore, HostSeesItsCopyOnceTheFrameIsPublished) {
    FrameStore store;
    auto frame = store.acquire({4, 3});
    paint(*frame, 50);
    store.ensureHostCopy(*frame);  // before publishing, as the per-frame steps do
    EXPECT_EQ(store.hostCopy(), nullptr);
    store.publish(std::move(frame));
    ASSERT_NE(store.hostCopy(), nullptr);
    EXPECT_NE(store.latest(), nullptr);  // a host that sees a frame can capture it
    EXPECT_EQ(store.hostCopy()[0], 52);
    EXPECT_EQ(store.hostCopy()[24], 50);
}

TEST(FrameStore, AFrameHeldByAReaderIsNeverWrittenAgain) {
    FrameStore store;
    auto first = store.acquire({8, 8});
    paint(*first, 1);
    store.publish(std::move(first));
    const FrameSnapshot held = store.latest();

    for (int number = 2; number < 10; ++number) {
        auto next = store.acquire({8, 8});
        EXPECT_NE(next.get(), held.get());
        paint(*next, number);
        store.publish(std::move(next));
    }
    EXPECT_EQ(held->data()[0], 1);
    EXPECT_EQ(store.latest()->data()[0], 9);
}

TEST(FrameStore, ReadersOnOtherThreadsAlwaysSeeWholeFrames) {
    FrameStore store;
    constexpr Size kSize{64, 48};
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                const FrameSnapshot frame = store.latest();
                if (!frame) continue;
                // Every row of one frame was painted from the same number.
                const int number = frame->data()[0];
                for (int row = 0; row < kSize.height; ++row) {
                    const std::uint8_t* begin = frame->data() + row * frame->stride();
                    const auto expected = static_cast<std::uint8_t>((number + row) & 0xFF);
                    if (!std::all_of(begin, begin + frame->stride(),
                                     [&](std::uint8_t b) { return b == expected; }))
                        ++torn;
                }
                ++reads;
            }
        });
    }
    for (int number = 0; number < 3000 || reads < 100; ++number) {
        auto frame = store.acquire(kSize);
        paint(*frame, number);
        store.ensureHostCopy(*frame);
        store.publish(std::move(frame));
    }
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace kv
