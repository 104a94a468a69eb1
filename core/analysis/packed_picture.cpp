// Packed pictures (a bitmap information header followed by the pixels) come from outside the
// library, so every field is checked against the real block before a single pixel is read, with
// 64-bit arithmetic throughout.

#include "analysis/packed_picture.h"

#include <array>
#include <cstring>
#include <limits>

namespace kv::analysis {
namespace {

// The smallest header readLayout accepts and the exact size packPicture writes. A longer header is
// stepped over by the size it states itself.
constexpr std::size_t kHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// Far above any camera frame, low enough that a lying header cannot make us allocate gigabytes.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;
// Bounds each side before the two are multiplied, so the product is at most 2^32 and cannot
// overflow 64 bits.
constexpr std::int64_t kMaxSide = 1 << 16;

// Little-endian whatever the machine's own byte order or the field's alignment. Each byte is
// widened to unsigned before its shift, so a set top bit never lands in the sign of an int. The
// caller must ensure that at + 4 bytes exist.
std::uint32_t readU32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
std::int32_t readI32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(readU32(b, at));
}
std::uint16_t readU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void writeU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void writeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Where palette and rows lie, counted in bytes from the block's start. readLayout returns one only
// after both are known to fit, so unpackPicture can index with these values without further bounds
// checks.
struct Layout {
    int width = 0;
    int height = 0;  // rows, positive
    bool topDown = false;
    int bits = 0;
    std::int64_t paletteOffset = 0;
    std::int64_t paletteEntries = 0;
    std::int64_t pixelOffset = 0;
    std::int64_t stride = 0;
};

// Reads the fixed fields, then walks an offset past header, masks and palette to the pixels,
// refusing the block at the first field that does not fit.
std::optional<Layout> readLayout(std::span<const std::uint8_t> block) {
    const auto size = static_cast<std::int64_t>(block.size());
    if (size < static_cast<std::int64_t>(kHeaderSize)) return std::nullopt;
    const std::int64_t headerSize = readU32(block, 0);
    const std::int64_t width = readI32(block, 4);
    const std::int64_t rawHeight = readI32(block, 8);
    const int planes = readU16(block, 12);
    const int bits = readU16(block, 14);
    const std::uint32_t compression = readU32(block, 16);
    const std::int64_t sizeImage = readU32(block, 20);
    const std::int64_t colorsUsed = readU32(block, 32);
    if (headerSize < static_cast<std::int64_t>(kHeaderSize) || headerSize > size) {
        return std::nullopt;
    }
    if (planes != 1) return std::nullopt;
    // The height was widened to 64 bits on reading, so negating even the lowest 32-bit value is
    // well defined.
    const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels) {
        return std::nullopt;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;

    Layout layout;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.topDown = rawHeight < 0;
    layout.bits = bits;

    std::int64_t offset = headerSize;
    if (compression == kBiBitfields) {
        // Only the plain BGRx layout is accepted. The masks sit at byte 40 either way: right
        // after a 40-byte header, or inside a longer one.
        if (bits != 32) return std::nullopt;
        const std::int64_t masksAt = 40;
        if (masksAt + 12 > size) return std::nullopt;
        if (readU32(block, masksAt) != 0x00FF0000u || readU32(block, masksAt + 4) != 0x0000FF00u ||
            readU32(block, masksAt + 8) != 0x000000FFu) {
            return std::nullopt;
        }
        // With a 40-byte header the masks are extra bytes, so palette and pixels start at 52; a
        // longer header already counts them in its size.
        if (headerSize == 40) offset += 12;
    } else if (compression != kBiRgb) {
        return std::nullopt;
    }

    if (bits <= 8) {
        const std::int64_t maxEntries = std::int64_t{1} << bits;
        if (colorsUsed > maxEntries) return std::nullopt;
        // Zero stands for the full palette: 16 entries at 4 bits. The limit above also keeps the
        // count within unpackPicture's 256-entry table.
        layout.paletteEntries = colorsUsed == 0 ? maxEntries : colorsUsed;
    } else {
        // A palette after a true-colour header only hints at display colours: skip it.
        if (colorsUsed > 256) return std::nullopt;
        layout.paletteEntries = 0;
        offset += colorsUsed * 4;
    }
    layout.paletteOffset = offset;
    offset += layout.paletteEntries * 4;
    layout.pixelOffset = offset;

    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which
    // gives 4 words or 16 bytes.
    layout.stride = (width * bits + 31) / 32 * 4;
    const std::int64_t lastRowBytes = (width * bits + 7) / 8;
    // The last row may come without its padding. Three rows of those 5 pixels need 16 * 2 + 15 =
    // 47 bytes, not 48.
    const std::int64_t needed = layout.stride * (height - 1) + lastRowBytes;
    // The offset is tested first, so the subtraction cannot go negative. Passing this also proves
    // that the whole palette lies inside the block.
    if (offset > size || needed > size - offset) return std::nullopt;
    // A stated image size must at least cover the rows and fit in the block.
    if (sizeImage != 0 && (sizeImage < needed || sizeImage > size - offset)) return std::nullopt;
    return layout;
}

}  // namespace

