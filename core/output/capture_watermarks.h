// The call site of the camera's watermarks in a capture: drawn onto the processed picture
// before its colour mode, and onto each additional document. Watermarks arrive with their own
// issue; until then a camera has none and this draws nothing. The picture may borrow a camera
// frame's pixels: drawing starts with makeWritable().
#pragma once

#include "output/still_image.h"

namespace kv::output {

void drawCaptureWatermarks(StillImage& picture);

}  // namespace kv::output
