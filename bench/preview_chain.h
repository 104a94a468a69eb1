// What the preview-chain benchmarks share: frames as a camera delivers them, a real X window,
// and the floor each chain is measured against in the same run.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "capture/media_subtype.h"
#include "kvcore.h"

namespace kv::bench {

inline constexpr Size kWindowSize{1280, 720};

// picture (BGR, of format's size) encoded in format's subtype, as the camera's buffer.
std::vector<std::uint8_t> encodeFrame(const cv::Mat& picture, const Capability& format);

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

}  // namespace kv::bench
