// The call site of the camera's watermarks in the preview: drawn into the picture after its
// orientation and before its colour mode. Watermarks arrive with their own issue; until then a
// view has none and this draws nothing.
#pragma once

#include <opencv2/core.hpp>

#include "preview/view_state.h"

namespace kv {

// picture: the visible part of the shown picture in window pixels (at visible); display: where
// the whole picture of pictureSize pixels is shown, so positions given in picture pixels map
// to X = display.left + display.width() * x / pictureSize.width.
void drawPreviewWatermarks(cv::Mat& picture, ViewRect visible, ViewRect display,
                           cv::Size pictureSize);

}  // namespace kv
