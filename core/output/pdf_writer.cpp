#include "output/pdf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <podofo/podofo.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <streambuf>

#include "output/still_image.h"
#include "platform/replace_file.h"

namespace kv::output {
namespace {

// What PDF readers accept for a page side, in points.
constexpr double kMinPagePoints = 3;
constexpr double kMaxPagePoints = 14400;

// What a page needs from its JPEG.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    double dpiX = kDefaultDpi;
    double dpiY = kDefaultDpi;
};

unsigned be16(const char* bytes) {
    return unsigned{static_cast<std::uint8_t>(bytes[0])} << 8 | static_cast<std::uint8_t>(bytes[1]);
}

std::uint8_t byteAt(const std::vector<char>& bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[offset]);
}

// The marker segments up to the frame header: the JFIF density and the frame's size and
// components. Nothing unless the frame is 8-bit Huffman-coded (SOF0-SOF2) with 1 or 3
// components, which is what PDF's DCTDecode holds for grey and colour.
std::optional<JpegHeader> parseJpegHeader(const std::vector<char>& bytes) {
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xff || byteAt(bytes, 1) != 0xd8)
        return std::nullopt;
    JpegHeader header;
    std::size_t offset = 2;
    while (offset + 4 <= bytes.size() && byteAt(bytes, offset) == 0xff) {
        const unsigned marker = byteAt(bytes, offset + 1);
        const unsigned length = be16(&bytes[offset + 2]);
        if (length < 2 || offset + 2 + length > bytes.size()) return std::nullopt;
        const char* segment = &bytes[offset + 4];
        if (marker == 0xe0 && length >= 16 && std::memcmp(segment, "JFIF", 5) == 0) {
            // Units 0 give only the aspect ratio; 1 is per inch, 2 per centimetre.
            const unsigned units = static_cast<std::uint8_t>(segment[7]);
            const unsigned x = be16(segment + 8);
            const unsigned y = be16(segment + 10);
            if ((units == 1 || units == 2) && x > 0 && y > 0) {
                const double scale = units == 2 ? 2.54 : 1.0;
                header.dpiX = x * scale;
                header.dpiY = y * scale;
            }
        } else if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                   marker != 0xcc) {
            if (marker > 0xc2 || length < 8 || static_cast<std::uint8_t>(segment[0]) != 8)
                return std::nullopt;
            header.height = static_cast<int>(be16(segment + 1));
            header.width = static_cast<int>(be16(segment + 3));
            header.components = static_cast<std::uint8_t>(segment[5]);
            if (header.width == 0 || header.height == 0 ||
                (header.components != 1 && header.components != 3))
                return std::nullopt;
            return header;
        } else if (marker == 0xda) {
            return std::nullopt;  // picture data before any frame header
        }
        offset += 2 + length;
    }
    return std::nullopt;
}

// The whole file into bytes, which is reused from page to page.
bool readWhole(const std::string& file, std::vector<char>& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool complete = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (complete) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        complete = done == bytes.size();
    }
    ::close(fd);
    return complete;
}

// PoDoFo writes to a std::ostream; this one goes to our stream, so the document takes the
// temporary-and-rename path of every other file.
class FileStreamBuffer : public std::streambuf {
public:
    explicit FileStreamBuffer(std::FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(bytes, 1, static_cast<std::size_t>(count), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode) override {
        const int whence = direction == std::ios_base::beg   ? SEEK_SET
                           : direction == std::ios_base::cur ? SEEK_CUR
                                                             : SEEK_END;
        if ((offset != 0 || whence != SEEK_CUR) && ::fseeko(file_, offset, whence) != 0)
            return pos_type(off_type(-1));
        return pos_type(::ftello(file_));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    std::FILE* file_;
};

// A JPEG embedded as it is. PdfImage::LoadFromJpeg would pass the bytes through 4 KB chunks
// and decode the header again; the header is known and the bytes go to the stream at once.
class EmbeddedJpeg : public PoDoFo::PdfImage {
public:
    EmbeddedJpeg(PoDoFo::PdfDocument* document, const JpegHeader& header,
                 const std::vector<char>& bytes)
        : PoDoFo::PdfImage(document) {
        m_rRect = PoDoFo::PdfRect(0, 0, header.width, header.height);
        PoDoFo::PdfDictionary& dictionary = GetObject()->GetDictionary();
        dictionary.AddKey("Width", static_cast<PoDoFo::pdf_int64>(header.width));
        dictionary.AddKey("Height", static_cast<PoDoFo::pdf_int64>(header.height));
        dictionary.AddKey("BitsPerComponent", static_cast<PoDoFo::pdf_int64>(8));
        SetImageColorSpace(header.components == 1 ? PoDoFo::ePdfColorSpace_DeviceGray
                                                  : PoDoFo::ePdfColorSpace_DeviceRGB);
        dictionary.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("DCTDecode"));
        PoDoFo::PdfStream* stream = GetObject()->GetStream();
        // No filters of its own, and the DCTDecode entry kept.
        stream->BeginAppend(PoDoFo::TVecFilters(), true, false);
        stream->Append(bytes.data(), bytes.size());
        stream->EndAppend();
    }
};

void addPage(PoDoFo::PdfStreamedDocument& document, const JpegHeader& header,
             const std::vector<char>& bytes) {
    EmbeddedJpeg image(&document, header, bytes);
    double width = header.width * 72.0 / header.dpiX;
    double height = header.height * 72.0 / header.dpiY;
    const double fit = std::min(1.0, kMaxPagePoints / std::max(width, height));
    width = std::clamp(width * fit, kMinPagePoints, kMaxPagePoints);
    height = std::clamp(height * fit, kMinPagePoints, kMaxPagePoints);
    PoDoFo::PdfPage* page = document.CreatePage(PoDoFo::PdfRect(0, 0, width, height));
    PoDoFo::PdfPainter painter;
    painter.SetPage(page);
    painter.DrawImage(0, 0, &image, width / header.width, height / header.height);
    painter.FinishPage();
}

}  // namespace

bool writePdf(const std::vector<std::string>& jpegPages, const std::string& path) {
    if (jpegPages.empty()) return false;
    ReplaceFile file(path);
    if (file.stream() == nullptr) return false;
    FileStreamBuffer buffer(file.stream());
    std::ostream out(&buffer);
    try {
        PoDoFo::PdfOutputDevice device(&out);
        PoDoFo::PdfStreamedDocument document(&device, PoDoFo::ePdfVersion_1_4);
        std::vector<char> bytes;
        for (const std::string& page : jpegPages) {
            if (!readWhole(page, bytes)) return false;
            const auto header = parseJpegHeader(bytes);
            if (!header) return false;
            addPage(document, *header, bytes);
        }
        document.Close();
    } catch (const PoDoFo::PdfError&) {
        return false;
    }
    return out.good() && file.commit();
}

}  // namespace kv::output
