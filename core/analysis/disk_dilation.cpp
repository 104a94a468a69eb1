#include "analysis/disk_dilation.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace kv::analysis {
namespace {

constexpr int kBlock = 16;

// Each of a block of pixels at least the one `step` columns on (back when negative), all read
// before any is changed, so that the block may overlap the pixels it reads.
void takeBlock(std::uint8_t* to, int step) {
    std::uint8_t from[kBlock];
    std::copy_n(to + step, kBlock, from);
    for (int i = 0; i < kBlock; ++i) to[i] = std::max(to[i], from[i]);
}

// Each pixel at least the pixel `step` columns to its right, or the row's last pixel when that
// lies beyond the row. Going left to right, each pixel reads one not yet changed.
void takeFromRight(cv::Mat& mat, int step) {
    const int cols = mat.cols, end = std::max(0, cols - step);
    for (int y = 0; y < mat.rows; ++y) {
        auto* row = mat.ptr<std::uint8_t>(y);
        int x = 0;
        for (; x + kBlock <= end; x += kBlock) takeBlock(row + x, step);
        for (; x < end; ++x) row[x] = std::max(row[x], row[x + step]);
        for (; x < cols - 1; ++x) row[x] = std::max(row[x], row[cols - 1]);
    }
}

// Each pixel at least the pixel `step` columns to its left, or the row's first pixel when that
// lies before the row. Going right to left, each pixel reads one not yet changed.
void takeFromLeft(cv::Mat& mat, int step) {
    const int cols = mat.cols, begin = std::min(step, cols);
    for (int y = 0; y < mat.rows; ++y) {
        auto* row = mat.ptr<std::uint8_t>(y);
        int x = cols;
        for (; x - kBlock >= begin; x -= kBlock) takeBlock(row + x - kBlock, -step);
        for (--x; x >= begin; --x) row[x] = std::max(row[x], row[x - step]);
        for (; x > 0; --x) row[x] = std::max(row[x], row[0]);
    }
}

// Each pixel of `to` at least `from`'s pixel dy rows below it (above when negative).
void takeShiftedRows(cv::Mat& to, const cv::Mat& from, int dy) {
    const int rows = to.rows - std::abs(dy);
    if (rows <= 0) return;
    cv::Mat target = to.rowRange(std::max(0, -dy), std::max(0, -dy) + rows);
    cv::max(target, from.rowRange(std::max(0, dy), std::max(0, dy) + rows), target);
}

}  // namespace

cv::Mat dilateByDisk(const cv::Mat& mask, int size) {
    const cv::Mat disk = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
    const int centre = size / 2;
    cv::Mat out = cv::Mat::zeros(mask.size(), mask.type());
    // The mask dilated along a row by `reach` columns either way, widened as the disk's rows
    // widen from its top and bottom towards its middle, each widening built on the last.
    cv::Mat along = mask.clone();
    int reach = 0;
    for (int dy = centre; dy >= 0; --dy) {
        const int halfWidth = cv::countNonZero(disk.row(centre + dy)) / 2;
        while (reach < halfWidth) {
            // Taken again `step` further either way, the run of 2 * reach + 1 columns stays whole
            // while the copies touch or overlap it; at the row's ends its last pixels reach as
            // far as a copy beyond them would.
            const int step = std::min(halfWidth - reach, 2 * reach + 1);
            takeFromRight(along, step);
            takeFromLeft(along, step);
            reach += step;
        }
        takeShiftedRows(out, along, dy);
        if (dy != 0) takeShiftedRows(out, along, -dy);
    }
    return out;
}

}  // namespace kv::analysis
