/*
 * Prepares encoded camera buffers and target windows, then times frame steps against floor passes.
 * Bytes from encodeFrame stay in cameraFrame's cache, and FrameStep and Floor refer to them
 * without copying, so the buffers must outlive both. measureChain alternates the two and turns
 * their summed times into counters.
 */
#include "preview_chain.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <opencv2/imgproc.hpp>
#include <tuple>

#include "capture/virtual_pictures.h"
#include "platform/gst_init.h"

// Xlib last: it defines CursorShape, None and Status as macros.
#include <X11/Xlib.h>
#undef CursorShape

namespace kv::bench {
namespace {

// The CPU clock counts every thread of the process, so CPU time can exceed wall time when work
// runs in parallel. Only differences between two readings mean anything.
Times now() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto wall = std::chrono::steady_clock::now().time_since_epoch();
    return {static_cast<double>(cpu.tv_sec) + 1e-9 * static_cast<double>(cpu.tv_nsec),
            std::chrono::duration<double>(wall).count()};
}

}  // namespace

Stopwatch::Stopwatch() : start_(now()) {}

Times Stopwatch::elapsed() const {
    const Times t = now();
    return {t.cpu - start_.cpu, t.wall - start_.wall};
}

std::vector<std::uint8_t> encodeFrame(const cv::Mat& picture, const Capability& format) {
    ensureGstreamer();
    const BufferPtr buffer = encodePicture(picture, format);
    GstMapInfo map;
    gst_buffer_map(buffer.get(), &map, GST_MAP_READ);
    // The bytes are copied while the buffer is mapped, because map.data may not be used after the
    // unmap.
    std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
    gst_buffer_unmap(buffer.get(), &map);
    return bytes;
}

const std::vector<std::uint8_t>& cameraFrame(const Capability& format,
                                             const std::function<cv::Mat(Size)>& scene) {
    // The scene is not part of the key: a second scene of the same size and subtype would get the
    // first one's bytes. Map nodes stay put when others are inserted, so returned references
    // remain valid.
    static std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> cache;
    auto& bytes = cache[{format.size.width, format.size.height, static_cast<int>(format.subtype)}];
    if (bytes.empty()) bytes = encodeFrame(scene(format.size), format);
    return bytes;
}

XWindow::XWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    display_ = display;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              kWindowSize.width, kWindowSize.height, 0, 0, 0);
    XMapWindow(display, window);
    // Waits until the server has handled the create and map requests, so the id already exists
    // when another connection uses it.
    XSync(display, False);
    window_ = window;
}

XWindow::~XWindow() {
    if (display_ == nullptr) return;
    auto* display = static_cast<Display*>(display_);
    XDestroyWindow(display, static_cast<Window>(window_));
    XCloseDisplay(display);
}

ChainWindow::ChainWindow(Target target) : target_(target) {
    if (target == Target::X11) {
        xWindow_ = std::make_unique<XWindow>();
        window_ = xWindow_->id();
    } else {
        window_ = KvCreateOffscreenWindow(kWindowSize.width, kWindowSize.height);
    }
}

ChainWindow::~ChainWindow() {
    // An X window is left to xWindow_, which destroys it along with its connection.
    if (target_ == Target::Offscreen) KvDestroyOffscreenWindow(window_);
}

const char* ChainWindow::arrow() const {
    return target_ == Target::X11 ? " -> X window" : " -> offscreen window";
}

FrameStep::FrameStep(CSampleGrabberCB& view, const Capability& format,
                     const std::vector<std::uint8_t>& raw)
    : view_(view),
      size_(format.size),
      raw_(raw),
      converter_(format),
      layout_(defaultLayout(format)) {}

bool FrameStep::run() {
    // A frame that fails to convert is dropped here and never reaches the view.
    auto frame = view_.frames().acquire(size_);
    if (!converter_.convert(raw_.data(), raw_.size(), layout_, *frame)) return false;
    view_.onSample(std::move(frame));
    return true;
}

// The Mat wraps the YUY2 bytes in place, two per pixel without row padding: 1920x1080 needs
// 4147200 bytes. The const_cast only satisfies the constructor, as run() just reads source_.
// Allocating the other pictures here keeps that cost out of run().
Floor::Floor(const std::vector<std::uint8_t>& yuy2, Size frame)
    : source_(frame.height, frame.width, CV_8UC2, const_cast<std::uint8_t*>(yuy2.data())),
      bgr_(frame.height, frame.width, CV_8UC3),
      copy_(frame.height, frame.width, CV_8UC3),
      window_(kWindowSize.height, kWindowSize.width, CV_8UC3) {}

Times Floor::run() {
    const Stopwatch watch;
    cv::cvtColor(source_, bgr_, cv::COLOR_YUV2BGR_YUY2);
    std::memcpy(copy_.data, bgr_.data, bgr_.total() * 3);
    cv::resize(copy_, window_, window_.size(), 0, 0, cv::INTER_LINEAR);
    return watch.elapsed();
}

void measureChain(benchmark::State& state, FrameStep& step, Floor& floor, int warmUp) {
    for (int i = 0; i < warmUp; ++i) step.run();
    // Process CPU time is what the chain costs us, whatever else runs on the machine; wall
    // time is what a viewer waits. Both, for the chain and for the floor, alternating.
    Times chain;
    Times floorTimes;
    for (auto _ : state) {
        const Stopwatch watch;
        if (!step.run()) {
            state.SkipWithError(step.problem().c_str());
            return;
        }
        const Times one = watch.elapsed();
        // Only the step's CPU time is reported as iteration time; the floor pass below stays out
        // of it.
        state.SetIterationTime(one.cpu);
        chain += one;
        floorTimes += floor.run();
    }
    const double n = static_cast<double>(state.iterations());
    // With 10 iterations and 0.12 s of chain CPU time this gives 12 ms; a floor total of 0.04 s
    // gives 4 ms and a ratio of 3.
    state.counters["chain_ms"] = 1e3 * chain.cpu / n;
    state.counters["floor_ms"] = 1e3 * floorTimes.cpu / n;
    state.counters["ratio"] = floorTimes.cpu > 0 ? chain.cpu / floorTimes.cpu : 0;
    state.counters["chain_wall_ms"] = 1e3 * chain.wall / n;
    state.counters["floor_wall_ms"] = 1e3 * floorTimes.wall / n;
}

}  // namespace kv::bench
