// The declarations of a virtual device file (KVCORE_DEVICES): cameras in [Camera...] sections,
// microphones in [Microphone...] sections, each kind in file order.
//
// Parsing never fails: a malformed value is skipped or replaced by its default, so a typo in
// one line costs that line, never the device or the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_surface.h"

namespace kv {

class IniFile;

// One subtype with its sizes, as a camera lists its capabilities.
struct VirtualFormat {
    std::string subtype;  // upper case: YUY2, MJPG, NV12, YV12, I420, RGB24, RGB32, ...
    std::vector<Size> sizes;
};

enum class VirtualSourceKind {
    Pattern,  // a videotestsrc pattern
    Image,    // one picture scaled to the format's size
    Images,   // the pictures of a folder in name order, each held for frameHold frames
};

struct VirtualSource {
    VirtualSourceKind kind = VirtualSourceKind::Pattern;
    std::string pattern = "smpte";  // Pattern only: the videotestsrc pattern's nick
    std::filesystem::path path;     // Image: the file, Images: the folder; always absolute
};

enum class ControlMode { Manual, Auto };

struct VirtualControl {
    std::string name;  // Exposure, Brightness, ... as the file spells it
    int minimum = 0;
    int maximum = 0;
    int defaultValue = 0;  // within [minimum, maximum]
    ControlMode mode = ControlMode::Manual;
};

// The step of opening the camera that is made to fail.
enum class VirtualFailure { None, Open, Filters, Format, Start };

struct VirtualCameraSpec {
    std::string section;
    std::optional<std::string> friendlyName;  // missing: the camera is invisible
    std::string displayName;
    std::vector<VirtualFormat> formats;  // never empty: YUY2 640x480 when none is valid
    VirtualSource source;
    int frameRate = 30;
    int frameHold = 1;
    std::optional<Size> still;
    std::vector<VirtualControl> controls;
    VirtualFailure failAt = VirtualFailure::None;
};

enum class VirtualSound { Silence, Sine };

struct VirtualMicrophoneSpec {
    std::string section;
    std::optional<std::string> friendlyName;
    VirtualSound sound = VirtualSound::Silence;
    double frequencyHz = 440.0;  // Sine only
};

struct VirtualDevices {
    std::vector<VirtualCameraSpec> cameras;
    std::vector<VirtualMicrophoneSpec> microphones;
};

// Relative paths in the file are taken relative to folder (the file's own folder).
VirtualDevices parseVirtualDevices(const IniFile& file, const std::filesystem::path& folder);
// Nothing when the file is missing or unreadable.
VirtualDevices loadVirtualDevices(const std::filesystem::path& file);

}  // namespace kv
