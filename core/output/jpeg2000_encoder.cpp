/*
 * Encodes a picture losslessly with OpenJPEG, as a JP2 file or a bare code stream. The pixels are
 * copied into the library's planar image, the codec writes through callbacks into a MemorySink,
 * the resolution is patched into the JP2 header there, and only then do the bytes go to the output
 * in one write. The output thus needs no seeking and gets nothing when encoding fails. Library
 * objects are held by unique_ptr, so early returns release them.
 */
#include "output/jpeg2000_encoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "output/encoder_support.h"

namespace kv::output {
namespace {

struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};

// The encoder seeks back to fill in box lengths, so it writes into memory first.
struct MemorySink {
    std::vector<std::uint8_t> bytes;
    // May lie past the end of bytes after a skip or seek; the next write fills the gap with zeros.
    std::size_t position = 0;
};

OPJ_SIZE_T sinkWrite(void* buffer, OPJ_SIZE_T size, void* user) {
    auto& sink = *static_cast<MemorySink*>(user);
    // No exception may cross the library's frames: a failure ends the encode instead.
    try {
        // Grows only when the write passes the end, so rewriting a 4-byte length at an earlier
        // position keeps what follows it.
        if (sink.position + size > sink.bytes.size()) sink.bytes.resize(sink.position + size);
    } catch (const std::bad_alloc&) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    std::memcpy(sink.bytes.data() + sink.position, buffer, size);
    sink.position += size;
    return size;
}

OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void* user) {
    auto& sink = *static_cast<MemorySink*>(user);
    // A step back beyond the start is refused, as the unsigned position would wrap to a huge
    // value: at 10, a count of -12 fails.
    if (count < 0 && static_cast<std::size_t>(-count) > sink.position) return -1;
    sink.position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(sink.position) + count);
    return count;
}

OPJ_BOOL sinkSeek(OPJ_OFF_T offset, void* user) {
    if (offset < 0) return OPJ_FALSE;
    static_cast<MemorySink*>(user)->position = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

std::unique_ptr<opj_image_t, ImageDeleter> makeImage(const StillImage& image, PictureKind kind) {
    const int width = image.pixels.cols;
    const int height = image.pixels.rows;
    const int count = kind == PictureKind::Colour ? 3 : 1;
    std::array<opj_image_cmptparm_t, 3> parameters{};
    for (int c = 0; c < count; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = static_cast<OPJ_UINT32>(width);
        parameters[c].h = static_cast<OPJ_UINT32>(height);
        parameters[c].prec = kind == PictureKind::Bilevel ? 1 : 8;
        parameters[c].sgnd = 0;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> result(
        opj_image_create(static_cast<OPJ_UINT32>(count), parameters.data(),
                         kind == PictureKind::Colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!result) return result;
    // opj_image_create leaves the image area at zero; the far corner has to be set by hand to
    // match the components.
    result->x1 = static_cast<OPJ_UINT32>(width);
    result->y1 = static_cast<OPJ_UINT32>(height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.pixels.ptr(y);
        const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (kind == PictureKind::Colour) {
            // Blue, green, red in memory; red, green, blue components.
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) result->comps[c].data[base + x] = row[3 * x + 2 - c];
        } else {
            const int shift = kind == PictureKind::Bilevel ? 7 : 0;
            // A bilevel sample keeps only its high bit, so 255 becomes 1 and 0 stays 0, fitting
            // the 1-bit precision declared above.
            for (int x = 0; x < width; ++x) result->comps[0].data[base + x] = row[x] >> shift;
        }
    }
    return result;
}

// Resolutions the wavelet may use: each level halves the smaller side, which must stay >= 1.
int resolutionsFor(int width, int height) {
    int levels = 1;
    // A smaller side of 20 runs through 20, 10, 5, 2 and gives 5 resolutions; 1080 stops at the
    // limit of 6.
    for (int side = std::min(width, height); side > 1 && levels < 6; side /= 2) ++levels;
    return levels;
}

bool encode(const StillImage& image, PictureKind kind, Jpeg2000Container container,
            MemorySink& sink) {
    auto picture = makeImage(image, kind);
    if (!picture) return false;
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    parameters.cp_disto_alloc = 1;
    parameters.irreversible = 0;
    // The colour transform works on three components, so grey and bilevel pictures must go without
    // it.
    parameters.tcp_mct = kind == PictureKind::Colour ? 1 : 0;
    parameters.numresolution = resolutionsFor(image.pixels.cols, image.pixels.rows);
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_compress(container == Jpeg2000Container::File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, picture.get())) return false;
    opj_codec_set_threads(codec.get(), opj_get_num_cpus());
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) return false;
    // No free function is given, because the sink belongs to the caller and is read after the
    // stream is gone.
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), sinkWrite);
    opj_stream_set_skip_function(stream.get(), sinkSkip);
    opj_stream_set_seek_function(stream.get(), sinkSeek);
    // The three calls have to run in this order, and the first failure skips the rest.
    return opj_start_compress(codec.get(), picture.get(), stream.get()) &&
           opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
}

