// Drawing a view into its window. This is the minimal renderer: the frame fitted into the
// window keeping its aspect ratio, centred on black; without a frame the welcome screen, a
// plain dark blue. The full renderer (scan area, zoom, rotation, overlays) replaces the body
// of renderPreview behind the same seam.
//
// Threads: a view is rendered from its frame thread (every frame) and from any other thread
// that repaints it (welcome timer, host calls). The caller holds the view's render lock, so
// one view is never drawn twice at once, and viewState() may be used freely meanwhile. Each
// thread draws through its own cached window surface (its own X connection).
#pragma once

#include <cstdint>

#include "capture/frame_store.h"
#include "kvcore.h"

namespace kv {

struct PreviewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const PreviewRect&, const PreviewRect&) = default;
};

// How the view shows its frames. Guarded by the view's render lock; the close sequence puts
// every field back to its default.
struct PreviewViewState {
    double zoomFactor = 1.0;
    float zoomRate = -1.0f;
    int panX = 0;
    int panY = 0;
    int zoomTextFrames = 0;
    PreviewRect videoRect;  // where the frame was last drawn, in window pixels
};

// What renderPreview draws: a window, the frame to show and the view's state.
class PreviewTarget {
public:
    // 0: nowhere to draw.
    virtual KvWindow window() const = 0;
    // The latest whole frame; empty before the first frame of an opening.
    virtual FrameSnapshot frame() const = 0;
    virtual PreviewViewState& viewState() = 0;

protected:
    ~PreviewTarget() = default;
};

// The welcome screen's fill, bytes blue, green, red.
inline constexpr std::uint8_t kWelcomeBlue = 0x80;
inline constexpr std::uint8_t kWelcomeGreen = 0x20;
inline constexpr std::uint8_t kWelcomeRed = 0x00;

// Draws target's frame (or the welcome screen) into its window with one put. A window that is
// gone or has no area is skipped.
void renderPreview(PreviewTarget& target);

}  // namespace kv
