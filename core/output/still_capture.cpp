// The steps of a capture, in their order:
//
//    1 no frame: nothing                   10 selection crop (selection and scan-frame modes)
//    2 shutter click                       11 documents cut out and deskewed (the first becomes
//    3 format from the path's extension       the picture, the others files of their own)
//    4 one whole frame, borrowed           12 scale of an interpolating camera's top size
//    5 resize                              13 background removal
//    6 resolution tag                      14 watermarks
//    7 flips                               15 colour mode
//    8 rotation                            16 format: the PDF stage ends here
//    9 scan area (crop, or the scan        17 output: single (maybe split), two-sided
//      frame's window rectangle)           18 the count
#include "output/still_capture.h"

#include "analysis/background_removal.h"
#include "capture/capture_engine.h"
#include "capture/interpolation_models.h"
#include "kvcore.h"
#include "output/capture_names.h"
#include "output/capture_watermarks.h"
#include "output/image_format.h"
#include "output/image_writer.h"
#include "output/shutter_sound.h"
#include "output/still_pin.h"
#include "output/still_steps.h"
#include "platform/library_folder.h"
#include "platform/message_box.h"
#include "preview/otsu_threshold.h"
#include "preview/surface_cache.h"
#include "preview/view_geometry.h"

namespace kv::output {

namespace {

constexpr std::string_view kTurnPagePrompt = "请翻面, 然后点击确定按钮!";
constexpr std::string_view kTurnPageCaption = "提示";

ViewRect clientRect(KvWindow window) {
    WindowSurface* surface = threadSurface(window);
    if (surface == nullptr) return {};
    const Size client = surface->clientSize();
    return {0, 0, client.width, client.height};
}

// a + (b - a) * numerator / denominator, in integers as the window arithmetic does it.
int scaleBetween(int a, int b, std::int64_t numerator, std::int64_t denominator) {
    if (denominator == 0) return a;
    return a + static_cast<int>((std::int64_t{b} - a) * numerator / denominator);
}

bool save(const StillImage& image, const std::string& path, ImageFormat format) {
    if (format == ImageFormat::Pdf) return writeSinglePagePdf(image, image.dpi, path);
    return writeImage(image, path, format);
}

// The scale of an interpolating camera's top size: W x target / frame size.
void scaleToTarget(StillImage& image, cv::Size frame) {
    const Size target = interpolationTarget();
    resampleNearest(image, std::int64_t{image.pixels.cols} * target.width / frame.width,
                    std::int64_t{image.pixels.rows} * target.height / frame.height);
}

}  // namespace

struct StillCapture::Pass {
    CaptureSettings settings;
    ViewState view;
    ImageFormat format = ImageFormat::Jpeg;
    ViewRect client;  // of the preview's window
    cv::Size frame;
    // Scaled up to the interpolation target: the picture, and additional documents.
    bool scaleUp = false;
    bool scaleUpExtras = false;
    StillImage image;
    int count = 0;
};

StillCapture::StillCapture(CCaptureEngine& engine, std::string vendorId, std::string productId)
    : engine_(engine),
      vendorId_(std::move(vendorId)),
      productId_(std::move(productId)),
      stillPin_(std::make_shared<StillPin>()) {
    CSampleGrabberCB& receiver = engine_.stillReceiver();
    engine_.stillReceiver().setStillHandler([pin = stillPin_, &receiver](const BgrFrame& picture) {
        const bool docDetect = receiver.withViewState([](ViewState& s) { return s.docDetect; });
        pin->save(picture, docDetect);
    });
}

StillCapture::~StillCapture() {
    engine_.stillReceiver().setStillHandler(nullptr);
}

CaptureSettings StillCapture::settings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void StillCapture::setPdfMode(int mode) {
    editSettings([&](CaptureSettings& s) { s.pdfMode = mode; });
    pdf_.restart();
}

void StillCapture::stillCapture(const std::string& path) {
    stillPin_->setPath(path);
    engine_.requestStill();
}

int StillCapture::capture(const std::string& path) {
    CSampleGrabberCB& preview = engine_.previewView();
    const FrameSnapshot frame = preview.frame();
    if (!frame || frame->size.width <= 0 || frame->size.height <= 0) return 0;
    shutterSound().play();

    Pass pass;
    pass.settings = settings();
    pass.view = preview.withViewState([](ViewState& s) { return s; });
    pass.client = clientRect(preview.window());
    pass.format = formatOf(path);
    pass.frame = cv::Size(frame->size.width, frame->size.height);
    setInterpolation(pass);
    // A published frame is never written again, so the picture borrows its pixels (frame
    // holds them for this call) until a step makes a new picture or must change pixels in
    // place (makeWritable).
    pass.image.pixels =
        cv::Mat(pass.frame, CV_8UC3, const_cast<std::uint8_t*>(frame->data()), frame->stride());
    const CaptureSettings& s = pass.settings;
    StillImage& image = pass.image;

    if (const auto size = resizedSize(pass.frame, s.resizeOn, s.resizeRatio))
        resampleNearest(image, size->width, size->height);
    image.dpi = s.dpi;
    orientImage(image, orientationOf(pass.view));
    cropToScanArea(pass);
    cropToSelection(pass);
    if (pass.view.docDetect) pass.count += saveDocuments(pass, path);
    if (pass.scaleUp) scaleToTarget(image, pass.frame);
    if (s.delBackColor) {
        cv::Mat cleaned = analysis::removeBackground(image.pixels);
        if (!cleaned.empty()) image = StillImage{std::move(cleaned)};
    }
    drawCaptureWatermarks(image);
    if (s.devColor == static_cast<int>(DevColor::Grey)) toGrey(image);
    if (s.devColor == static_cast<int>(DevColor::BlackAndWhite)) toBlackAndWhite(image, s.dpi);

    if (pass.format == ImageFormat::Pdf) {
        pdf_.addPage(image, s.dpi, s.pdfMode, path);
        return pass.count;
    }
    image.jpegQuality = s.jpgQuality;
    outputStage(pass, path);
    return pass.count;
}

void StillCapture::cropToScanArea(Pass& pass) {
    const ScanAreaList& areas = engine_.scanAreas();
    const cv::Rect scan = scanRectangle(areas.area(areas.selectedIndex()), pass.frame);
    const int fw = pass.frame.width;
    const int fh = pass.frame.height;
    if (pass.view.mouse.mouseMode == static_cast<int>(MouseMode::ScanFrame)) {
        // The scan frame is not cut out here; it becomes the selection of step 10, in window
        // pixels, and what KvGetRect reports.
        const ViewRect d = peekDisplayRect(pass.view.zoom, fw, fh, pass.client);
        const ViewRect frame{scaleBetween(d.left, d.right, scan.x, fw),
                             scaleBetween(d.top, d.bottom, scan.y, fh),
                             scaleBetween(d.left, d.right, scan.br().x, fw),
                             scaleBetween(d.top, d.bottom, scan.br().y, fh)};
        pass.view.mouse.selRect = frame;
        engine_.previewView().withViewState([&](ViewState& s) { s.mouse.selRect = frame; });
        return;
    }
    if (scan.x > 0 || scan.y > 0 || scan.br().x < fw || scan.br().y < fh)
        cropClipped(pass.image, scan);
}

void StillCapture::cropToSelection(Pass& pass) const {
    const int mode = pass.view.mouse.mouseMode;
    if (mode != static_cast<int>(MouseMode::Selection) &&
        mode != static_cast<int>(MouseMode::ScanFrame))
        return;
    const int w = pass.image.pixels.cols;
    const int h = pass.image.pixels.rows;
    const ViewRect d = peekDisplayRect(pass.view.zoom, w, h, pass.client);
    const ViewRect sel = pass.view.mouse.selRect;
    if (isEmpty(sel) || isEmpty(d) || !contains(d, sel)) return;
    const auto toImage = [](int v, int from, int extent, int size) {
        return static_cast<int>(std::int64_t{v - from} * size / extent);
    };
    const int x0 = toImage(sel.left, d.left, d.width(), w);
    const int y0 = toImage(sel.top, d.top, d.height(), h);
    const int x1 = toImage(sel.right, d.left, d.width(), w);
    const int y1 = toImage(sel.bottom, d.top, d.height(), h);
    if (x1 > x0 && y1 > y0) cropClipped(pass.image, cv::Rect(x0, y0, x1 - x0, y1 - y0));
}

int StillCapture::saveDocuments(Pass& pass, const std::string& path) {
    analysis::DocumentDetector& detector = engine_.documentDetector();
    {
        // Coloured marks and desks must not pass for paper edges.
        const cv::Mat detection = whitenSaturated(pass.image.pixels);
        detector.detect(detection, otsuThreshold(detection), analysis::Slot::Capture);
    }
    const cv::Mat source = pass.image.pixels;
    const unsigned documents = detector.itemCount(analysis::Slot::Capture);
    const CaptureSettings& s = pass.settings;
    int written = 0;
    for (unsigned i = 0; i < documents; ++i) {
        cv::Mat document = detector.cropImage(static_cast<int>(i), source);
        if (document.empty()) continue;
        if (i == 0) {
            pass.image = StillImage{std::move(document)};
            continue;
        }
        StillImage extra{std::move(document)};
        drawCaptureWatermarks(extra);
        if (s.devColor == static_cast<int>(DevColor::BlackAndWhite)) toBlackAndWhite(extra, s.dpi);
        if (pass.scaleUpExtras) scaleToTarget(extra, pass.frame);
        if (save(extra, extraDocumentName(path, static_cast<int>(i)), pass.format)) ++written;
    }
    return written;
}

void StillCapture::setInterpolation(Pass& pass) const {
    const InterpolationModels models = configuredInterpolationModels();
    const InterpolationModel* model = findInterpolationModel(models, vendorId_, productId_);
    pass.scaleUp = model != nullptr && engine_.interpolatedTop() && engine_.resolutionIndex() == 1;
    // Additional documents follow only the first model.
    pass.scaleUpExtras = pass.scaleUp && model == &models.front();
}

void StillCapture::outputStage(Pass& pass, const std::string& path) {
    const CaptureSettings& s = pass.settings;
    StillImage& image = pass.image;
    switch (s.captureMode) {
        case 0:
            image.dpi = s.dpi;
            if (s.dpi == 255) applyCalibratedScale(image, readCalibratedScale(libraryConfigFile()));
            if (s.splitCap) {
                const int w = image.pixels.cols;
                const int h = image.pixels.rows;
                StillImage left = image;
                left.pixels = image.pixels(cv::Rect(0, 0, w / 2, h));
                StillImage right = image;
                right.pixels = image.pixels(cv::Rect(w / 2, 0, w - w / 2, h));
                save(left, path, pass.format);
                save(right, splitHalfName(path), pass.format);
            } else if (save(image, path, pass.format)) {
                ++pass.count;
            }
            break;
        case 1:
            twoSided(pass, path);
            break;
        default:
            break;
    }
}

void StillCapture::twoSided(Pass& pass, const std::string& path) {
    if (!firstSide_) {
        makeWritable(pass.image);  // kept beyond this frame
        firstSide_ = std::move(pass.image);
        showMessageBox(kTurnPagePrompt, kTurnPageCaption, KV_MB_OK);
        // The second side: a new frame through every step; its file is not counted here.
        capture(path);
        // A second pass that never reached this stage (no frame, another mode) leaves no side
        // behind for an unrelated later capture.
        firstSide_.reset();
        return;
    }
    const StillImage first = std::move(*firstSide_);
    firstSide_.reset();
    save(stackSides(first, pass.image, pass.settings.dpi), path, pass.format);
}

}  // namespace kv::output
