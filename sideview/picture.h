#pragma once

// What a panel shows: a decoded file, or a live frame kept exactly as it arrived (shared by the
// panels that show it, never converted whole; each paint reads just the pixels it needs).

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>

class QPainter;

namespace sideview {

class Picture {
public:
    Picture() = default;
    explicit Picture(const QImage& image);
    // frame: BGR, 3 bytes a pixel, rows without padding, bottom row first.
    static Picture fromFrame(std::shared_ptr<const uint8_t[]> frame, int width, int height);

    bool isNull() const { return size_.isEmpty(); }
    int width() const { return size_.width(); }
    int height() const { return size_.height(); }
    QSize size() const { return size_; }

    // An upright 32-bit copy.
    QImage toImage() const;
    // Stretches source (picture pixels) into target, nearest pixel, as a device blit would.
    void draw(QPainter& painter, const QRect& target, const QRect& source) const;

private:
    QImage image_;
    std::shared_ptr<const uint8_t[]> frame_;
    uint64_t frameSerial_ = 0;  // tells frames apart even when a buffer is reused
    QSize size_;
};

}  // namespace sideview
