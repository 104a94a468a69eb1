// TIFF through libtiff: XResolution/YResolution in inches. Bilevel pictures 1-bit CCITT G4
// with 0 as white (the fax convention every reader knows); grey 8-bit and colour 8-bit RGB
// with Deflate at level 1 and the horizontal predictor, lossless and fast.
#pragma once

#include <cstdio>

#include "output/still_image.h"

namespace kv::output {

bool writeTiff(const StillImage& image, std::FILE* out);

}  // namespace kv::output
