// Local binarisation for captured pages.
//
//   grey --area reduce--> small --closing--> paper level (illumination)
//   small / paper --box means--> Sauvola threshold per cell --x paper--> threshold surface
//   threshold surface --linear upscale--> compare with every pixel --> 0 / 255
//
// All statistics are taken on a copy reduced a few times, where they are smooth anyway; only
// the final comparison runs at full resolution, on the original pixels, so a stroke one pixel
// wide is judged by its own value and survives. Dividing by the paper level first keeps a
// shadow's edge from turning into a black band, and a minimum contrast keeps flat areas white
// whatever their brightness.

#include "analysis/adaptive_threshold.h"

#include "analysis/cell_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace kv::analysis {
namespace {

// Statistics are taken on cells of about 1/270 of the shorter side (4 px at 1080 rows), which
// keeps a line of text several cells high.
constexpr int kCellsOnShortSide = 270;
// Sauvola's window, in nominal cells: a few characters wide.
constexpr int kWindowCells = 7;
// The paper level ignores dark things narrower than this, in nominal cells: characters, bold
// headings, rules and filled table headers, while shadows and gradients, being wider, are followed.
constexpr int kPaperCells = 15;

// Sauvola: T = m * (1 + k (s / R - 1)), on pictures whose paper is 1.
constexpr float kSauvolaK = 0.2f;
constexpr float kSauvolaR = 0.5f;
// A pixel is ink only when it is clearly darker than its surroundings' mean: by at least this
// many grey levels and this many times the sensor noise, so noise on a flat or dark area never
// turns black.
constexpr float kMinContrast = 12.0f;
constexpr float kNoiseMargin = 5.0f;

// Compares every pixel with the threshold surface upscaled bilinearly from cells of `cell`
// pixels, in place: at or above it is paper, so a flat black picture (threshold 0) stays white.
// The surface is widened once and interpolated row by row, never held at full size.
void applySurface(const cv::Mat& threshold, int cell, cv::Mat& grey) {
    const cv::Mat wide = cells::widen(threshold, cell, grey.cols);
    cv::Mat line;
    for (int y = 0; y < grey.rows; ++y) {
        const cells::RowBlend blend = cells::rowBlend(y, cell, threshold.rows);
        cv::addWeighted(wide.row(blend.first), 1.0 - blend.weight, wide.row(blend.second),
                        blend.weight, 0.0, line);
        const cv::Mat row = grey.row(y);
        cv::compare(row, line, row, cv::CMP_GE);
    }
}

// Sensor noise (standard deviation, grey levels) from the median difference of neighbouring
// pixels on a sample of rows; text and edges are too rare to move the median.
float noiseSigma(const cv::Mat& grey) {
    constexpr int kSampleRows = 64;
    std::array<std::uint32_t, 256> histogram{};
    std::size_t count = 0;
    const int step = std::max(1, grey.rows / kSampleRows);
    for (int y = 0; y < grey.rows; y += step) {
        const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
        for (int x = 1; x < grey.cols; ++x) {
            ++histogram[static_cast<std::size_t>(std::abs(row[x] - row[x - 1]))];
        }
        count += static_cast<std::size_t>(grey.cols - 1);
    }
    if (count == 0) return 0.0f;
    std::size_t seen = 0;
    int median = 0;
    while (median < 255 && 2 * (seen + histogram[static_cast<std::size_t>(median)]) <= count) {
        seen += histogram[static_cast<std::size_t>(median)];
        ++median;
    }
    // The difference of two noisy pixels has sigma * sqrt(2); its absolute median is 0.674 of
    // that. Differences are whole numbers, so the median is taken as the bin's middle.
    return (static_cast<float>(median) + 0.5f) / (0.674f * std::sqrt(2.0f));
}

}  // namespace

void adaptiveThreshold(cv::Mat& grey) {
    if (grey.empty() || grey.type() != CV_8UC1) return;

    const cells::Grid grid = cells::grid(grey.size(), kCellsOnShortSide);
    const int cell = grid.cell;
    const cv::Mat small = cells::reduce(grey, cell);
    const cv::Size reduced = small.size();

    cv::Mat paper;
    const cv::Mat paperKernel = cv::getStructuringElement(
        cv::MORPH_RECT, cv::Size(grid.span(kPaperCells), grid.span(kPaperCells)));
    cv::morphologyEx(small, paper, cv::MORPH_CLOSE, paperKernel, cv::Point(-1, -1), 1,
                     cv::BORDER_REPLICATE);
    cv::blur(paper, paper, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);

    cv::Mat paperF;
    paper.convertTo(paperF, CV_32F);
    cv::max(paperF, 1.0f, paperF);
    cv::Mat flat;
    small.convertTo(flat, CV_32F);
    cv::divide(flat, paperF, flat);

    const cv::Size window(grid.span(kWindowCells), grid.span(kWindowCells));
    cv::Mat mean, meanSquare, surroundings;
    cv::boxFilter(flat, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::sqrBoxFilter(flat, meanSquare, CV_32F, window, cv::Point(-1, -1), true,
                     cv::BORDER_REPLICATE);
    cv::boxFilter(small, surroundings, CV_32F, window, cv::Point(-1, -1), true,
                  cv::BORDER_REPLICATE);
    const float minContrast = std::max(kMinContrast, kNoiseMargin * noiseSigma(grey));

    cv::Mat threshold(reduced, CV_8UC1);
    for (int y = 0; y < reduced.height; ++y) {
        const float* m = mean.ptr<float>(y);
        const float* m2 = meanSquare.ptr<float>(y);
        const float* level = paperF.ptr<float>(y);
        const float* around = surroundings.ptr<float>(y);
        std::uint8_t* out = threshold.ptr<std::uint8_t>(y);
        for (int x = 0; x < reduced.width; ++x) {
            const float deviation = std::sqrt(std::max(0.0f, m2[x] - m[x] * m[x]));
            const float t = m[x] * (1.0f + kSauvolaK * (deviation / kSauvolaR - 1.0f));
            // Where the surroundings are about as bright as the paper (a flat area, whatever
            // its level) a pixel must stand out from them; inside text or a dark bar, from the
            // paper.
            const float reference = std::max(around[x], level[x] - 2.0f * minContrast);
            const float absolute = std::min(t * level[x], reference - minContrast);
            out[x] = cv::saturate_cast<std::uint8_t>(std::ceil(absolute));
        }
    }

    applySurface(threshold, cell, grey);
}

}  // namespace kv::analysis
