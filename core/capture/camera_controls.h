// A camera's own image settings (exposure, brightness and the other amplifier properties),
// numbered as DirectShow numbers them so the exports pass the host's numbers through. The
// backend (V4L2 controls, or a virtual camera's) lives as long as the opening; the values live
// in the camera.
#pragma once

#include <optional>
#include <string_view>

namespace kv {

enum class ControlGroup {
    CameraControl,  // DirectShow's CameraControlProperty
    VideoProcAmp,   // DirectShow's VideoProcAmpProperty
};

struct ControlId {
    ControlGroup group = ControlGroup::VideoProcAmp;
    int property = 0;
    friend bool operator==(const ControlId&, const ControlId&) = default;
};

inline constexpr ControlId kExposureControl{ControlGroup::CameraControl, 4};
inline constexpr ControlId kBrightnessControl{ControlGroup::VideoProcAmp, 0};

// DirectShow's control flags.
inline constexpr int kControlFlagAuto = 1;
inline constexpr int kControlFlagManual = 2;

struct ControlReading {
    int flags = kControlFlagManual;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
};

class CameraControls {
public:
    virtual ~CameraControls() = default;

    // Whether the camera has settings a property page could show.
    virtual bool offersPropertyPages() = 0;
    // Range and current value; nullopt when the camera lacks the property or refuses a query.
    virtual std::optional<ControlReading> read(ControlId id) = 0;
    // One set call; what the camera refuses is dropped, as drivers' errors are.
    virtual void write(ControlId id, int flags, int value) = 0;
};

// A control's name as device files spell it (Exposure, Brightness, WhiteBalance, ...), in
// either case; nullopt for an unknown name.
std::optional<ControlId> controlIdFromName(std::string_view name);

}  // namespace kv
