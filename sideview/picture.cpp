#include "picture.h"

#include <QPainter>

#include "frame_scaler.h"

namespace sideview {

Picture::Picture(const QImage& image) {
    if (image.isNull()) return;
    // The one format the painter scales without converting first.
    image_ = image.format() == QImage::Format_RGB32 ? image
                                                    : image.convertToFormat(QImage::Format_RGB32);
    size_ = image_.size();
}

namespace {

// The last scaling of a frame. Panels showing the same frame at the same zoom and pan (linked
// panels) need the very same pixels, so only the first of them scales; the rest blit.
struct ScaledFrame {
    uint64_t serial = 0;
    QRect source;
    QImage image;
};

ScaledFrame& lastScaled() {
    static ScaledFrame scaled;
    return scaled;
}

}  // namespace

Picture Picture::fromFrame(std::shared_ptr<const uint8_t[]> frame, int width, int height) {
    static uint64_t serial = 0;
    Picture picture;
    if (!frame || width <= 0 || height <= 0) return picture;
    picture.frame_ = std::move(frame);
    picture.frameSerial_ = ++serial;
    picture.size_ = QSize(width, height);
    return picture;
}

QImage Picture::toImage() const {
    if (!frame_) return image_;
    QImage image(size_, QImage::Format_RGB32);
    scaleFrame(frame_.get(), width(), height(), QRect(QPoint(), size_), image);
    return image;
}

void Picture::draw(QPainter& painter, const QRect& target, const QRect& source) const {
    if (isNull() || target.isEmpty() || source.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!frame_) return painter.drawImage(target, image_, source);
    // Scale into a picture of the target's size, then one unscaled blit.
    ScaledFrame& scaled = lastScaled();
    if (scaled.serial != frameSerial_ || scaled.source != source ||
        scaled.image.size() != target.size()) {
        if (scaled.image.size() != target.size()) {
            scaled.image = QImage(target.size(), QImage::Format_RGB32);
        }
        scaleFrame(frame_.get(), width(), height(), source, scaled.image);
        scaled.serial = frameSerial_;
        scaled.source = source;
    }
    painter.drawImage(target.topLeft(), scaled.image);
}

}  // namespace sideview
