// What the encoders share: the picture's kind, its resolution in each unit, bit packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "output/still_image.h"

namespace kv::output {

enum class PictureKind { Colour, Grey, Bilevel };

// Colour for CV_8UC3, Bilevel or Grey for CV_8UC1 by the bilevel flag; nothing for an empty
// picture or any other pixel type.
std::optional<PictureKind> kindOf(const StillImage& image);

// The resolution a file records: dpi, or kDefaultDpi when not positive.
int effectiveDpi(const StillImage& image);

// round(dpi / 0.0254), for the formats that count pixels per metre.
std::uint32_t pixelsPerMetre(int dpi);

// Packs one row of a bilevel picture 8 pixels a byte, first pixel in the high bit, into
// (width + 7) / 8 bytes. A pixel is white from 128 up; white becomes 1 when whiteIsOne, else 0.
// Padding bits after the last pixel are 0.
void packBilevelRow(const std::uint8_t* row, int width, bool whiteIsOne, std::uint8_t* out);

inline std::size_t packedRowBytes(int width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

// fwrite of all bytes; false when the stream refused any.
bool writeAll(std::FILE* out, const void* bytes, std::size_t size);

}  // namespace kv::output
