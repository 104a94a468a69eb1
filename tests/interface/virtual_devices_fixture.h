// Library tests against virtual devices: a device file and a private conf.ini folder per test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kvcore.h"
#include "support/temp_dir.h"

namespace kv::test {

// A camera section of a device file; nameless cameras are invisible.
std::string cameraSection(int number, const std::optional<std::string>& friendlyName,
                          const std::string& displayName);
std::string microphoneSection(int number, const std::string& friendlyName);

inline const std::string kUsbDisplayName =
    R"(@device:pnp:\\?\usb#vid_1234&pid_ABCD&mi_00#7&2a1b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)";

class VirtualDevicesTest : public testing::Test {
protected:
    void TearDown() override { KvUninit(); }

    // Replaces the device file's content.
    void declare(const std::string& sections) { dir_.write("devices.ini", sections); }
    std::filesystem::path confIni() const { return config_ / "conf.ini"; }

    TempDir dir_;
    std::filesystem::path config_ = dir_ / "config";
    ScopedEnv devices_{"KVCORE_DEVICES", (dir_ / "devices.ini").string()};
    ScopedEnv configDir_{"KVCORE_CONFIG_DIR", config_.string()};
};

}  // namespace kv::test
