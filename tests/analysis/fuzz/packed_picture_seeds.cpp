/*
 * Builds small in-memory packed pictures, each a 40-byte bitmap header, an optional palette and
 * pixel rows, for the code that reads them. A few well-formed pictures are made first, then copied
 * and altered by overwriting header fields or cutting the tail. The names matter elsewhere: the
 * fuzz test uses them as test names and looks up its readable formats by them, and the seed writer
 * turns them into file names. Keep them unique and limited to letters, digits and underscores.
 */
#include "packed_picture_seeds.h"

#include <algorithm>
#include <limits>

namespace kv::analysis::fuzz {
namespace {

using Block = std::vector<std::uint8_t>;

// Header field offsets of a bitmap information header.
constexpr std::size_t kSize = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBits = 14,
                      kCompression = 16, kSizeImage = 20, kColoursUsed = 32;

void put32(Block& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Planes and bit depth sit side by side at offsets 12 and 14, so a 32-bit write to either would
// spill into the field after it.
void put16(Block& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Rows are padded to whole 32-bit words: 7 pixels of 24 bits are 168 bits, (168 + 31) / 32 gives 6
// words, so a row takes 24 bytes, 21 of them pixels.
std::size_t stride(int width, int bits) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// A well-formed picture with a byte pattern for pixels and a grey palette where one is needed.
Block picture(int width, int height, int bits, bool topDown = false) {
    const std::size_t paletteEntries = bits <= 8 ? std::size_t{1} << bits : 0;
    const std::size_t pixels = stride(width, bits) * static_cast<std::size_t>(height);
    Block b(40 + 4 * paletteEntries + pixels);
    put32(b, kSize, 40);
    put32(b, kWidth, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored top first; -4 is written as 0xFFFFFFFC.
    put32(b, kHeight, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(b, kPlanes, 1);
    put16(b, kBits, static_cast<std::uint16_t>(bits));
    put32(b, kSizeImage, static_cast<std::uint32_t>(pixels));
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        // Spreads the levels over 0 to 255: 16 entries step by 17, and 2 entries give 0 and 255.
        // The fourth byte of an entry stays zero.
        const auto level =
            static_cast<std::uint8_t>(i * 255 / std::max<std::size_t>(1, paletteEntries - 1));
        b[40 + 4 * i] = b[41 + 4 * i] = b[42 + 4 * i] = level;
    }
    for (std::size_t i = 40 + 4 * paletteEntries; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return b;
}

Block with32(Block b, std::size_t at, std::uint32_t v) {
    put32(b, at, v);
    return b;
}
Block with16(Block b, std::size_t at, std::uint16_t v) {
    put16(b, at, v);
    return b;
}
// The minimum keeps a too large size from growing the block with zeros.
Block cut(Block b, std::size_t size) {
    b.resize(std::min(size, b.size()));
    return b;
}

}  // namespace

std::vector<Seed> packedPictureSeeds() {
    const Block bgr = picture(7, 5, 24);
    const Block grey = picture(9, 4, 8);
    const Block mono = picture(13, 3, 1);
    const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    const auto minInt = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());

    Block bitfields = picture(4, 3, 32);
    put32(bitfields, kCompression, 3);
    // The little-endian masks 0x00FF0000, 0x0000FF00 and 0x000000FF go between header and pixels;
    // the header size field stays 40.
    bitfields.insert(bitfields.begin() + 40, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0});

    // The bgr base has 40 + 5 * 24 = 160 bytes, so dropping 3 removes just the padding of the last
    // row. A width of 8 still needs the same 24-byte stride, and 65536 * 65536 is 2^32, which
    // wraps to 0 in 32 bits.
    return {
        {"bgr_24_bit", bgr},
        {"bgrx_32_bit", picture(5, 4, 32)},
        {"bgrx_with_bit_fields", bitfields},
        {"grey_palette_8_bit", grey},
        {"palette_4_bit", picture(11, 3, 4)},
        {"one_bit", mono},
        {"top_down", picture(6, 4, 24, true)},
        {"one_by_one", picture(1, 1, 24)},
        {"empty", {}},
        {"shorter_than_a_header", cut(bgr, 39)},
        {"header_only", cut(bgr, 40)},
        {"pixels_cut_short", cut(bgr, bgr.size() - 1)},
        {"last_row_without_padding", cut(bgr, bgr.size() - 3)},
        {"header_size_39", with32(bgr, kSize, 39)},
        {"header_size_past_the_block",
         with32(bgr, kSize, static_cast<std::uint32_t>(bgr.size() + 1))},
        {"header_size_huge", with32(bgr, kSize, huge)},
        {"width_zero", with32(bgr, kWidth, 0)},
        {"height_zero", with32(bgr, kHeight, 0)},
        {"width_negative", with32(bgr, kWidth, static_cast<std::uint32_t>(-7))},
        {"height_most_negative", with32(bgr, kHeight, minInt)},
        {"width_huge", with32(bgr, kWidth, 0x7FFFFFFF)},
        {"area_overflows_32_bits", with32(with32(bgr, kWidth, 65536), kHeight, 65536)},
        {"width_one_more_than_stored", with32(bgr, kWidth, 8)},
        {"planes_zero", with16(bgr, kPlanes, 0)},
        {"bits_zero", with16(bgr, kBits, 0)},
        {"bits_16", with16(bgr, kBits, 16)},
        {"bits_7", with16(bgr, kBits, 7)},
        {"bits_64", with16(bgr, kBits, 64)},
        {"compression_run_length", with32(grey, kCompression, 1)},
        {"bit_fields_on_24_bit", with32(bgr, kCompression, 3)},
        {"image_size_larger_than_block", with32(bgr, kSizeImage, huge)},
        {"image_size_too_small", with32(bgr, kSizeImage, 4)},
        {"palette_count_huge", with32(grey, kColoursUsed, huge)},
        {"palette_count_257", with32(grey, kColoursUsed, 257)},
        {"palette_count_past_the_block", with32(mono, kColoursUsed, 2000)},
        {"palette_short_indices_beyond", with32(grey, kColoursUsed, 3)},
        {"true_colour_with_palette_hint", with32(bgr, kColoursUsed, 300)},
    };
}

}  // namespace kv::analysis::fuzz
