// The devices a KVCORE_DEVICES file declares, read afresh at every enumeration so that editing
// the file is plugging and unplugging.
#pragma once

#include <filesystem>
#include <optional>

#include "registry/device_enumerator.h"

namespace kv {

// $KVCORE_DEVICES when it is set and not empty.
std::optional<std::filesystem::path> virtualDeviceFile();

class VirtualDeviceEnumerator final : public DeviceEnumerator {
  public:
    explicit VirtualDeviceEnumerator(std::filesystem::path file) : file_(std::move(file)) {}

    // nullopt when the file is missing or declares no camera (no microphone).
    std::optional<std::vector<VideoDeviceEntry>> videoDevices() override;
    std::optional<std::vector<AudioDeviceEntry>> audioDevices() override;

  private:
    std::filesystem::path file_;
};

}  // namespace kv
