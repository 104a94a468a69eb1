#include "analysis/disk_dilation.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace kv::analysis {
namespace {

// Each pixel of `to` at least `from`'s pixel dx columns to its right (left when negative). By
// hand: cv::max on column ranges goes row by row at a cost of its own for each.
void takeShiftedColumns(cv::Mat& to, const cv::Mat& from, int dx) {
    const int first = std::max(0, -dx), end = to.cols - std::max(0, dx);
    for (int y = 0; y < to.rows; ++y) {
        auto* t = to.ptr<std::uint8_t>(y);
        const auto* f = from.ptr<std::uint8_t>(y);
        for (int x = first; x < end; ++x) t[x] = std::max(t[x], f[x + dx]);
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
    // widen from its top and bottom towards its middle.
    cv::Mat along = mask.clone();
    int reach = 0;
    for (int dy = centre; dy >= 0; --dy) {
        const int halfWidth = cv::countNonZero(disk.row(centre + dy)) / 2;
        while (reach < halfWidth) {
            ++reach;
            takeShiftedColumns(along, mask, reach);
            takeShiftedColumns(along, mask, -reach);
        }
        takeShiftedRows(out, along, dy);
        if (dy != 0) takeShiftedRows(out, along, -dy);
    }
    return out;
}

}  // namespace kv::analysis
