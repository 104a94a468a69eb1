// The whole per-frame chain of the preview with its settings: from the buffer a camera
// delivers, through conversion, the frame store and the composition, to the put into an
// offscreen window or a real X window. Each figure is also given as a ratio to the floor
// (preview_chain.h) measured in the same run, alternating with the chain.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "analysis/document_detector.h"
#include "capture/frame_converter.h"
#include "capture/sample_grabber.h"
#include "preview_chain.h"
#include "tools/scenegen/scene.h"

namespace {

using kv::bench::kWindowSize;

enum class Target { Offscreen, X11 };
enum class Settings { Plain, RotatedBlackAndWhite, DocumentOutline };

const char* settingsName(Settings s) {
    switch (s) {
        case Settings::Plain:
            return "plain";
        case Settings::RotatedBlackAndWhite:
            return "rotation 90 + black and white";
        case Settings::DocumentOutline:
            return "document outline";
    }
    return "";
}

// A page on a desk, as the camera would see it; one per size.
const cv::Mat& deskPicture(kv::Size size) {
    static std::map<std::pair<int, int>, cv::Mat> cache;
    cv::Mat& picture = cache[{size.width, size.height}];
    if (picture.empty()) {
        kv::scenegen::SceneOptions options;
        options.seed = 3;
        options.size = {size.width, size.height};
        options.desk = kv::scenegen::Desk::Wood;
        options.kinds = {kv::scenegen::DocumentKind::TextPage};
        options.noise = true;
        picture = kv::scenegen::renderScene(options).image;
    }
    return picture;
}

const std::vector<std::uint8_t>& cameraFrame(const kv::Capability& format) {
    static std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> cache;
    auto& bytes = cache[{format.size.width, format.size.height, static_cast<int>(format.subtype)}];
    if (bytes.empty()) bytes = kv::bench::encodeFrame(deskPicture(format.size), format);
    return bytes;
}

// The preview view with the sources a camera gives it.
class BenchView final {
public:
    explicit BenchView(KvWindow window) {
        view.setWindow(window);
        view.setSources(nullptr, &detector);
    }
    kv::CSampleGrabberCB view;
    kv::analysis::DocumentDetector detector;
};

// range(0): frame width; range(1): subtype; range(2): target; range(3): settings.
void BM_PreviewChain(benchmark::State& state) {
    const kv::Size frameSize = state.range(0) == 1920 ? kv::Size{1920, 1080} : kv::Size{3648, 2736};
    const auto subtype = static_cast<kv::MediaSubtype>(state.range(1));
    const auto target = static_cast<Target>(state.range(2));
    const auto settings = static_cast<Settings>(state.range(3));
    const kv::Capability format{subtype, frameSize};
    const std::vector<std::uint8_t>& raw = cameraFrame(format);
    kv::bench::Floor floor(cameraFrame({kv::MediaSubtype::Yuy2, frameSize}), frameSize);

    std::unique_ptr<kv::bench::XWindow> xWindow;
    KvWindow window = 0;
    if (target == Target::X11) {
        xWindow = std::make_unique<kv::bench::XWindow>();
        window = xWindow->id();
        if (window == 0) {
            state.SkipWithError("no X display");
            return;
        }
    } else {
        window = KvCreateOffscreenWindow(kWindowSize.width, kWindowSize.height);
    }
    auto bench = std::make_unique<BenchView>(window);
    kv::CSampleGrabberCB& view = bench->view;
    view.withViewState([&](kv::ViewState& s) {
        s.rotation = settings == Settings::RotatedBlackAndWhite ? 90 : 0;
        s.devColor = settings == Settings::RotatedBlackAndWhite ? 2 : 0;
        s.docDetect = settings == Settings::DocumentOutline;
    });
    kv::FrameConverter converter(format);
    const kv::RawLayout layout = kv::defaultLayout(format);

    // Past the zoom text of the first ten frames, buffers allocated.
    for (int i = 0; i < 12; ++i) {
        auto frame = view.frames().acquire(frameSize);
        if (converter.convert(raw.data(), raw.size(), layout, *frame))
            view.onSample(std::move(frame));
    }
    // CPU time of the process (what the chain costs whatever else runs on the machine) and
    // wall time, for the chain and for the floor.
    kv::bench::Times chain;
    kv::bench::Times floorTimes;
    for (auto _ : state) {
        const kv::bench::Stopwatch watch;
        auto frame = view.frames().acquire(frameSize);
        if (!converter.convert(raw.data(), raw.size(), layout, *frame)) {
            state.SkipWithError(converter.lastProblem().c_str());
            break;
        }
        view.onSample(std::move(frame));
        const kv::bench::Times one = watch.elapsed();
        state.SetIterationTime(one.cpu);
        chain += one;
        floorTimes += floor.run();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["chain_ms"] = 1e3 * chain.cpu / n;
    state.counters["floor_ms"] = 1e3 * floorTimes.cpu / n;
    state.counters["ratio"] = floorTimes.cpu > 0 ? chain.cpu / floorTimes.cpu : 0;
    state.counters["chain_wall_ms"] = 1e3 * chain.wall / n;
    state.counters["floor_wall_ms"] = 1e3 * floorTimes.wall / n;
    state.SetLabel(std::string(kv::subtypeName(subtype)) + " " + std::to_string(frameSize.width) +
                   "x" + std::to_string(frameSize.height) + ", " + settingsName(settings) +
                   (target == Target::X11 ? " -> X window" : " -> offscreen window"));
    view.frames().clear();
    bench.reset();
    if (target == Target::Offscreen) KvDestroyOffscreenWindow(window);
}

void chainArguments(benchmark::internal::Benchmark* b) {
    for (auto settings :
         {Settings::Plain, Settings::RotatedBlackAndWhite, Settings::DocumentOutline})
        for (int width : {1920, 3648})
            for (auto subtype : {kv::MediaSubtype::Yuy2, kv::MediaSubtype::Mjpg})
                for (auto target : {Target::Offscreen, Target::X11})
                    b->Args({width, static_cast<int>(subtype), static_cast<int>(target),
                             static_cast<int>(settings)});
}
BENCHMARK(BM_PreviewChain)->Apply(chainArguments)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
