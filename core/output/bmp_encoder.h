// Windows BMP (BITMAPINFOHEADER), rows bottom-up as the format has them: pixels per metre in
// biXPelsPerMeter/biYPelsPerMeter; bilevel pictures 1-bit with the palette 0 black, 1 white,
// grey 8-bit with a grey palette, colour 24-bit.
#pragma once

#include <cstdio>

#include "output/still_image.h"

namespace kv::output {

bool writeBmp(const StillImage& image, std::FILE* out);

}  // namespace kv::output
