#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "registry/device_enumerator.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Collects reports from the watcher's thread.
class Reports {
  public:
    std::function<void(bool)> callback() {
        return [this](bool arrived) {
            std::lock_guard lock(mutex_);
            events_.push_back(arrived);
            changed_.notify_all();
        };
    }

    // The reports once there are at least count of them, or what came within a generous time.
    std::vector<bool> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> events_;
};

enum class Save { InPlace, ByRename };

class VirtualWatch : public testing::TestWithParam<Save> {
  protected:
    void SetUp() override { save(kOneCamera); }

    // Editors either rewrite the file or write a new one and rename it over the old.
    void save(const std::string& text) {
        if (GetParam() == Save::InPlace) {
            std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        } else {
            const auto temporary = dir_.write(".devices.ini.swp", text);
            std::filesystem::rename(temporary, file_);
        }
    }

    static constexpr const char* kOneCamera = "[Camera0]\nFriendlyName=A\n";
    TempDir dir_;
    std::filesystem::path file_ = dir_ / "devices.ini";
    ScopedEnv env_{"KVCORE_DEVICES", file_.string()};
};

TEST_P(VirtualWatch, ReportsCamerasPluggedAndUnplugged) {
    Reports reports;
    const auto watcher = watchDevices(reports.callback());
    save(std::string(kOneCamera) + "[Camera1]\nFriendlyName=B\n");
    EXPECT_EQ(reports.waitFor(1), std::vector<bool>{true});
    save(kOneCamera);
    EXPECT_EQ(reports.waitFor(2), (std::vector<bool>{true, false}));
}

TEST_P(VirtualWatch, ReportsRenamedMicrophoneAsUnpluggedAndPlugged) {
    save(std::string(kOneCamera) + "[Microphone0]\nFriendlyName=Mic\n");
    Reports reports;
    const auto watcher = watchDevices(reports.callback());
    save(std::string(kOneCamera) + "[Microphone0]\nFriendlyName=Other mic\n");
    EXPECT_EQ(reports.waitFor(2), (std::vector<bool>{false, true}));
}

TEST_P(VirtualWatch, DestroyedWatcherReportsNothing) {
    Reports gone;
    auto watcher = watchDevices(gone.callback());
    watcher.reset();
    // A second watcher sees the same edit; once it has reported, the first would have too.
    Reports witness;
    const auto other = watchDevices(witness.callback());
    save(std::string(kOneCamera) + "[Camera1]\nFriendlyName=B\n");
    ASSERT_EQ(witness.waitFor(1), std::vector<bool>{true});
    EXPECT_TRUE(gone.waitFor(0).empty());
}

INSTANTIATE_TEST_SUITE_P(Saves, VirtualWatch, testing::Values(Save::InPlace, Save::ByRename),
                         [](const auto& info) {
                             return info.param == Save::InPlace ? "in_place" : "by_rename";
                         });

TEST(VirtualWatchRelease, DropsTheCallbackWhenDestroyed) {
    TempDir dir;
    ScopedEnv env("KVCORE_DEVICES", dir.write("devices.ini", "[Camera0]\n").string());
    auto token = std::make_shared<int>(0);
    auto watcher = watchDevices([token](bool) {});
    EXPECT_EQ(token.use_count(), 2);
    watcher.reset();
    EXPECT_EQ(token.use_count(), 1);
}

// No camera to plug here: the machine's watcher must start and stop cleanly.
TEST(RealWatch, StartsAndStops) {
    ScopedEnv env("KVCORE_DEVICES", "");
    auto token = std::make_shared<int>(0);
    auto watcher = watchDevices([token](bool) {});
    ASSERT_TRUE(watcher);
    watcher.reset();
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace kv