std::uint32_t readU32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void putU32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A 'res ' box holding 'resc' (capture resolution) in grid points per metre, N / D * 10^E.
// dpi / 0.0254 = dpi * 50 / 127 * 10^2 exactly, while dpi * 50 fits 16 bits.
std::vector<std::uint8_t> resolutionBox(int dpi) {
    std::int64_t numerator = std::int64_t{dpi} * 50;
    int exponent = 2;
    // Larger values move a decimal digit, rounded, into the exponent: 1311 dpi gives 65550, stored
    // as 6555 with exponent 3, while 220 dpi gives 11000 and keeps exponent 2.
    while (numerator > 0xffff) {
        numerator = (numerator + 5) / 10;
        ++exponent;
    }
    const auto n = static_cast<std::uint8_t>(numerator >> 8);
    const auto low = static_cast<std::uint8_t>(numerator);
    const auto e = static_cast<std::uint8_t>(exponent);
    // clang-format off
    return {0, 0, 0, 26, 'r', 'e', 's', ' ',
            0, 0, 0, 18, 'r', 'e', 's', 'c',
            n, low, 0, 127,  // vertical: numerator, denominator
            n, low, 0, 127,  // horizontal
            e, e};           // exponents
    // clang-format on
}

// OpenJPEG writes no resolution: the box goes at the end of the header box ('jp2h').
bool addResolution(std::vector<std::uint8_t>& file, int dpi) {
    std::size_t offset = 0;
    while (offset + 8 <= file.size()) {
        const std::uint32_t length = readU32(&file[offset]);
        // A length below 8 would not even cover the box's own header, and 0 would keep the loop in
        // place forever; a box reaching past the end is refused as well.
        if (length < 8 || offset + length > file.size()) return false;
        if (std::memcmp(&file[offset + 4], "jp2h", 4) == 0) {
            const auto box = resolutionBox(dpi);
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(offset + length), box.begin(),
                        box.end());
            // The header box encloses the new one, so its length must grow by the same 26 bytes.
            // The element is looked up again because the insertion may have moved the storage.
            putU32(&file[offset], length + static_cast<std::uint32_t>(box.size()));
            return true;
        }
        offset += length;
    }
    return false;
}

}  // namespace

bool writeJpeg2000(const StillImage& image, Jpeg2000Container container, std::FILE* out) {
    const auto kind = kindOf(image);
    if (!kind) return false;
    MemorySink sink;
    if (!encode(image, *kind, container, sink)) return false;
    // A bare code stream has no boxes, so only the File container can carry the resolution.
    if (container == Jpeg2000Container::File && !addResolution(sink.bytes, effectiveDpi(image)))
        return false;
    return writeAll(out, sink.bytes.data(), sink.bytes.size());
}

}  // namespace kv::output
