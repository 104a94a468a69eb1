/*
 * Sends a picture to the encoder its format names and puts the result in place as a finished file.
 * The encoders share one shape, a picture and an open stream in and success out, and ReplaceFile
 * supplies that stream, so encoding and committing stay separate steps.
 */
#include "output/image_writer.h"

#include "output/bmp_encoder.h"
#include "output/jpeg2000_encoder.h"
#include "output/jpeg_encoder.h"
#include "output/png_encoder.h"
#include "output/raw_raster_encoders.h"
#include "output/tiff_encoder.h"
#include "platform/replace_file.h"

namespace kv::output {
namespace {

bool encode(const StillImage& image, ImageFormat format, std::FILE* out) {
    switch (format) {
        case ImageFormat::Jpeg:
            return writeJpeg(image, out);
        case ImageFormat::Bmp:
            return writeBmp(image, out);
        case ImageFormat::Png:
            return writePng(image, out);
        case ImageFormat::Tiff:
            return writeTiff(image, out);
        case ImageFormat::Jp2:
            return writeJpeg2000(image, Jpeg2000Container::File, out);
        case ImageFormat::Jpc:
            return writeJpeg2000(image, Jpeg2000Container::CodeStream, out);
        case ImageFormat::Pgx:
            return writePgx(image, out);
        case ImageFormat::Pnm:
            return writePnm(image, out);
        case ImageFormat::Tga:
            return writeTga(image, out);
        case ImageFormat::Ras:
            return writeRas(image, out);
        case ImageFormat::Pdf:
            break;
    }
    return false;
}

}  // namespace

bool writeImage(const StillImage& image, const std::string& path, ImageFormat format) {
    // Refused before ReplaceFile is constructed, so a Pdf request never touches the path.
    if (format == ImageFormat::Pdf) return false;
    ReplaceFile file(path);
    // The order matters: the commit is reached only with an open stream and a complete encoding.
    return file.stream() != nullptr && encode(image, format, file.stream()) && file.commit();
}

}  // namespace kv::output
