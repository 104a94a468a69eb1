// Buffers kept from scene to scene on each thread. A fresh multi-megabyte buffer costs page
// faults on every first touch, which here cost more than drawing into it; benchmarks render
// thousands of scenes, so the big temporaries are reused instead.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace kv::scenegen {

struct Workspace {
    cv::Mat page, flat;          // a document drawn flat: BGR, then BGRA
    cv::Mat warped;              // the document warped into the frame
    cv::Mat gain;                // the light, at full size
    cv::Mat noiseUp, noiseDown;  // sensor noise, scaled and tiled
    std::vector<std::uint8_t> jpeg;
};

// This thread's buffers.
Workspace& workspace();

}  // namespace kv::scenegen
