#pragma once

// The picture of one panel and how it is viewed: zoom (1 = fits the view), pan offset, the drag
// in progress, and where the whole picture was last drawn.

#include <QPoint>
#include <QRect>
#include <QString>

#include "picture.h"
#include "view_geometry.h"

class QPainter;

namespace sideview {

enum class ZoomStep { In, Out };

class ImageView {
public:
    // Zoom has no practical bound, but past these steps stop so the arithmetic stays exact
    // and a picture zoomed out to nothing can still come back.
    static constexpr float kMaxZoom = 20000.0f;
    static constexpr float kMinZoom = 1.0f / 20000.0f;
    static constexpr int kMaxPan = 1 << 29;

    // Zoom 1, no pan, the path kept; a file that cannot be read leaves no picture.
    void loadFile(const QString& path);
    // A live frame replaces the picture; zoom and pan stay so a zoomed view follows it.
    void showFrame(const Picture& frame) { picture_ = frame; }

    void press(QPoint position);
    // True when the view moved and needs a repaint.
    bool move(QPoint position);
    void release() { dragging_ = false; }
    void zoomStep(ZoomStep step);

    // Paints the grey background and the visible part of the picture into view.
    void paint(QPainter& painter, const QRect& view);

    const Picture& picture() const { return picture_; }
    const QString& path() const { return path_; }
    float zoom() const { return zoom_; }
    QPoint panOffset() const { return pan_; }
    bool dragging() const { return dragging_; }
    const Rect64& displayedRect() const { return displayed_; }

private:
    Picture picture_;
    QString path_;
    float zoom_ = 1.0f;
    QPoint pan_;
    QPoint last_;
    bool dragging_ = false;
    Rect64 displayed_;
};

}  // namespace sideview
