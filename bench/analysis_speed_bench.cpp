// Speed of the analysis engine on one core, at 1920 x 1080 and 3648 x 2736, in milliseconds and
// as a ratio to one cv::resize (linear) of the same frame to 1280 pixels wide, measured in the
// same run. Times are the thread's CPU time, so other work on a shared machine does not count.
// Every benchmark takes the frame size as its argument (0: 1920 x 1080, 1: 3648 x 2736) and reports
// through timed(), so new ones only add a function and a BENCHMARK line.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "analysis/adaptive_threshold.h"
#include "analysis/auto_crop.h"
#include "analysis/background_removal.h"
#include "analysis/document_deskew.h"
#include "analysis/document_finder.h"
#include "analysis/face_detector.h"
#include "analysis/frame_compare.h"
#include "tools/scenegen/scene.h"

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// One A4 page on a wooden desk at each size, with the time of the reference resize.
struct Frame {
    cv::Mat image;
    kv::analysis::Quad page;
    double resizeMs = 0;
};

double resizeOnce(const cv::Mat& image) {
    cv::Mat out;
    const int width = 1280;
    const int height = image.rows * width / image.cols;
    const double start = cpuMs();
    cv::resize(image, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
    return cpuMs() - start;
}

const Frame& frame(int index) {
    static const std::vector<Frame> frames = [] {
        cv::setNumThreads(1);
        std::vector<Frame> list;
        for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(3648, 2736)}) {
            kv::scenegen::SceneOptions options;
            options.seed = 7;
            options.size = size;
            options.desk = kv::scenegen::Desk::Wood;
            options.documentCount = 1;
            options.noise = true;
            options.kinds = {kv::scenegen::DocumentKind::TextPage};
            const auto scene = kv::scenegen::renderScene(options);
            Frame f;
            f.image = scene.image;
            f.page = scene.documents.empty() ? kv::analysis::Quad{} : scene.documents.front().quad;
            // The floor: the median of many runs, so one slow run does not skew every ratio.
            std::vector<double> times;
            for (int i = 0; i < 41; ++i) times.push_back(resizeOnce(f.image));
            std::nth_element(times.begin(), times.begin() + 20, times.end());
            f.resizeMs = times[20];
            list.push_back(f);
        }
        return list;
    }();
    return frames[static_cast<std::size_t>(std::clamp(index, 0, 1))];
}

// Runs op once per iteration and reports its mean time and its ratio to the resize.
template <typename Op>
void timed(benchmark::State& state, Op&& op) {
    const Frame& f = frame(static_cast<int>(state.range(0)));
    double totalMs = 0;
    for (auto _ : state) {
        const double start = cpuMs();
        op(f);
        totalMs += cpuMs() - start;
    }
    const double meanMs =
        totalMs / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = meanMs;
    state.counters["x_resize"] = f.resizeMs > 0 ? meanMs / f.resizeMs : 0;
    state.counters["resize_ms"] = f.resizeMs;
    state.SetLabel(std::to_string(f.image.cols) + "x" + std::to_string(f.image.rows));
}

void BM_ResizeTo1280(benchmark::State& state) {
    timed(state, [](const Frame& f) { benchmark::DoNotOptimize(resizeOnce(f.image)); });
}

void BM_DetectDocuments(benchmark::State& state) {
    timed(state, [](const Frame& f) {
        auto quads = kv::analysis::findDocuments(f.image, 128);
        benchmark::DoNotOptimize(quads.data());
    });
}

// Busy desks at the same sizes, where the straight-edge search and every check run (the plain page
// above takes the region shortcut): three documents, one of them held, under cast shadows on a
// patterned desk; and a page among a mosaic's white tiles, which the desk model takes for desk, so
// the desk's plain areas are searched too.
enum class Busy { ThreeDocuments, WhiteTiles };

cv::Mat renderBusy(Busy kind, cv::Size size) {
    kv::scenegen::SceneOptions options;
    options.size = size;
    options.desk = kv::scenegen::Desk::Patterned;
    options.shadows = true;
    options.noise = true;
    if (kind == Busy::ThreeDocuments) {
        options.seed = 10;
        options.documentCount = 3;
        options.occlusion = true;
    } else {
        options.seed = 3520573254029995950ULL;
        options.documentCount = 1;
        options.jpeg = true;
    }
    return kv::scenegen::renderScene(options).image;
}

