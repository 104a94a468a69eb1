// What the preview-chain benchmarks share: frames as a camera delivers them, the windows the
// chain draws into, the frame step itself, and the floor each chain is measured against in the
// same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "capture/frame_converter.h"
#include "capture/media_subtype.h"
#include "capture/sample_grabber.h"
#include "kvcore.h"

namespace kv::bench {

inline constexpr Size kWindowSize{1280, 720};

// picture (BGR, of format's size) encoded in format's subtype, as the camera's buffer.
std::vector<std::uint8_t> encodeFrame(const cv::Mat& picture, const Capability& format);

// The camera's buffer of scene(format.size) in format, encoded once per size and subtype (one
// scene per program).
const std::vector<std::uint8_t>& cameraFrame(const Capability& format,
                                             const std::function<cv::Mat(Size)>& scene);

// A mapped top-level X window of kWindowSize on its own connection; id() is 0 without a display.
class XWindow {
public:
    XWindow();
    ~XWindow();
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;
    KvWindow id() const { return window_; }

private:
    void* display_ = nullptr;
    KvWindow window_ = 0;
};

enum class Target { Offscreen, X11 };

// A window of kWindowSize of either kind; id() is 0 for X11 without a display.
class ChainWindow {
public:
    explicit ChainWindow(Target target);
    ~ChainWindow();
    ChainWindow(const ChainWindow&) = delete;
    ChainWindow& operator=(const ChainWindow&) = delete;
    KvWindow id() const { return window_; }
    // " -> X window" or " -> offscreen window", for labels.
    const char* arrow() const;

private:
    const Target target_;
    std::unique_ptr<XWindow> xWindow_;
    KvWindow window_ = 0;
};

// One camera frame through the preview as the frame thread runs it: converted into a buffer
// of the view's frame store, then handed to the view (host copy, publish, render, put).
class FrameStep {
public:
    FrameStep(CSampleGrabberCB& view, const Capability& format,
              const std::vector<std::uint8_t>& raw);
    // False, with the reason in problem(), when the frame does not convert.
    bool run();
    const std::string& problem() const { return converter_.lastProblem(); }

private:
    CSampleGrabberCB& view_;
    const Size size_;
    const std::vector<std::uint8_t>& raw_;
    FrameConverter converter_;
    const RawLayout layout_;
};

struct Times {
    double cpu = 0;   // seconds of the whole process (OpenCV's worker threads included)
    double wall = 0;  // seconds a viewer waits
    Times& operator+=(const Times& other) {
        cpu += other.cpu;
        wall += other.wall;
        return *this;
    }
};

// Process CPU time is what a chain costs us whatever else runs on the machine; wall time is
// what a viewer waits.
class Stopwatch {
public:
    Stopwatch();
    Times elapsed() const;

private:
    Times start_;
};

// The floor: one YUY2 -> BGR cv::cvtColor of the frame, one memcpy of the BGR frame, one
// linear cv::resize of it to the window size.
class Floor {
public:
    Floor(const std::vector<std::uint8_t>& yuy2, Size frame);
    // What one pass takes.
    Times run();

private:
    cv::Mat source_;
    cv::Mat bgr_;
    cv::Mat copy_;
    cv::Mat window_;
};

// The benchmark loop: after warmUp untimed steps (buffers allocated, zoom text gone), each
// iteration runs one step and one floor pass, and the counters give both in ms (process CPU
// and wall) and the CPU ratio of the chain to the floor.
void measureChain(benchmark::State& state, FrameStep& step, Floor& floor, int warmUp);

}  // namespace kv::bench
