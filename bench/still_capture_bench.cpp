// KvCapture of a 3648 x 2736 frame, each format against the floor measured in the same run:
// one memcpy of the frame and libjpeg-turbo's encode of it alone. Also the hundredth page of
// a growing PDF against writing the hundred pages' JPEG bytes once, and the peak memory of a
// capture that cuts out two documents, in frame sizes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include "kvcore.h"
#include "output/jpeg_encoder.h"
#include "tools/scenegen/scene.h"

namespace {

const cv::Size kFrame{3648, 2736};

// A virtual camera showing two documents on a desk at kFrame, open, with a first frame. One
// frame a second: the camera's own work stays out of the figures.
class BenchCamera {
public:
    BenchCamera() {
        char folderTemplate[] = "/tmp/kvbench-XXXXXX";
        folder_ = mkdtemp(folderTemplate);
        kv::scenegen::SceneOptions options;
        options.seed = 3;
        options.size = kFrame;
        options.documentCount = 2;
        options.kinds = {kv::scenegen::DocumentKind::TextPage,
                         kv::scenegen::DocumentKind::Receipt};
        options.noise = true;
        scene_ = kv::scenegen::renderScene(options).image;
        cv::imwrite((folder_ / "desk.png").string(), scene_);
        std::ofstream(folder_ / "devices.ini")
            << "[Camera0]\nFriendlyName=Bench Camera\nDisplayName=@device:pnp:bench\n"
            << "Formats=YUY2 " << kFrame.width << "x" << kFrame.height << "\n"
            << "Source=image:" << (folder_ / "desk.png").string() << "\nFrameRate=1\n";
        setenv("KVCORE_DEVICES", (folder_ / "devices.ini").c_str(), 1);
        setenv("KVCORE_CONFIG_DIR", folder_.c_str(), 1);
        setenv("TMPDIR", folder_.c_str(), 1);
        KvInit();
        window_ = KvCreateOffscreenWindow(320, 240);
        ok_ = KvOpenCamera(0, window_) == 0;
        int width = 0;
        int height = 0;
        while (ok_ && KvGetBuffer(0, &width, &height) == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~BenchCamera() {
        KvUninit();
        KvDestroyOffscreenWindow(window_);
        std::filesystem::remove_all(folder_);
    }

    bool ok() const { return ok_; }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    const cv::Mat& scene() const { return scene_; }

    // The settings of one case; everything else back to its default.
    void configure(int devColor, bool documents) {
        KvSetDevColor(0, devColor);
        KvEnableAutoRotate(0, documents);
        KvSetJpgQuality(0, 80);
        KvSetPDFMode(0, 0);
    }

private:
    std::filesystem::path folder_;
    cv::Mat scene_;
    KvWindow window_ = 0;
    bool ok_ = false;
};

BenchCamera& camera() {
    static BenchCamera camera;
    return camera;
}

std::size_t frameBytes() {
    return 3 * static_cast<std::size_t>(kFrame.area());
}

void BM_Floor(benchmark::State& state) {
    const cv::Mat& frame = camera().scene();
    std::vector<std::uint8_t> copy(frameBytes());
    kv::output::StillImage image{cv::Mat(kFrame, CV_8UC3, copy.data())};
    image.jpegQuality = 80;
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data, frameBytes());
        benchmark::DoNotOptimize(kv::output::encodeJpeg(image));
    }
    state.SetLabel("memcpy + JPEG q80 encode of the frame");
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

struct CaptureCase {
    const char* file;
    int devColor;
    bool documents;
};
constexpr CaptureCase kCases[] = {
    {"plain.jpg", 0, false}, {"documents.jpg", 0, true}, {"bw.tif", 2, false},
    {"plain.png", 0, false}, {"plain.jp2", 0, false},
};

void BM_Capture(benchmark::State& state) {
    const CaptureCase& c = kCases[state.range(0)];
    if (!camera().ok()) {
        state.SkipWithError("no camera");
        return;
    }
    camera().configure(c.devColor, c.documents);
    const std::string path = camera().path(c.file);
    int files = 0;
    for (auto _ : state) files = KvCapture(0, path.c_str());
    camera().configure(0, false);
    state.counters["files"] = files;
    state.SetLabel(c.file);
}
BENCHMARK(BM_Capture)->DenseRange(0, std::size(kCases) - 1)->Unit(benchmark::kMillisecond);

// Resident memory now and its peak since the last reset, in bytes.
std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    }
    return 0;
}

void BM_PeakMemoryWithDocuments(benchmark::State& state) {
    if (!camera().ok()) {
        state.SkipWithError("no camera");
        return;
    }
    camera().configure(0, true);
    const std::string path = camera().path("peak.jpg");
    KvCapture(0, path.c_str());  // caches and pools warmed
    double peakFrames = 0;
    for (auto _ : state) {
        // Freed heap back to the system, then the peak back to the present size, so the peak
        // counts what this capture holds at once.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::size_t before = statusBytes("VmRSS:");
        KvCapture(0, path.c_str());
        const std::size_t peak = statusBytes("VmHWM:");
        peakFrames = static_cast<double>(peak - before) / static_cast<double>(frameBytes());
    }
    camera().configure(0, false);
    state.counters["peak_frames"] = peakFrames;
    state.SetLabel("extra resident memory at the peak, in 3648x2736x3 frames");
}
BENCHMARK(BM_PeakMemoryWithDocuments)->Iterations(3)->Unit(benchmark::kMillisecond);

// The hundredth capture into a growing PDF; its floor writes the hundred JPEG pages once.
void BM_HundredthPdfPage(benchmark::State& state) {
    if (!camera().ok()) {
        state.SkipWithError("no camera");
        return;
    }
    camera().configure(0, false);
    const std::string path = camera().path("document.pdf");
    for (auto _ : state) {
        state.PauseTiming();
        KvSetPDFMode(0, 0);
        for (int page = 1; page < 100; ++page) KvCapture(0, path.c_str());
        state.ResumeTiming();
        KvCapture(0, path.c_str());
    }
    KvSetPDFMode(0, 0);
    state.SetLabel("KvCapture of page 100");
}
BENCHMARK(BM_HundredthPdfPage)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_HundredPagesFloor(benchmark::State& state) {
    kv::output::StillImage page{camera().scene()};
    const std::vector<std::uint8_t> jpeg = kv::output::encodeJpeg(page);
    const std::string path = camera().path("pages.bin");
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < 100; ++i) std::fwrite(jpeg.data(), 1, jpeg.size(), out);
        std::fclose(out);
    }
    state.SetLabel("writing the hundred pages' JPEG bytes once");
}
BENCHMARK(BM_HundredPagesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
