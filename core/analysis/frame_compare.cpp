// Frame comparison for the preview's page-change test, run on every frame.
//
// Both frames are reduced to a coarse grid of cell means (each cell of 8 x 8 or 16 x 16 pixels
// averages two of its rows), which drowns sensor noise. The exposure of the current frame is
// matched to the previous one by the median ratio of the cells, so flicker and auto-exposure steps
// cancel while a page that covers less than half of the frame cannot bias the gain. A cell counts
// as changed when its means still differ by more than a noise floor; changed cells are scaled back
// to pixels.
//
// Cost is dominated by reading the frames, so only two rows of each cell are read.

#include "analysis/frame_compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::analysis {
namespace {

// Cells of 8 pixels (16 on frames wider than about 3000) give a grid 200..300 cells wide: fine
// enough for a page's outline, coarse enough to average noise away.
constexpr int kWideFrame = 3000;

// A change smaller than this (grey levels, after exposure matching) is noise or flicker; bright
// cells get a relative margin as well, since gamma leaves some exposure residue.
constexpr float kMinDifference = 12.0f;
constexpr float kRelativeDifference = 0.08f;

struct Grid {
    int cols = 0;
    int rows = 0;
    std::vector<float> means;  // grey level of each cell, 0..255, row by row
};

int cellSize(cv::Size size) {
    return size.width > kWideFrame ? 16 : 8;
}

// Sums of consecutive groups of 8 bytes of a row into groups[i] (which accumulates).
void addGroupSums(const std::uint8_t* row, int groupCount, std::uint32_t* groups) {
    int g = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; g + 2 <= groupCount; g += 2) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * g));
        const __m128i sums = _mm_sad_epu8(bytes, zero);
        groups[g] += static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums));
        groups[g + 1] += static_cast<std::uint32_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; g < groupCount; ++g) {
        std::uint32_t s = 0;
        for (int k = 0; k < 8; ++k) s += row[8 * g + k];
        groups[g] += s;
    }
}

// Cell means of the grey level (channels weighted equally), reading only two rows of each cell:
// the noise is averaged well enough and most of the memory traffic is saved.
Grid reduceSampled(const cv::Mat& frame, int cell) {
    Grid grid;
    grid.cols = frame.cols / cell;
    grid.rows = frame.rows / cell;
    const int channels = frame.channels();
    const int groupsPerCell = cell * channels / 8;
    const int groupCount = grid.cols * groupsPerCell;
    const float scale = 1.0f / static_cast<float>(2 * cell * channels);

    grid.means.resize(static_cast<std::size_t>(grid.cols) * grid.rows);
    std::vector<std::uint32_t> groups(static_cast<std::size_t>(groupCount));
    for (int gy = 0; gy < grid.rows; ++gy) {
        std::fill(groups.begin(), groups.end(), 0u);
        addGroupSums(frame.ptr<std::uint8_t>(gy * cell + cell / 4), groupCount, groups.data());
        addGroupSums(frame.ptr<std::uint8_t>(gy * cell + 3 * cell / 4), groupCount, groups.data());
        float* out = grid.means.data() + static_cast<std::size_t>(gy) * grid.cols;
        const std::uint32_t* group = groups.data();
        for (int gx = 0; gx < grid.cols; ++gx) {
            std::uint32_t s = 0;
            for (int k = 0; k < groupsPerCell; ++k) s += *group++;
            out[gx] = static_cast<float>(s) * scale;
        }
    }
    return grid;
}

// Frames too small for whole cells, or with a fourth channel that must not count.
Grid reduceAny(const cv::Mat& frame, int cell) {
    Grid grid;
    grid.cols = std::max(1, frame.cols / cell);
    grid.rows = std::max(1, frame.rows / cell);
    cv::Mat grey = frame;
    if (frame.channels() == 3) {
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    } else if (frame.channels() == 4) {
        cv::cvtColor(frame, grey, cv::COLOR_BGRA2GRAY);
    }
    cv::Mat small;
    cv::resize(grey, small, cv::Size(grid.cols, grid.rows), 0, 0, cv::INTER_AREA);
    grid.means.assign(small.begin<std::uint8_t>(), small.end<std::uint8_t>());
    return grid;
}

Grid reduce(const cv::Mat& frame, int cell) {
    if (frame.channels() == 4 || frame.cols < cell || frame.rows < cell) {
        return reduceAny(frame, cell);
    }
    return reduceSampled(frame, cell);
}

// previous / current exposure: the median ratio of the cells bright enough to carry one, from a
// histogram (steps of 0.2 %), since sorting the cells would cost more than reducing the frames.
float exposureGain(const Grid& current, const Grid& previous) {
    constexpr float kDarkCell = 16.0f;
    // A larger jump is a real change of light, not flicker: it is compared as it is.
    constexpr float kMinGain = 0.5f;
    constexpr float kMaxGain = 2.0f;
    constexpr float kBinsPerUnit = 500.0f;
    constexpr int kBins = static_cast<int>((kMaxGain - kMinGain) * kBinsPerUnit) + 1;

    std::array<std::uint32_t, kBins> histogram{};
    std::size_t counted = 0;
    for (std::size_t i = 0; i < current.means.size(); ++i) {
        const float now = current.means[i];
        const float before = previous.means[i];
        if (now <= kDarkCell || before <= kDarkCell) continue;
        const float ratio = std::clamp(before / now, kMinGain, kMaxGain);
        ++histogram[static_cast<std::size_t>((ratio - kMinGain) * kBinsPerUnit + 0.5f)];
        ++counted;
    }
    if (counted == 0) return 1.0f;
    std::size_t seen = 0;
    for (int bin = 0; bin < kBins; ++bin) {
        seen += histogram[static_cast<std::size_t>(bin)];
        if (2 * seen > counted) return kMinGain + static_cast<float>(bin) / kBinsPerUnit;
    }
    return 1.0f;
}

}  // namespace

unsigned compareFrames(const cv::Mat& current, const cv::Mat& previous) {
    if (current.empty() || previous.empty() || current.size() != previous.size() ||
        current.depth() != CV_8U || previous.depth() != CV_8U ||
        current.channels() != previous.channels()) {
        return 0;
    }
    const int channels = current.channels();
    if (channels != 1 && channels != 3 && channels != 4) return 0;

    const int cell = cellSize(current.size());
    const Grid now = reduce(current, cell);
    const Grid before = reduce(previous, cell);
    const float gain = exposureGain(now, before);

    std::size_t changed = 0;
    for (std::size_t i = 0; i < now.means.size(); ++i) {
        const float a = now.means[i] * gain;
        const float b = before.means[i];
        const float limit = std::max(kMinDifference, kRelativeDifference * std::max(a, b));
        if (std::abs(a - b) > limit) ++changed;
    }
    const double pixelsPerCell =
        static_cast<double>(current.total()) / static_cast<double>(now.means.size());
    return static_cast<unsigned>(std::lround(static_cast<double>(changed) * pixelsPerCell));
}

}  // namespace kv::analysis
