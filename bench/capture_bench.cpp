// The per-frame chain of the preview, from the buffer a camera delivers to the put into the
// window, against a floor measured in the same run: one YUY2->BGR cv::cvtColor of the frame,
// one memcpy of the BGR frame, one linear cv::resize to the window. And the rate a virtual
// 1920x1080 camera at 60 fps actually delivers to the preview.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <tuple>

#include "capture/capture_engine.h"
#include "capture/frame_converter.h"
#include "capture/virtual_pictures.h"
#include "interface/library.h"
#include "kvcore.h"
#include "platform/gst_init.h"
#include "preview_chain.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr kv::Size kWindow = kv::bench::kWindowSize;

// A page-like scene: soft background, dark text-like strokes; seeded.
cv::Mat scene(kv::Size size) {
    cv::Mat picture(size.height, size.width, CV_8UC3);
    cv::RNG random(42);
    random.fill(picture, cv::RNG::UNIFORM, 150, 230);
    cv::GaussianBlur(picture, picture, {0, 0}, 6);
    for (int line = 0; line < size.height / 30; ++line) {
        const int y = 20 + line * 30;
        for (int x = 20; x < size.width - 60; x += 40 + random.uniform(0, 30))
            cv::rectangle(picture, {x, y}, {x + random.uniform(10, 35), y + 12},
                          cv::Scalar(40, 40, 40), cv::FILLED);
    }
    return picture;
}

// A camera's frame of this format, once per size and subtype.
const std::vector<std::uint8_t>& cameraFrame(const kv::Capability& format) {
    static std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> cache;
    auto& bytes = cache[{format.size.width, format.size.height, static_cast<int>(format.subtype)}];
    if (bytes.empty()) bytes = kv::bench::encodeFrame(scene(format.size), format);
    return bytes;
}

enum class Target { Offscreen, X11 };

// range(0): frame width; range(1): subtype; range(2): target.
void BM_PreviewChain(benchmark::State& state) {
    const kv::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 3 / 4};
    const kv::Size frameSize = size.width == 1920 ? kv::Size{1920, 1080} : size;
    const auto subtype = static_cast<kv::MediaSubtype>(state.range(1));
    const auto target = static_cast<Target>(state.range(2));
    const kv::Capability format{subtype, frameSize};
    const std::vector<std::uint8_t>& raw = cameraFrame(format);
    const std::vector<std::uint8_t>& yuy2 = cameraFrame({kv::MediaSubtype::Yuy2, frameSize});

    std::unique_ptr<kv::bench::XWindow> xWindow;
    KvWindow window = 0;
    if (target == Target::X11) {
        xWindow = std::make_unique<kv::bench::XWindow>();
        window = xWindow->id();
        if (!window) {
            state.SkipWithError("no X display");
            return;
        }
    } else {
        window = KvCreateOffscreenWindow(kWindow.width, kWindow.height);
    }
    kv::CSampleGrabberCB view;
    view.setWindow(window);
    kv::FrameConverter converter(format);
    const kv::RawLayout layout = kv::defaultLayout(format);

    kv::bench::Floor floorPass(yuy2, frameSize);

    // Warm up: buffers are allocated once per opening, not per frame.
    for (int i = 0; i < 3; ++i) {
        auto frame = view.frames().acquire(frameSize);
        if (converter.convert(raw.data(), raw.size(), layout, *frame))
            view.onSample(std::move(frame));
    }
    // Process CPU time is what the chain costs us, whatever else runs on the machine; wall
    // time is what a viewer waits. Both, for the chain and for the floor.
    kv::bench::Times chain;
    kv::bench::Times floor;
    for (auto _ : state) {
        const kv::bench::Stopwatch watch;
        auto frame = view.frames().acquire(frameSize);
        if (!converter.convert(raw.data(), raw.size(), layout, *frame)) {
            state.SkipWithError(converter.lastProblem().c_str());
            break;
        }
        view.onSample(std::move(frame));
        chain += watch.elapsed();
        state.SetIterationTime(watch.elapsed().cpu);

        floor += floorPass.run();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["chain_ms"] = 1e3 * chain.cpu / n;
    state.counters["floor_ms"] = 1e3 * floor.cpu / n;
    state.counters["ratio"] = floor.cpu > 0 ? chain.cpu / floor.cpu : 0;
    state.counters["chain_wall_ms"] = 1e3 * chain.wall / n;
    state.counters["floor_wall_ms"] = 1e3 * floor.wall / n;
    state.SetLabel(std::string(kv::subtypeName(subtype)) + " " + std::to_string(frameSize.width) +
                   "x" + std::to_string(frameSize.height) +
                   (target == Target::X11 ? " -> X window" : " -> offscreen window"));
    view.frames().clear();
    if (target == Target::Offscreen) KvDestroyOffscreenWindow(window);
}

void chainArguments(benchmark::internal::Benchmark* b) {
    for (int width : {1920, 3648})
        for (auto subtype : {kv::MediaSubtype::Yuy2, kv::MediaSubtype::Mjpg})
            for (auto target : {Target::Offscreen, Target::X11})
                b->Args({width, static_cast<int>(subtype), static_cast<int>(target)});
}
BENCHMARK(BM_PreviewChain)->Apply(chainArguments)->UseManualTime()->Unit(benchmark::kMillisecond);

// A virtual 1920x1080 camera at 60 fps previewing into a 1280x720 offscreen window: the frames
// per second that reach the view over five seconds.
void BM_VirtualCameraRate(benchmark::State& state) {
    const auto subtype = static_cast<kv::MediaSubtype>(state.range(0));
    char folderTemplate[] = "/tmp/kvbench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folderTemplate);
    cv::imwrite((folder / "page.png").string(), scene({1920, 1080}));
    {
        std::ofstream devices(folder / "devices.ini");
        devices << "[Camera0]\nFriendlyName=Bench Camera\nDisplayName=@device:pnp:bench\n"
                << "Formats=" << kv::subtypeName(subtype) << " 1920x1080\n"
                << "Source=image:" << (folder / "page.png").string() << "\nFrameRate=60\n";
    }
    setenv("KVCORE_DEVICES", (folder / "devices.ini").c_str(), 1);
    setenv("KVCORE_CONFIG_DIR", folder.c_str(), 1);
    KvInit();
    const KvWindow window = KvCreateOffscreenWindow(kWindow.width, kWindow.height);
    kv::CSampleGrabberCB& view = kv::library().registry().camera(0)->engine->previewView();

    double fps = 0;
    for (auto _ : state) {
        if (KvOpenCamera(0, window) != 0) {
            state.SkipWithError(KvGetLastError());
            break;
        }
        // Start counting once frames flow, so opening is not part of the rate.
        while (view.framesDelivered() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto first = view.framesDelivered();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        fps = static_cast<double>(view.framesDelivered() - first) / seconds;
        KvCloseCamera(0);
    }
    state.counters["fps"] = fps;
    state.SetLabel(std::string(kv::subtypeName(subtype)) + " 1920x1080 at 60 fps");
    KvUninit();
    KvDestroyOffscreenWindow(window);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_VirtualCameraRate)
    ->Arg(static_cast<int>(kv::MediaSubtype::Yuy2))
    ->Arg(static_cast<int>(kv::MediaSubtype::Mjpg))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
