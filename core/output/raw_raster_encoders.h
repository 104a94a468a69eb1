// The formats that are a short header and the samples: none has a resolution field.
//   PGX  (OpenJPEG's test format) "PG ML + 8 W H\n" and one byte per sample; one component,
//        so colour pictures are written as their luminance (ITU-R BT.601 weights).
//   PNM  P4 for bilevel (1 = black), P5 grey, P6 colour, maximum value 255.
//   TGA  uncompressed, first row at the top: 24-bit colour, 8-bit grey (bilevel as grey).
//   RAS  Sun raster, standard encoding: 1-bit bilevel, 8-bit grey with a grey colour map,
//        24-bit colour (blue first, as the standard encoding has it).
#pragma once

#include <cstdio>

#include "output/still_image.h"

namespace kv::output {

bool writePgx(const StillImage& image, std::FILE* out);
bool writePnm(const StillImage& image, std::FILE* out);
bool writeTga(const StillImage& image, std::FILE* out);
bool writeRas(const StillImage& image, std::FILE* out);

}  // namespace kv::output
