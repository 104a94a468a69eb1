// JPEG 2000 through OpenJPEG, lossless (reversible 5/3 wavelet, one quality layer): the file
// format (jp2) with the capture resolution box, or the bare code stream (jpc). Bilevel
// pictures are one 1-bit component, grey one 8-bit component, colour three 8-bit sRGB.
#pragma once

#include <cstdio>

#include "output/still_image.h"

namespace kv::output {

enum class Jpeg2000Container { File, CodeStream };

bool writeJpeg2000(const StillImage& image, Jpeg2000Container container, std::FILE* out);

}  // namespace kv::output
