/*
 * Maps a picture to one of three kinds and does the small conversions the encoders build on. None
 * of the functions keeps state, and the row packer checks no sizes, so kindOf has to accept a
 * picture before its rows are packed.
 */
#include "output/encoder_support.h"

#include <cmath>

namespace kv::output {

std::optional<PictureKind> kindOf(const StillImage& image) {
    // A matrix of more than two dimensions has rows and cols of -1, useless as sizes.
    if (image.pixels.empty() || image.pixels.dims != 2) return std::nullopt;
    switch (image.pixels.type()) {
        case CV_8UC3:
            return PictureKind::Colour;
        case CV_8UC1:
            return image.bilevel ? PictureKind::Bilevel : PictureKind::Grey;
        default:
            return std::nullopt;
    }
}

int effectiveDpi(const StillImage& image) {
    return image.dpi > 0 ? image.dpi : kDefaultDpi;
}

std::uint32_t pixelsPerMetre(int dpi) {
    // 220 dpi gives 8661.4, stored as 8661.
    return static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
}

void packBilevelRow(const std::uint8_t* row, int width, bool whiteIsOne, std::uint8_t* out) {
    const std::uint8_t flip = whiteIsOne ? 0x00 : 0xff;
    int x = 0;
    for (; x + 8 <= width; x += 8, row += 8) {
        // The high bit of each sample is its colour; eight of them make a byte.
        const unsigned byte = (row[0] & 0x80u) | (row[1] & 0x80u) >> 1 | (row[2] & 0x80u) >> 2 |
                              (row[3] & 0x80u) >> 3 | (row[4] & 0x80u) >> 4 |
                              (row[5] & 0x80u) >> 5 | (row[6] & 0x80u) >> 6 | (row[7] & 0x80u) >> 7;
        *out++ = static_cast<std::uint8_t>(byte ^ flip);
    }
    if (x < width) {
        unsigned byte = 0;
        const int rest = width - x;
        for (int i = 0; i < rest; ++i) byte |= (row[i] & 0x80u) >> i;
        // Masks after the flip, or inverted padding would turn into ones: with 2 pixels left, used
        // is 0xc0 and the low six bits stay 0.
        const unsigned used = 0xffu << (8 - rest) & 0xffu;
        *out = static_cast<std::uint8_t>((byte ^ flip) & used);
    }
}

bool writeAll(std::FILE* out, const void* bytes, std::size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, out) == size;
}

}  // namespace kv::output
