/*
 * Keeps a table of camera settings built from declared controls and turns the manual ones into a
 * gain and an offset for the picture. Reads, writes and adjustment share one mutex, so a thread
 * asking for the adjustment sees a write either whole or not at all. The table gets its entries in
 * the constructor and keeps them; later calls change only mode and value.
 */
#include "capture/virtual_controls.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

bool sameDeclaration(const VirtualControl& a, const VirtualControl& b) {
    return a.name == b.name && a.minimum == b.minimum && a.maximum == b.maximum &&
           a.defaultValue == b.defaultValue && a.mode == b.mode;
}

}  // namespace

VirtualControls::VirtualControls(std::vector<VirtualControl> declared)
    : declared_(std::move(declared)) {
    for (const VirtualControl& control : declared_) {
        const auto id = controlIdFromName(control.name);
        if (!id) continue;  // a name no property carries: the camera offers nothing for it
        // When two declarations map to the same id, the first one wins.
        if (std::ranges::any_of(settings_, [&](const Setting& s) { return s.id == *id; })) continue;
        settings_.push_back({control, *id, control.mode, control.defaultValue});
    }
}

// The comparison depends on order and covers skipped entries too, because declared_ keeps the full
// list. It needs no lock, as declared_ is const.
bool VirtualControls::declaredAs(const std::vector<VirtualControl>& declared) const {
    return std::ranges::equal(declared_, declared, sameDeclaration);
}

bool VirtualControls::offersPropertyPages() {
    std::lock_guard lock(mutex_);
    return !settings_.empty();
}

// The caller must hold mutex_, also while using the returned pointer.
VirtualControls::Setting* VirtualControls::find(ControlId id) {
    const auto it = std::ranges::find(settings_, id, &Setting::id);
    return it == settings_.end() ? nullptr : &*it;
}

std::optional<ControlReading> VirtualControls::read(ControlId id) {
    std::lock_guard lock(mutex_);
    const Setting* setting = find(id);
    if (!setting) return std::nullopt;
    return ControlReading{
        setting->mode == ControlMode::Auto ? kControlFlagAuto : kControlFlagManual,
        setting->declared.minimum,
        setting->declared.maximum,
        1,
        setting->declared.defaultValue,
        setting->value};
}

void VirtualControls::write(ControlId id, int flags, int value) {
    std::lock_guard lock(mutex_);
    Setting* setting = find(id);
    if (!setting) return;
    if (flags & kControlFlagAuto) {
        // The camera picks the value itself; the stored one waits for manual mode.
        setting->mode = ControlMode::Auto;
        return;
    }
    if (!(flags & kControlFlagManual)) return;
    // The range is checked before anything changes, so a refused value leaves an automatic control
    // automatic.
    if (value < setting->declared.minimum || value > setting->declared.maximum) return;
    setting->mode = ControlMode::Manual;
    setting->value = value;
}

PictureAdjustment VirtualControls::adjustment() const {
    std::lock_guard lock(mutex_);
    return adjustmentLocked();
}

PictureAdjustment VirtualControls::adjustmentLocked() const {
    PictureAdjustment adjustment;
    for (const Setting& setting : settings_) {
        if (setting.mode != ControlMode::Manual) continue;
        // With default -5 and value -3 the change is 2, which gives exposure a gain of 4;
        // brightness at 100 with default 128 gives an offset of -28.
        const int change = setting.value - setting.declared.defaultValue;
        if (setting.id == kBrightnessControl) adjustment.offset = change;
        if (setting.id == kExposureControl) adjustment.gain = std::exp2(change);
    }
    return adjustment;
}

}  // namespace kv
