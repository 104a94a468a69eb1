// The host hears of devices plugged in and out while it has a callback registered.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kvcore.h"
#include "virtual_devices_fixture.h"

namespace kv::test {
namespace {

std::mutex eventsMutex;
std::condition_variable eventsChanged;
std::vector<int> events;

void onDeviceChange(int arrived) {
    std::lock_guard lock(eventsMutex);
    events.push_back(arrived);
    eventsChanged.notify_all();
}

// The events seen once count of them arrived, or after a generous timeout.
std::vector<int> waitForEvents(std::size_t count) {
    std::unique_lock lock(eventsMutex);
    eventsChanged.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
    return events;
}

using DeviceChangeTest = VirtualDevicesTest;

TEST_F(DeviceChangeTest, ReportsPluggedAndUnpluggedUntilTheCallbackIsRemoved) {
    events.clear();
    declare(cameraSection(0, "A", kUsbDisplayName));
    KvSetDeviceChangeCB(&onDeviceChange);

    declare(cameraSection(0, "A", kUsbDisplayName) + microphoneSection(0, "Mic (USB)"));
    EXPECT_EQ(waitForEvents(1), std::vector<int>{1});
    declare(microphoneSection(0, "Mic (USB)"));
    EXPECT_EQ(waitForEvents(2), (std::vector<int>{1, 0}));

    KvSetDeviceChangeCB(nullptr);
    declare(cameraSection(0, "A", kUsbDisplayName) + cameraSection(1, "B", kUsbDisplayName));
    // A callback that is still registered would see this change and then this probe.
    KvSetDeviceChangeCB(&onDeviceChange);
    declare(cameraSection(0, "A", kUsbDisplayName));
    EXPECT_EQ(waitForEvents(3), (std::vector<int>{1, 0, 0}));
    KvSetDeviceChangeCB(nullptr);
}

}  // namespace
}  // namespace kv::test
