/*
 * Keeps a growing PDF as a list of JPEG page files and rebuilds the whole document from them on
 * each added page. Pictures pass through encodeJpeg() into a temporary file, and writePdf() then
 * reads the files back in list order. The public methods of the class share the list under one
 * mutex, while a single-page document uses its own file and deletes it at once.
 */
#include "output/pdf_document.h"

#include <string_view>

#include "output/jpeg_encoder.h"
#include "output/pdf_writer.h"
#include "platform/temp_files.h"

namespace kv::output {

namespace {

// A page file of its own in the private temporary folder (two pages made within one clock
// tick never share one); empty when none can be made.
std::filesystem::path writePageFile(const StillImage& picture, int dpi) {
    StillImage page = picture;
    // Ends up as the JPEG's density, from which writePdf() sizes the page: 2550 pixels at 300 dpi
    // become 2550 * 72 / 300 = 612 points.
    page.dpi = dpi;
    page.jpegQuality = kDefaultJpegQuality;
    const std::vector<std::uint8_t> jpeg = encodeJpeg(page);
    if (jpeg.empty()) return {};
    const std::filesystem::path file = tempFileName(privateTempFolder(), "pdf", 0);
    if (file.empty()) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    if (!writeFileReplacing(file, bytes)) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return {};
    }
    return file;
}

void removeFiles(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

std::vector<std::string> asStrings(const std::vector<std::filesystem::path>& files) {
    return {files.begin(), files.end()};
}

}  // namespace

PdfDocument::~PdfDocument() {
    restartLocked();
}

bool PdfDocument::addPage(const StillImage& picture, int dpi, int pdfMode,
                          const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::filesystem::path page = writePageFile(picture, dpi);
    // Runs even if the new page could not be made, so mode 1 drops the old pages either way. The
    // new file is not in the list yet and survives.
    if (pdfMode == 1) restartLocked();
    if (page.empty()) return false;
    pages_.push_back(page);
    return writePdf(asStrings(pages_), path);
}

void PdfDocument::restart() {
    std::lock_guard lock(mutex_);
    restartLocked();
}

std::size_t PdfDocument::pageCount() const {
    std::lock_guard lock(mutex_);
    return pages_.size();
}

// The caller holds mutex_, which is not recursive, so this must not lock it again; the destructor
// calls it without the lock.
void PdfDocument::restartLocked() {
    removeFiles(pages_);
    pages_.clear();
}

bool writeSinglePagePdf(const StillImage& picture, int dpi, const std::string& path) {
    const std::filesystem::path page = writePageFile(picture, dpi);
    if (page.empty()) return false;
    const bool written = writePdf({page.string()}, path);
    removeFiles({page});
    return written;
}

}  // namespace kv::output
