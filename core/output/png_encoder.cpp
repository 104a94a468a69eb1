/*
 * Writes a picture as PNG to an open stream, one row at a time. writePng() settles the kind of
 * picture and allocates the row buffer, then compress() drives libpng from header to end. Errors
 * inside libpng jump back to the setjmp in compress(), which destroys both structs and returns
 * false.
 */
#include "output/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

#include "output/encoder_support.h"

namespace kv::output {
namespace {

void noWarning(png_structp, png_const_charp) {}

// Everything with a destructor is made by the caller, none lives across the setjmp.
bool compress(const StillImage& image, PictureKind kind, std::FILE* out, png_bytep packedRow) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, noWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A null info and a later libpng error share this cleanup; png_destroy_write_struct() accepts
    // a null info. With no error handler given, libpng's default one jumps here.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, Z_BEST_SPEED);
    if (kind != PictureKind::Bilevel) {
        // Camera noise leaves long matches rare: run lengths of the row differences do nearly
        // as well as the default level at a quarter of the time.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(png, Z_RLE);
    } else {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    const auto width = static_cast<png_uint_32>(image.pixels.cols);
    const auto height = static_cast<png_uint_32>(image.pixels.rows);
    const int depth = kind == PictureKind::Bilevel ? 1 : 8;
    const int colourType = kind == PictureKind::Colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // PNG stores density per metre: 300 dpi is about 11811.
    const png_uint_32 perMetre = pixelsPerMetre(effectiveDpi(image));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Has libpng swap OpenCV's BGR to RGB as each row is written, leaving the picture untouched.
    // Transformations like this belong after png_write_info() and before the first row.
    if (kind == PictureKind::Colour) png_set_bgr(png);
    for (int y = 0; y < image.pixels.rows; ++y) {
        if (kind == PictureKind::Bilevel) {
            // In 1-bit grey PNG a set bit is white, hence the true.
            packBilevelRow(image.pixels.ptr(y), image.pixels.cols, true, packedRow);
            png_write_row(png, packedRow);
        } else {
            png_write_row(png, image.pixels.ptr(y));
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    // Allocated for all kinds though only bilevel rows use it; it lives here so that a jump inside
    // compress() cannot skip its destructor.
    std::vector<png_byte> packedRow(packedRowBytes(image.pixels.cols));
    return compress(image, *kind, out, packedRow.data());
}

}  // namespace kv::output
