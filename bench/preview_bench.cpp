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
#include "platform/x11_surface.h"
#include "preview_chain.h"
#include "tools/scenegen/scene.h"

namespace {

using kv::bench::kWindowSize;
using kv::bench::Target;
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

// A page on a desk, as the camera would see it.
cv::Mat deskPicture(kv::Size size) {
    kv::scenegen::SceneOptions options;
    options.seed = 3;
    options.size = {size.width, size.height};
    options.desk = kv::scenegen::Desk::Wood;
    options.kinds = {kv::scenegen::DocumentKind::TextPage};
    options.noise = true;
    return kv::scenegen::renderScene(options).image;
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
    const kv::bench::ChainWindow window(static_cast<Target>(state.range(2)));
    const auto settings = static_cast<Settings>(state.range(3));
    if (window.id() == 0) {
        state.SkipWithError("no X display");
        return;
    }
    const kv::Capability format{subtype, frameSize};
    auto bench = std::make_unique<BenchView>(window.id());
    bench->view.withViewState([&](kv::ViewState& s) {
        s.rotation = settings == Settings::RotatedBlackAndWhite ? 90 : 0;
        s.devColor = settings == Settings::RotatedBlackAndWhite ? 2 : 0;
        s.docDetect = settings == Settings::DocumentOutline;
    });
    kv::bench::FrameStep step(bench->view, format, kv::bench::cameraFrame(format, deskPicture));
    kv::bench::Floor floor(kv::bench::cameraFrame({kv::MediaSubtype::Yuy2, frameSize}, deskPicture),
                           frameSize);
    // Past the zoom text of the first ten frames.
    kv::bench::measureChain(state, step, floor, 12);
    state.SetLabel(std::string(kv::subtypeName(subtype)) + " " + std::to_string(frameSize.width) +
                   "x" + std::to_string(frameSize.height) + ", " + settingsName(settings) +
                   window.arrow());
    bench->view.frames().clear();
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

// One put of a window-sized picture into an X window, through a shared segment or with the
// pixels in the request; each put includes the geometry round trip that paces it.
void BM_WindowPut(benchmark::State& state) {
    const auto path = static_cast<kv::X11PutPath>(state.range(0));
    const kv::bench::ChainWindow window(Target::X11);
    auto surface = window.id() != 0 ? kv::openX11Surface(window.id(), path) : nullptr;
    if (!surface) {
        state.SkipWithError("no X display");
        return;
    }
    const cv::Mat picture = deskPicture(kWindowSize);
    const auto put = [&] {
        return surface->putImage(picture.data, picture.cols, picture.rows,
                                 static_cast<int>(picture.step), 0, 0);
    };
    put();
    for (auto _ : state) {
        if (!put()) {
            state.SkipWithError("put failed");
            return;
        }
    }
    surface->clientSize();  // the last put has been handled too
    state.SetLabel(surface->lastPutPath() == kv::X11PutPath::SharedMemory ? "XShmPutImage 1280x720"
                                                                          : "XPutImage 1280x720");
}
BENCHMARK(BM_WindowPut)
    ->Arg(static_cast<int>(kv::X11PutPath::SharedMemory))
    ->Arg(static_cast<int>(kv::X11PutPath::Request))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
