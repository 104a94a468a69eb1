// Drawing a view into its window: the composition of preview_composer.h at the window's size,
// then one put.
//
// Threads: a view is rendered from its frame thread (every frame) and from any other thread
// that repaints it (welcome timer, host calls). The caller holds the view's render lock, so
// one view is never drawn twice at once, and viewState() may be used freely meanwhile. Each
// thread draws through its own cached window surface (its own X connection). A zoom rate the
// render establishes comes back to the caller, which reports it once it has let go of the lock.
#pragma once

#include <optional>

#include "capture/frame_store.h"
#include "kvcore.h"
#include "preview/preview_composer.h"
#include "preview/view_state.h"

namespace kv {

using PreviewRect = ViewRect;
using PreviewViewState = ViewState;

// What renderPreview draws: a window, the frame to show, the view's state and what the camera
// lends it (selected scan area, document detector).
class PreviewTarget {
public:
    // 0: nowhere to draw.
    virtual KvWindow window() const = 0;
    // The latest whole frame; empty before the first frame of an opening.
    virtual FrameSnapshot frame() const = 0;
    virtual PreviewViewState& viewState() = 0;
    virtual PreviewSources sources() const { return {}; }

protected:
    ~PreviewTarget() = default;
};

struct RenderResult {
    // The zoom rate this render established, for the host's zoom callback.
    std::optional<float> establishedRate;
};

// Draws target's frame (or the welcome screen) into its window with one put. A window that is
// gone or has no area is skipped.
RenderResult renderPreview(PreviewTarget& target);

}  // namespace kv
