// One repaint of a view, composed in memory at the window's size:
//
//   no frame -> welcome screen
//   frame -> scan rectangle (mode 2: the scan frame; modes 0, 3+: crop) -> region of interest
//         -> display rectangle -> visible part scaled, oriented (frame_processing.h)
//         -> watermarks -> colour mode -> split line
//         -> face and document detection on the picture as shown
//         -> selection or scan frame, faces, documents, zoom rate (overlay_painter.h)
//
// The caller puts the canvas into the window in one go and reports an established zoom rate
// to the host once it has let go of the view's lock.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "preview/view_state.h"
#include "registry/scan_area.h"

namespace kv {

namespace analysis {
class DocumentDetector;
}

// What a view's repaint reads besides its state.
struct PreviewSources {
    // The selected scan area, when the camera has a valid selection.
    std::optional<ScanArea> scanArea;
    // Document outlines are found into its preview slot; nullptr: none are drawn.
    analysis::DocumentDetector* documents = nullptr;
};

struct CompositionResult {
    // The zoom rate this repaint established (it was unknown), for the zoom callback.
    std::optional<float> establishedRate;
};

inline constexpr std::uint8_t kBackgroundGrey = 200;

// Composes the view into canvas (BGR, the client area's size). frame: BGR, top-down; empty for
// the welcome screen.
CompositionResult composePreview(cv::Mat& canvas, ViewState& state, const cv::Mat& frame,
                                 const PreviewSources& sources);

}  // namespace kv
