/*
 * Writes a picture as an uncompressed BMP straight to the stream, front to back without seeking.
 * All sizes are therefore computed first, then both headers and the palette are collected in
 * memory and written in one go, and the rows follow from the last to the first through one reused
 * buffer. A failure midway returns false and leaves the bytes written so far in the stream, so the
 * caller has to discard them.
 */
#include "output/bmp_encoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "output/encoder_support.h"

namespace kv::output {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

class LittleEndian {
public:
    void u16(std::uint32_t value) { bytes(value, 2); }
    void u32(std::uint32_t value) { bytes(value, 4); }
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    void bytes(std::uint32_t value, int count) {
        // Shifts out the lowest byte first, so 0x0102 with count 2 is stored as 02 01.
        for (int i = 0; i < count; ++i) data_.push_back(static_cast<std::uint8_t>(value >> 8 * i));
    }
    std::vector<std::uint8_t> data_;
};

}  // namespace

bool writeBmp(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    const int width = image.pixels.cols;
    const int height = image.pixels.rows;
    const int bits = *kind == PictureKind::Bilevel ? 1 : *kind == PictureKind::Grey ? 8 : 24;
    const std::uint32_t colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    const std::size_t rowBytes = bits == 1   ? packedRowBytes(width)
                                 : bits == 8 ? static_cast<std::size_t>(width)
                                             : static_cast<std::size_t>(width) * 3;
    // Rows are padded to a multiple of 4 bytes: a 24-bit row of 5 pixels has 15 bytes and takes
    // 16, a 1-bit row of 10 pixels has 2 and takes 4.
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const std::size_t offset = kFileHeaderBytes + kInfoHeaderBytes + 4 * colours;
    const std::size_t fileBytes = offset + stride * static_cast<std::size_t>(height);
    // The size fields hold 32 bits; a larger picture is refused before a byte is written.
    if (fileBytes > std::numeric_limits<std::uint32_t>::max()) return false;

    LittleEndian header;
    header.u16('B' | 'M' << 8);
    header.u32(static_cast<std::uint32_t>(fileBytes));
    header.u32(0);
    header.u32(static_cast<std::uint32_t>(offset));
    header.u32(kInfoHeaderBytes);
    header.u32(static_cast<std::uint32_t>(width));
    header.u32(static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    header.u16(1);
    header.u16(static_cast<std::uint32_t>(bits));
    header.u32(0);  // BI_RGB
    header.u32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
    const std::uint32_t perMetre = pixelsPerMetre(effectiveDpi(image));
    header.u32(perMetre);
    header.u32(perMetre);
    header.u32(colours);
    header.u32(0);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::uint32_t level = bits == 1 ? i * 255 : i;
        header.u32(level | level << 8 | level << 16);
    }
    if (!writeAll(out, header.data().data(), header.data().size())) return false;

    // Starts as zeros and only its first rowBytes are overwritten, so the padding stays 0 in every
    // row.
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* source = image.pixels.ptr(y);
        if (bits == 1) {
            packBilevelRow(source, width, true, row.data());
        } else {
            std::copy(source, source + rowBytes, row.begin());
        }
        if (!writeAll(out, row.data(), stride)) return false;
    }
    return true;
}

}  // namespace kv::output