// Copies into a newly allocated picture, rows from the top, that keeps no reference to the block.
// Palette kinds are expanded to BGR through a table, and the fourth byte of 32-bit pixels is
// dropped.
std::optional<cv::Mat> unpackPicture(std::span<const std::uint8_t> block) {
    const auto layout = readLayout(block);
    if (!layout) return std::nullopt;

    // Indices past the palette's end come out black rather than reading beyond it.
    std::array<cv::Vec3b, 256> palette{};
    for (std::int64_t i = 0; i < layout->paletteEntries; ++i) {
        const std::size_t at = static_cast<std::size_t>(layout->paletteOffset + 4 * i);
        // Entries take four bytes in the order blue, green, red, unused, so the first three
        // already match OpenCV's channel order.
        palette[static_cast<std::size_t>(i)] = cv::Vec3b(block[at], block[at + 1], block[at + 2]);
    }

    cv::Mat picture(layout->height, layout->width, CV_8UC3);
    const std::uint8_t* pixels = block.data() + layout->pixelOffset;
    for (int y = 0; y < layout->height; ++y) {
        // Bottom-up blocks store the lowest row first: with 3 rows, picture row 0 comes from
        // stored row 2.
        const int sourceRow = layout->topDown ? y : layout->height - 1 - y;
        const std::uint8_t* src = pixels + layout->stride * sourceRow;
        auto* dst = picture.ptr<cv::Vec3b>(y);
        switch (layout->bits) {
            case 24:
                // Copies the pixels only; the row's padding stays behind.
                std::memcpy(picture.ptr(y), src, static_cast<std::size_t>(layout->width) * 3);
                break;
            case 32:
                for (int x = 0; x < layout->width; ++x) {
                    dst[x] = cv::Vec3b(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
                }
                break;
            case 8:
                for (int x = 0; x < layout->width; ++x) dst[x] = palette[src[x]];
                break;
            case 4:
                for (int x = 0; x < layout->width; ++x) {
                    // The left pixel of each pair sits in the high half: byte 0xA3 gives index 10,
                    // then 3.
                    const int index = x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F;
                    dst[x] = palette[static_cast<std::size_t>(index)];
                }
                break;
            case 1:
                for (int x = 0; x < layout->width; ++x) {
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by
                    // 5.
                    const int index = (src[x / 8] >> (7 - x % 8)) & 1;
                    dst[x] = palette[static_cast<std::size_t>(index)];
                }
                break;
            default:
                return std::nullopt;
        }
    }
    return picture;
}

// Writes a form that unpackPicture reads back: BGR returns unchanged, grey returns as BGR with
// three equal channels.
std::vector<std::uint8_t> packPicture(const cv::Mat& picture) {
    if (picture.empty() || picture.depth() != CV_8U || picture.dims != 2) return {};
    const int channels = picture.channels();
    if (channels != 1 && channels != 3 && channels != 4) return {};
    const bool grey = channels == 1;
    const std::int64_t width = picture.cols;
    const std::int64_t height = picture.rows;
    const int bits = grey ? 8 : 24;
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    const std::int64_t paletteBytes = grey ? 256 * 4 : 0;
    const std::int64_t imageBytes = stride * height;
    // The header's image size field has only 32 bits, so a larger picture is refused rather than
    // recorded with a truncated size.
    if (imageBytes > std::numeric_limits<std::uint32_t>::max()) return {};

    // The zero fill matters: row padding, the unused palette bytes and the header fields not set
    // below all rely on it.
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(static_cast<std::int64_t>(kHeaderSize) + paletteBytes +
                                 imageBytes),
        0);
    std::uint8_t* p = block.data();
    writeU32(p, kHeaderSize);
    writeU32(p + 4, static_cast<std::uint32_t>(width));
    writeU32(p + 8, static_cast<std::uint32_t>(height));  // bottom-up
    writeU16(p + 12, 1);
    writeU16(p + 14, static_cast<std::uint16_t>(bits));
    writeU32(p + 16, kBiRgb);
    writeU32(p + 20, static_cast<std::uint32_t>(imageBytes));
    writeU32(p + 32, grey ? 256 : 0);
    p += kHeaderSize;
    // The loop leaves p just behind the 1024 palette bytes, so in both cases p marks the first
    // pixel row afterwards.
    if (grey) {
        for (int i = 0; i < 256; ++i, p += 4) {
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(i);
        }
    }
    for (std::int64_t y = 0; y < height; ++y) {
        // Rows are fetched one by one from the bottom, which also works for a picture that is a
        // window into a larger one and has gaps between its rows.
        const std::uint8_t* src = picture.ptr<std::uint8_t>(static_cast<int>(height - 1 - y));
        std::uint8_t* dst = p + stride * y;
        if (channels == 4) {
            for (std::int64_t x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        } else {
            std::memcpy(dst, src, static_cast<std::size_t>(width * channels));
        }
    }
    return block;
}

}  // namespace kv::analysis
