/*
 * Turns drag and zoom input into a pan offset and a zoom factor, and paints the picture through
 * the plan that planDraw makes from them and the view's size. press must come before move, which
 * adds the distance from the previous position and does nothing outside a drag. Painting also
 * records where the whole picture lies, so displayedRect is as old as the last paint.
 */
#include "image_view.h"

#include <QImageReader>
#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace sideview {

namespace {

const QColor kBackground(200, 200, 200);

int clampPan(int64_t value) {
    return int(std::clamp<int64_t>(value, -ImageView::kMaxPan, ImageView::kMaxPan));
}

}  // namespace

void ImageView::loadFile(const QString& path) {
    zoom_ = 1.0f;
    pan_ = {};
    path_ = path;
    QImageReader reader(path);
    // Go by the file's content, so a picture with a misleading extension still loads.
    reader.setDecideFormatFromContent(true);
    picture_ = Picture(reader.read());
}

void ImageView::press(QPoint position) {
    last_ = position;
    dragging_ = true;
}

bool ImageView::move(QPoint position) {
    if (!dragging_) return false;
    // Summed in 64 bits so that extreme positions cannot overflow before the clamp.
    pan_ = {clampPan(int64_t{pan_.x()} + position.x() - last_.x()),
            clampPan(int64_t{pan_.y()} + position.y() - last_.y())};
    last_ = position;
    return true;
}

void ImageView::zoomStep(ZoomStep step) {
    // Offsets scale with the zoom so the picture point at the view's centre stays put.
    const float factor = step == ZoomStep::In ? 1.5f : 0.6666667f;
    const float zoom = zoom_ * factor;
    if (zoom > kMaxZoom || zoom < kMinZoom) return;
    zoom_ = zoom;
    pan_ = {clampPan(int64_t(float(pan_.x()) * factor)),
            clampPan(int64_t(float(pan_.y()) * factor))};
}

void ImageView::paint(QPainter& painter, const QRect& view) {
    const DrawPlan plan = planDraw(view.width(), view.height(), picture_.width(), picture_.height(),
                                   zoom_, pan_.x(), pan_.y());
    displayed_ = plan.displayed;
    if (!plan.visible) return painter.fillRect(view, kBackground);
    const QRect target(int(view.left() + plan.target.left), int(view.top() + plan.target.top),
                       int(plan.target.width()), int(plan.target.height()));
    // Grey only where the picture does not cover: a live frame is drawn many times a second.
    for (const QRect& band : QRegion(view).subtracted(target)) {
        painter.fillRect(band, kBackground);
    }
    const QRect source(int(plan.source.left), int(plan.source.top), int(plan.source.width()),
                       int(plan.source.height()));
    picture_.draw(painter, target, source);
}

}  // namespace sideview
