// JPEG through libjpeg-turbo's classic interface, which alone writes the JFIF density fields:
// quality from the picture (1..100), density in dots per inch, grey and bilevel pictures as
// 8-bit grey. 4:2:0 colour and the accurate integer DCT, as TurboJPEG's own defaults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "output/still_image.h"

namespace kv::output {

bool writeJpeg(const StillImage& image, std::FILE* out);

// The JPEG bytes alone (for PDF pages and benchmarks); empty when the picture cannot be encoded.
std::vector<std::uint8_t> encodeJpeg(const StillImage& image);

}  // namespace kv::output
