// The per-frame chain of the preview, from the buffer a camera delivers to the put into the
// window, against a floor measured in the same run: one YUY2->BGR cv::cvtColor of the frame,
// one memcpy of the BGR frame, one linear cv::resize to the window. And the rate a virtual
// 1920x1080 camera at 60 fps actually delivers to the preview over ten seconds.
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

// range(0): frame width; range(1): subtype; range(2): target.
void BM_PreviewChain(benchmark::State& state) {
    const kv::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 3 / 4};
    const kv::Size frameSize = size.width == 1920 ? kv::Size{1920, 1080} : size;
    const auto subtype = static_cast<kv::MediaSubtype>(state.range(1));
    const kv::bench::ChainWindow window(static_cast<kv::bench::Target>(state.range(2)));
    if (window.id() == 0) {
        state.SkipWithError("no X display");
        return;
    }
    const kv::Capability format{subtype, frameSize};
    kv::CSampleGrabberCB view;
    view.setWindow(window.id());
    kv::bench::FrameStep step(view, format, kv::bench::cameraFrame(format, scene));
    kv::bench::Floor floor(kv::bench::cameraFrame({kv::MediaSubtype::Yuy2, frameSize}, scene),
                           frameSize);
    kv::bench::measureChain(state, step, floor, 3);
    state.SetLabel(std::string(kv::subtypeName(subtype)) + " " + std::to_string(frameSize.width) +
                   "x" + std::to_string(frameSize.height) + window.arrow());
    view.frames().clear();
}

void chainArguments(benchmark::internal::Benchmark* b) {
    for (int width : {1920, 3648})
        for (auto subtype : {kv::MediaSubtype::Yuy2, kv::MediaSubtype::Mjpg})
            for (auto target : {kv::bench::Target::Offscreen, kv::bench::Target::X11})
                b->Args({width, static_cast<int>(subtype), static_cast<int>(target)});
}
BENCHMARK(BM_PreviewChain)->Apply(chainArguments)->UseManualTime()->Unit(benchmark::kMillisecond);

// A virtual camera previewing into a 1280x720 offscreen window: the frames per second that
// reach the view over ten seconds. range(0): subtype; range(1): frame width; range(2): the
// camera's frame rate. 1920x1080 at 60 fps is the goal; 3648x2736 MJPG at 30 fps asks for
// more than one core decodes, so it shows what the chain sustains.
void BM_VirtualCameraRate(benchmark::State& state) {
    const auto subtype = static_cast<kv::MediaSubtype>(state.range(0));
    const kv::Size size = state.range(1) == 1920 ? kv::Size{1920, 1080} : kv::Size{3648, 2736};
    const auto frameRate = state.range(2);
    const std::string formatText = std::string(kv::subtypeName(subtype)) + " " +
                                   std::to_string(size.width) + "x" + std::to_string(size.height);
    char folderTemplate[] = "/tmp/kvbench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folderTemplate);
    cv::imwrite((folder / "page.png").string(), scene(size));
    {
        std::ofstream devices(folder / "devices.ini");
        devices << "[Camera0]\nFriendlyName=Bench Camera\nDisplayName=@device:pnp:bench\n"
                << "Formats=" << formatText << "\n"
                << "Source=image:" << (folder / "page.png").string() << "\nFrameRate=" << frameRate
                << "\n";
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
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        fps = static_cast<double>(view.framesDelivered() - first) / seconds;
        KvCloseCamera(0);
    }
    state.counters["fps"] = fps;
    state.SetLabel(formatText + " at " + std::to_string(frameRate) + " fps");
    KvUninit();
    KvDestroyOffscreenWindow(window);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_VirtualCameraRate)
    ->Args({static_cast<int>(kv::MediaSubtype::Yuy2), 1920, 60})
    ->Args({static_cast<int>(kv::MediaSubtype::Mjpg), 1920, 60})
    ->Args({static_cast<int>(kv::MediaSubtype::Mjpg), 3648, 30})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
