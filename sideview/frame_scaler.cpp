/*
 * Scales by looking up one source pixel for each target pixel. Column offsets are worked out once
 * per call, rows as the loop goes down, and a repeated row is copied from the line above.
 */
#include "frame_scaler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sideview {

namespace {

// The source pixel whose span covers the centre of target pixel i of count.
int nearest(int i, int count, int sourceStart, int sourceLength) {
    // Doubling keeps the half-pixel centre in whole numbers: 2 targets over 4 source pixels pick 1
    // and 3. As 2i + 1 is below 2 * count, the result stays inside the span.
    return sourceStart + int((2 * int64_t(i) + 1) * sourceLength / (2 * int64_t(count)));
}

}  // namespace

void scaleFrame(const uint8_t* frame, int width, int height, const QRect& source, QImage& out) {
    const QRect clipped = source.intersected(QRect(0, 0, width, height));
    const int targetWidth = out.width();
    const int targetHeight = out.height();
    // Leaves out untouched.
    if (clipped.isEmpty() || targetWidth <= 0 || targetHeight <= 0) return;
    const size_t rowBytes = size_t(width) * 3;

    // Kept between calls on a thread to reuse its memory.
    static thread_local std::vector<size_t> columns;
    columns.resize(size_t(targetWidth));
    for (int x = 0; x < targetWidth; ++x) {
        columns[size_t(x)] = size_t(nearest(x, targetWidth, clipped.x(), clipped.width())) * 3;
    }
    int previousRow = -1;
    const uint32_t* previous = nullptr;
    for (int y = 0; y < targetHeight; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        const int row = nearest(y, targetHeight, clipped.y(), clipped.height());
        if (row == previousRow) {  // zoomed in: the same picture row again
            std::memcpy(line, previous, size_t(targetWidth) * 4);
            continue;
        }
        // Rows are stored bottom first, so picture row 0 is the last one in memory.
        const uint8_t* in = frame + size_t(height - 1 - row) * rowBytes;
        for (int x = 0; x < targetWidth; ++x) {
            const uint8_t* pixel = in + columns[size_t(x)];
            line[x] = 0xff000000u | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
        }
        previousRow = row;
        previous = line;
    }
}

}  // namespace sideview
