#pragma once

// Shared by the filters (background removal, adaptive threshold, faces): statistics are taken on a
// copy reduced to square cells, and a per-cell result is brought back to full size by bilinear
// interpolation, row by row.

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace kv::analysis::cells {

// Cells of about 1/cellsOnShortSide of the shorter side (the nominal cell), rounded down to an
// even number of pixels when above 1, so that the reduction can start with OpenCV's fast 2 x 2
// step. Windows are given in nominal cells and converted with span(), so the rounding does not
// shrink them.
struct Grid {
    int cell = 1;
    double nominal = 1.0;  // pixels

    // An odd number of cells covering about `nominalCells` nominal cells, at least 3.
    int span(int nominalCells) const {
        const int cells = static_cast<int>(nominalCells * nominal / cell + 0.5);
        return std::max(3, cells | 1);
    }
};

inline Grid grid(cv::Size size, int cellsOnShortSide) {
    const double nominal =
        static_cast<double>(std::min(size.width, size.height)) / cellsOnShortSide;
    const int cell = static_cast<int>(nominal);
    return {cell >= 2 ? cell & ~1 : 1, nominal};
}

// Mean of every whole cell (the few pixels left at the right and bottom edges are not read).
// Integer factors keep OpenCV's area reduction on its fast path.
inline cv::Mat reduce(const cv::Mat& picture, int cell) {
    const cv::Size cells(picture.cols / cell, picture.rows / cell);
    const cv::Mat whole = picture(cv::Rect(0, 0, cells.width * cell, cells.height * cell));
    cv::Mat small;
    if (cell >= 4) {
        cv::Mat half;
        cv::resize(whole, half, cv::Size(whole.cols / 2, whole.rows / 2), 0, 0, cv::INTER_AREA);
        cv::resize(half, small, cells, 0, 0, cv::INTER_AREA);
    } else {
        cv::resize(whole, small, cells, 0, 0, cv::INTER_AREA);
    }
    return small;
}

// Where full-size row y falls between two cell rows, as cv::resize's bilinear mapping does:
// rows `first` and `second` with the weight of the second.
struct RowBlend {
    int first;
    int second;
    double weight;
};

inline RowBlend rowBlend(int y, int cell, int cellRows) {
    const double source = std::max(0.0, (y + 0.5) / cell - 0.5);
    const int last = cellRows - 1;
    const int first = std::min(static_cast<int>(source), last);
    return {first, std::min(first + 1, last), std::min(1.0, source - first)};
}

// Per-cell values widened to full width (bilinear), the columns past the last whole cell
// repeating it.
inline cv::Mat widen(const cv::Mat& perCell, int cell, int width) {
    cv::Mat wide;
    cv::resize(perCell, wide, cv::Size(perCell.cols * cell, perCell.rows), 0, 0, cv::INTER_LINEAR);
    if (wide.cols < width) {
        cv::copyMakeBorder(wide, wide, 0, 0, 0, width - wide.cols, cv::BORDER_REPLICATE);
    }
    return wide;
}

}  // namespace kv::analysis::cells
