#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

namespace sideview {

// Stretches the part source (picture pixels, top row 0) of a raw frame (BGR, 3 bytes a pixel,
// rows without padding, bottom row first) over every pixel of out, a 32-bit picture, picking
// the nearest pixel. Reads only the pixels it shows, so a live frame is never converted whole.
void scaleFrame(const uint8_t* frame, int width, int height, const QRect& source, QImage& out);

}  // namespace sideview
