// A camera's still captures: its capture settings, the steps that turn the current frame into
// document files, its growing PDF, the two-sided first side and the still pin's pictures.
//
// Threads: captures and settings come from the host's thread; still-pin pictures arrive on the
// frame thread. Settings are copied under a lock at the start of a capture, so a capture runs
// with one consistent set of them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "output/capture_settings.h"
#include "output/pdf_document.h"
#include "output/still_image.h"

namespace kv {
class CCaptureEngine;
}

namespace kv::output {

class StillPin;

class StillCapture {
public:
    StillCapture(CCaptureEngine& engine, std::string vendorId, std::string productId);
    ~StillCapture();
    StillCapture(const StillCapture&) = delete;
    StillCapture& operator=(const StillCapture&) = delete;

    CaptureSettings settings() const;
    template <class F>
    void editSettings(F&& f) {
        std::lock_guard lock(settingsMutex_);
        f(settings_);
    }

    // The current frame as files under path (and derived names); answers how many files
    // count: the main file when written in single mode, and every additional document
    // written. 0 without a frame.
    int capture(const std::string& path);

    // Stores the PDF mode and starts a new document (the old pages' files are deleted).
    void setPdfMode(int mode);
    std::size_t pdfPageCount() const { return pdf_.pageCount(); }

    // The next still-pin picture goes to path; asks the camera for one when it has a pin.
    void stillCapture(const std::string& path);

private:
    struct Pass;
    void cropToScanArea(Pass& pass);
    void cropToSelection(Pass& pass) const;
    // The additional documents' files written; the first document becomes the picture.
    int saveDocuments(Pass& pass, const std::string& path);
    // Decides whether this capture and its additional documents are scaled up to the
    // interpolation target.
    void setInterpolation(Pass& pass) const;
    void outputStage(Pass& pass, const std::string& path);
    void twoSided(Pass& pass, const std::string& path);

    CCaptureEngine& engine_;
    const std::string vendorId_;
    const std::string productId_;

    mutable std::mutex settingsMutex_;
    CaptureSettings settings_;  // guarded by settingsMutex_

    PdfDocument pdf_;
    // The processed first side of a two-sided capture while the user turns the page.
    std::optional<StillImage> firstSide_;
    std::shared_ptr<StillPin> stillPin_;
};

}  // namespace kv::output
