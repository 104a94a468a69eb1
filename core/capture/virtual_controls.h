// The settings of a virtual camera: the controls its device file declares, kept for the life
// of the camera's engine (as a driver keeps them across openings). Brightness and exposure
// change the frames the camera sends: brightness adds value - default to every channel,
// exposure scales by 2^(value - default); in automatic mode both leave the frames alone.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "capture/camera_controls.h"
#include "registry/virtual_devices.h"

namespace kv {

// What the settings do to a frame: pixel * gain + offset.
struct PictureAdjustment {
    double gain = 1.0;
    double offset = 0.0;
    bool isIdentity() const { return gain == 1.0 && offset == 0.0; }
    friend bool operator==(const PictureAdjustment&, const PictureAdjustment&) = default;
};

class VirtualControls final : public CameraControls {
public:
    explicit VirtualControls(std::vector<VirtualControl> declared);

    // Whether these settings came from the same declaration (else they are made afresh).
    bool declaredAs(const std::vector<VirtualControl>& declared) const;

    bool offersPropertyPages() override;
    std::optional<ControlReading> read(ControlId id) override;
    void write(ControlId id, int flags, int value) override;

    PictureAdjustment adjustment() const;

private:
    struct Setting {
        VirtualControl declared;
        ControlId id;
        ControlMode mode;
        int value;
    };
    Setting* find(ControlId id);
    PictureAdjustment adjustmentLocked() const;

    const std::vector<VirtualControl> declared_;
    mutable std::mutex mutex_;
    std::vector<Setting> settings_;  // guarded by mutex_
};

}  // namespace kv
