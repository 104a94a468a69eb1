/*
 * Leaves the picture exactly as it came, pixels and flags alike.
 */
#include "output/capture_watermarks.h"

namespace kv::output {

void drawCaptureWatermarks(StillImage&) {}

}  // namespace kv::output
