/*
 * Compresses a picture to JPEG through libjpeg and hands the bytes to a stream or a vector. Both
 * entry points fill a Destination with a flush callback and go through encode() to compress(),
 * which feeds in the rows. The library calls back into the destination functions when the buffer
 * fills and once more at the end. A library error or a failed flush jumps back into compress(),
 * which frees the library's state and returns false.
 */
#include "output/jpeg_encoder.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <new>

#include "output/encoder_support.h"

namespace kv::output {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Compressed bytes gather in a small buffer and leave in chunks: the whole output is copied
// once, the frame never.
struct Destination {
    jpeg_destination_mgr manager{};  // first, so the library's pointer converts back to ours
    bool (*flush)(void* context, const std::uint8_t* bytes, std::size_t size) = nullptr;
    void* context = nullptr;
    // Owned by the callers of encode(), outside compress(), so a jump out of the library skips no
    // destructor and the buffer is still freed.
    std::unique_ptr<std::uint8_t[]> buffer = std::make_unique<std::uint8_t[]>(kChunk);
};

Destination& destinationOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<Destination*>(cinfo->dest);
}

// The library calls this as compression starts; emptyOutputBuffer() reuses it to mark the whole
// buffer free again.
void initDestination(j_compress_ptr cinfo) {
    Destination& destination = destinationOf(cinfo);
    destination.manager.next_output_byte = destination.buffer.get();
    destination.manager.free_in_buffer = kChunk;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    Destination& destination = destinationOf(cinfo);
    // The library asks for this when the buffer is full and does not promise an up-to-date
    // free_in_buffer, so the whole chunk goes out whatever that field says.
    if (!destination.flush(destination.context, destination.buffer.get(), kChunk))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    Destination& destination = destinationOf(cinfo);
    // The last chunk is usually partial: with 60000 of the 65536 bytes still free, 5536 go out.
    const std::size_t used = kChunk - destination.manager.free_in_buffer;
    if (!destination.flush(destination.context, destination.buffer.get(), used))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct ErrorManager {
    jpeg_error_mgr manager{};  // first, as above
    std::jmp_buf jump{};
};

// libjpeg's own handler would exit the process. This one must not return either, as the library
// relies on that, so it jumps to the setjmp in compress().
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void noMessage(j_common_ptr) {}

void writeRows(jpeg_compress_struct& cinfo, const cv::Mat& pixels) {
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = static_cast<int>(cinfo.next_scanline);
        // The last batch may be short: 100 rows go as six batches of 16 and one of 4. The position
        // is read back from next_scanline, so rows the library did not take are offered again.
        const int count = std::min(kBatch, pixels.rows - first);
        for (int i = 0; i < count; ++i) rows[i] = const_cast<JSAMPROW>(pixels.ptr(first + i));
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
}

// No C++ object with a destructor lives between setjmp and a possible longjmp here.
bool compress(const StillImage& image, bool colour, Destination& destination) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors;
    // Installed before jpeg_create_compress(), so an error during creation also reaches the
    // setjmp; cinfo starts zeroed, which lets the destroy call there cope with a half-made object.
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = errorExit;
    errors.manager.output_message = noMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = emptyOutputBuffer;
    destination.manager.term_destination = termDestination;
    cinfo.dest = &destination.manager;
    cinfo.image_width = static_cast<JDIMENSION>(image.pixels.cols);
    cinfo.image_height = static_cast<JDIMENSION>(image.pixels.rows);
    cinfo.input_components = colour ? 3 : 1;
    // The library takes the rows in OpenCV's BGR order, so no converted copy of the frame is
    // needed.
    cinfo.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    // Picks its settings from in_color_space, so that comes first; quality and density follow
    // because this call would reset them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(image.jpegQuality, 1, 100), TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;  // dots per inch
    // The JFIF density fields are 16 bits wide; the cap keeps a larger value from wrapping in the
    // cast.
    const auto density = static_cast<UINT16>(std::min(effectiveDpi(image), 65535));
    cinfo.X_density = density;
    cinfo.Y_density = density;
    jpeg_start_compress(&cinfo, TRUE);
    writeRows(cinfo, image.pixels);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool encode(const StillImage& image, Destination& destination) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    return compress(image, *kind == PictureKind::Colour, destination);
}

}  // namespace

bool writeJpeg(const StillImage& image, std::FILE* out) {
    Destination destination;
    destination.context = out;
    destination.flush = [](void* context, const std::uint8_t* bytes, std::size_t size) {
        return writeAll(static_cast<std::FILE*>(context), bytes, size);
    };
    return encode(image, destination);
}

std::vector<std::uint8_t> encodeJpeg(const StillImage& image) {
    std::vector<std::uint8_t> bytes;
    // A generous guess spares the regrowth copies; untouched capacity costs no memory.
    bytes.reserve(image.pixels.total() * image.pixels.elemSize() / 2 + kChunk);
    Destination destination;
    destination.context = &bytes;
    destination.flush = [](void* context, const std::uint8_t* chunk, std::size_t size) {
        // No exception may cross the library's frames: a failure ends the encode instead.
        try {
            auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
            out.insert(out.end(), chunk, chunk + size);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // Chunks flushed before a failure are dropped, so the caller gets no truncated JPEG.
    if (!encode(image, destination)) return {};
    return bytes;
}

}  // namespace kv::output
