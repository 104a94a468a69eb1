#include "preview/preview_watermarks.h"

namespace kv {

void drawPreviewWatermarks(cv::Mat&, ViewRect, ViewRect, cv::Size) {
    // No watermark list exists yet.
}

}  // namespace kv
