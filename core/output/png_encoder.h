// PNG through libpng: pHYs in pixels per metre; bilevel pictures 1-bit, grey 8-bit, colour
// 8-bit RGB. Grey and colour rows use the Up filter and zlib's run-length strategy at level 1:
// on a noisy 3648 x 2736 frame that takes a quarter of the default level's time for a file
// about 4% larger. Bilevel rows are small enough for plain level 1.
#pragma once

#include <cstdio>

#include "output/still_image.h"

namespace kv::output {

bool writePng(const StillImage& image, std::FILE* out);

}  // namespace kv::output
