// The PDF a camera builds page by page. Each capture adds a page and writes the whole document
// again; the pages wait as JPEG files in the library's private temporary folder until the
// document is started anew or the camera object goes away.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "output/still_image.h"

namespace kv::output {

class PdfDocument {
public:
    PdfDocument() = default;
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Adds the picture as the last page (JPEG, quality 90, tagged with dpi) and writes every
    // page to path. pdfMode 1 starts a new document first. A page that was added stays even
    // when the document cannot be written, so the next one holds it. False when the page or
    // the document could not be written.
    bool addPage(const StillImage& picture, int dpi, int pdfMode, const std::string& path);

    // Forgets every page and deletes its file.
    void restart();

    std::size_t pageCount() const;

private:
    void restartLocked();

    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> pages_;  // guarded by mutex_, oldest first
};

// One picture as a document of its own page (an additional document of a PDF capture).
bool writeSinglePagePdf(const StillImage& picture, int dpi, const std::string& path);

}  // namespace kv::output