const cv::Mat& busyScene(Busy kind, int index) {
    static const std::vector<cv::Mat> scenes = [] {
        std::vector<cv::Mat> list;
        for (const Busy k : {Busy::ThreeDocuments, Busy::WhiteTiles}) {
            for (int i = 0; i < 2; ++i) list.push_back(renderBusy(k, frame(i).image.size()));
        }
        return list;
    }();
    return scenes[static_cast<std::size_t>(2 * static_cast<int>(kind) + std::clamp(index, 0, 1))];
}

void detectOnBusyDesk(benchmark::State& state, Busy kind) {
    const cv::Mat& image = busyScene(kind, static_cast<int>(state.range(0)));
    timed(state, [&](const Frame&) {
        auto quads = kv::analysis::findDocuments(image, 128);
        benchmark::DoNotOptimize(quads.data());
    });
}

void BM_DetectDocumentsOnABusyDesk(benchmark::State& state) {
    detectOnBusyDesk(state, Busy::ThreeDocuments);
}

void BM_DetectDocumentsAmongWhiteTiles(benchmark::State& state) {
    detectOnBusyDesk(state, Busy::WhiteTiles);
}

void BM_CropAndDeskew(benchmark::State& state) {
    timed(state, [](const Frame& f) {
        cv::Mat crop = kv::analysis::cropDocument(f.image, f.page);
        benchmark::DoNotOptimize(crop.data);
    });
}

void BM_AutoCrop(benchmark::State& state) {
    timed(state, [](const Frame& f) {
        auto result = kv::analysis::autoCrop(f.image);
        benchmark::DoNotOptimize(result);
    });
}

BENCHMARK(BM_ResizeTo1280)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDocuments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDocumentsOnABusyDesk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDocumentsAmongWhiteTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropAndDeskew)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoCrop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Frame comparison, background removal, adaptive threshold and faces.
namespace {

// The previous preview frame: the same scene with other sensor noise.
const cv::Mat& previousFrame(int index) {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> list;
        for (int i = 0; i < 2; ++i) {
            const cv::Mat& image = frame(i).image;
            cv::Mat noise(image.size(), CV_16SC3);
            cv::RNG(static_cast<std::uint64_t>(11 + i))
                .fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(3));
            cv::Mat previous;
            cv::add(image, noise, previous, cv::noArray(), CV_8UC3);
            list.push_back(previous);
        }
        return list;
    }();
    return frames[static_cast<std::size_t>(std::clamp(index, 0, 1))];
}

const cv::Mat& greyFrame(int index) {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> list;
        for (int i = 0; i < 2; ++i) {
            cv::Mat grey;
            cv::cvtColor(frame(i).image, grey, cv::COLOR_BGR2GRAY);
            list.push_back(grey);
        }
        return list;
    }();
    return frames[static_cast<std::size_t>(std::clamp(index, 0, 1))];
}

void BM_CompareFrames(benchmark::State& state) {
    const cv::Mat& previous = previousFrame(static_cast<int>(state.range(0)));
    timed(state, [&previous](const Frame& f) {
        benchmark::DoNotOptimize(kv::analysis::compareFrames(f.image, previous));
    });
}

void BM_RemoveBackground(benchmark::State& state) {
    timed(state, [](const Frame& f) {
        cv::Mat flat = kv::analysis::removeBackground(f.image);
        benchmark::DoNotOptimize(flat.data);
    });
}

// Includes refreshing the grey copy that the threshold overwrites (a plain copy, well under a
// tenth of the time).
void BM_AdaptiveThreshold(benchmark::State& state) {
    const cv::Mat& grey = greyFrame(static_cast<int>(state.range(0)));
    cv::Mat work = grey.clone();
    timed(state, [&grey, &work](const Frame&) {
        grey.copyTo(work);
        kv::analysis::adaptiveThreshold(work);
        benchmark::DoNotOptimize(work.data);
    });
}

void BM_DetectFaces(benchmark::State& state) {
    kv::analysis::detectFaces(frame(0).image);  // loads this thread's models outside the timing
    timed(state, [](const Frame& f) {
        auto faces = kv::analysis::detectFaces(f.image);
        benchmark::DoNotOptimize(faces.data());
    });
}

BENCHMARK(BM_CompareFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveThreshold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
