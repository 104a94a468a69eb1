/*
 * Writes one still picture as a TIFF onto an already open stdio stream. writeTiff hands libtiff a
 * duplicate of the stream's descriptor, then setLayout fixes the tags and writeRows feeds the
 * pixels one scanline at a time. The tags have to come first, because libtiff sizes and encodes
 * scanlines by them. A false result can leave part of a TIFF in the stream.
 */
#include "output/tiff_encoder.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "output/encoder_support.h"

namespace kv::output {
namespace {

// TIFFClose also closes the descriptor the handle was opened on.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

void setLayout(TIFF* tiff, const StillImage& image, PictureKind kind) {
    const int dpi = effectiveDpi(image);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.pixels.cols));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.pixels.rows));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (kind == PictureKind::Bilevel) {
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Has to agree with the bit polarity writeRows packs, or the picture comes out negative.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // G4 codes each row against the one above: one strip keeps that chain whole.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(image.pixels.rows));
        return;
    }
    const bool colour = kind == PictureKind::Colour;
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // This setting and the predictor belong to the Deflate codec, so libtiff accepts them only
    // once the compression tag is set.
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // libtiff derives the row count from the bytes in one scanline, so width, depth and samples
    // must already be set.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

// Every row goes through a copy: the predictor rewrites the row it is given in place.
bool writeRows(TIFF* tiff, const cv::Mat& pixels, PictureKind kind) {
    // Row bytes without padding: 1000 colour pixels take 3000, the same number of grey ones 1000.
    const std::size_t rowBytes = kind == PictureKind::Bilevel
                                     ? packedRowBytes(pixels.cols)
                                     : static_cast<std::size_t>(pixels.cols) * pixels.elemSize();
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < pixels.rows; ++y) {
        const std::uint8_t* source = pixels.ptr(y);
        if (kind == PictureKind::Bilevel) {
            packBilevelRow(source, pixels.cols, false, row.data());
        } else if (kind == PictureKind::Colour) {
            // TIFF has no blue-first order.
            cv::Mat rgb(1, pixels.cols, CV_8UC3, row.data());
            // rgb only wraps row's memory. Its size and type already match the result, so cvtColor
            // writes there instead of allocating.
            cv::cvtColor(pixels.row(y), rgb, cv::COLOR_BGR2RGB);
        } else {
            std::copy(source, source + rowBytes, row.begin());
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
    }
    return true;
}

}  // namespace

bool writeTiff(const StillImage& image, std::FILE* out) {
    const auto kind = kindOf(image);
    // Bytes still buffered in the stream must reach the file first, since libtiff bypasses that
    // buffer.
    if (!kind || std::fflush(out) != 0) return false;
    // libtiff writes through its own descriptor and closes it; the stream stays ours.
    const int fd = ::fcntl(fileno(out), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    // From here a non-null handle owns fd and closes it on each return; only the null case has to
    // close it by hand.
    TiffPtr tiff(TIFFFdOpen(fd, "output", "w"));
    if (!tiff) {
        ::close(fd);
        return false;
    }
    setLayout(tiff.get(), image, *kind);
    if (!writeRows(tiff.get(), image.pixels, *kind)) return false;
    // TIFFClose would hide a failed final flush.
    const bool flushed = TIFFFlush(tiff.get()) == 1;
    // Closes the duplicate descriptor before the caller goes on with its stream.
    tiff.reset();
    return flushed;
}

}  // namespace kv::output
