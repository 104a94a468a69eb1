/*
 * Writes pictures uncompressed as PGX, PNM, TGA or RAS. Each writer settles the kind of picture,
 * sends a header, then lets writeRows() send the pixels, packed to bits or padded where the format
 * asks for it. Header and rows must agree on size, depth and padding, since a reader finds the
 * rows from the header alone. A failed write stops the rest and returns false, leaving what was
 * already written in the stream.
 */
#include "output/raw_raster_encoders.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "output/encoder_support.h"

namespace kv::output {
namespace {

bool writeText(std::FILE* out, const std::string& text) {
    return writeAll(out, text.data(), text.size());
}

// Rows top-down as they are, or packed to bits, each padded with zeros to a multiple of `align`.
bool writeRows(std::FILE* out, const cv::Mat& pixels, PictureKind kind, bool whiteIsOne,
               std::size_t align) {
    const std::size_t rowBytes = kind == PictureKind::Bilevel ? packedRowBytes(pixels.cols)
                                                              : pixels.cols * pixels.elemSize();
    // Rounds up to the next multiple of align: 15 bytes with align 2 give 16, while align 1 leaves
    // the row as it is.
    const std::size_t stride = (rowBytes + align - 1) / align * align;
    // Zeroed once. The copy below fills only the first rowBytes bytes, so the padding stays zero
    // for each row.
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = 0; y < pixels.rows; ++y) {
        const std::uint8_t* source = pixels.ptr(y);
        if (kind == PictureKind::Bilevel) {
            packBilevelRow(source, pixels.cols, whiteIsOne, row.data());
            // Bilevel rows always leave from the buffer; other rows do so only when they need
            // padding and otherwise go straight from the picture.
            source = row.data();
        } else if (stride != rowBytes) {
            std::copy(source, source + rowBytes, row.begin());
            source = row.data();
        }
        if (!writeAll(out, source, stride)) return false;
    }
    return true;
}

class BigEndian {
public:
    void u32(std::uint32_t value) {
        // Most significant byte first, whatever the machine's own order: 768 becomes 0, 0, 3, 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            data_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void byte(std::uint8_t value) { data_.push_back(value); }
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

}  // namespace

bool writePgx(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    cv::Mat grey = image.pixels;
    // PGX holds one component here, so colour is reduced to grey. The result has another type than
    // the source, so OpenCV gives grey its own memory and the caller's pixels stay as they were.
    if (*kind == PictureKind::Colour) cv::cvtColor(image.pixels, grey, cv::COLOR_BGR2GRAY);
    const std::string header =
        "PG ML + 8 " + std::to_string(grey.cols) + " " + std::to_string(grey.rows) + "\n";
    // Passed as Grey even for a bilevel picture, because the header promises 8 bits per sample and
    // the rows must not be packed.
    return writeText(out, header) && writeRows(out, grey, PictureKind::Grey, true, 1);
}

bool writePnm(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    const std::string size =
        std::to_string(image.pixels.cols) + " " + std::to_string(image.pixels.rows) + "\n";
    // In P4 a set bit is black, the reverse of PNG, hence whiteIsOne is false.
    if (*kind == PictureKind::Bilevel)
        return writeText(out, "P4\n" + size) && writeRows(out, image.pixels, *kind, false, 1);
    if (*kind == PictureKind::Grey)
        return writeText(out, "P5\n" + size + "255\n") &&
               writeRows(out, image.pixels, *kind, true, 1);
    if (!writeText(out, "P6\n" + size + "255\n")) return false;
    cv::Mat rgb;
    // P6 wants RGB while the picture is BGR; the swap goes into a second full-size image.
    cv::cvtColor(image.pixels, rgb, cv::COLOR_BGR2RGB);
    return writeRows(out, rgb, *kind, true, 1);
}

bool writeTga(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    // Width and height have 16 bits each in the header, so a side above 65535 cannot be stored.
    if (!kind || image.pixels.cols > 0xffff || image.pixels.rows > 0xffff) return false;
    const bool colour = *kind == PictureKind::Colour;
    // Split low byte first below: a width of 3648 is written as 64, 14, since 14 * 256 + 64 =
    // 3648.
    const auto width = static_cast<unsigned>(image.pixels.cols);
    const auto height = static_cast<unsigned>(image.pixels.rows);
    // clang-format off
    const std::uint8_t header[18] = {
        0,                                          // no image id
        0,                                          // no colour map
        static_cast<std::uint8_t>(colour ? 2 : 3),  // uncompressed true colour / grey
        0, 0, 0, 0, 0,                              // colour map: first, length, size
        0, 0, 0, 0,                                 // origin
        static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
        static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
        static_cast<std::uint8_t>(colour ? 24 : 8),
        0x20,                                       // first row at the top
    };
    // clang-format on
    return writeAll(out, header, sizeof header) &&
           writeRows(out, image.pixels, colour ? *kind : PictureKind::Grey, true, 1);
}

bool writeRas(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    const cv::Mat& pixels = image.pixels;
    const int depth = *kind == PictureKind::Bilevel ? 1 : *kind == PictureKind::Grey ? 8 : 24;
    const std::size_t rowBytes =
        depth == 1 ? packedRowBytes(pixels.cols) : pixels.cols * pixels.elemSize();
    // Must match the stride writeRows() works out with align 2, because the header's length
    // depends on it. Five colour pixels take 15 bytes, padded to 16, so ten such rows give a
    // length of 160.
    const std::size_t stride = (rowBytes + 1) / 2 * 2;  // rows end on 16 bits
    const std::size_t length = stride * static_cast<std::size_t>(pixels.rows);
    // The header's length field is 32 bits wide; a larger picture is refused before anything is
    // written.
    if (length > 0xffffffffu) return false;
    const bool greyMap = depth == 8;
    BigEndian header;
    header.u32(0x59a66a95);
    header.u32(static_cast<std::uint32_t>(pixels.cols));
    header.u32(static_cast<std::uint32_t>(pixels.rows));
    header.u32(static_cast<std::uint32_t>(depth));
    header.u32(static_cast<std::uint32_t>(length));
    header.u32(1);                // standard encoding
    header.u32(greyMap ? 1 : 0);  // equal-RGB colour map
    header.u32(greyMap ? 768 : 0);
    // The map is stored plane by plane, 256 reds, then greens, then blues. Each plane runs from 0
    // to 255, so a pixel value maps to the same grey, and the three make the 768 bytes announced
    // above.
    if (greyMap)
        for (int plane = 0; plane < 3; ++plane)
            for (int level = 0; level < 256; ++level) header.byte(static_cast<std::uint8_t>(level));
    // Without a colour map a set bit is black.
    return writeAll(out, header.data().data(), header.data().size()) &&
           writeRows(out, pixels, *kind, false, 2);
}

}  // namespace kv::output
