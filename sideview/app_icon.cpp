/*
 * Paints the icon in code at four sizes, with all measures derived from the size so that the
 * proportions stay the same.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace sideview {

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal gap = size / 16.0;
    // Three gaps surround two panes: at size 32 the gap is 2 and a pane 13 wide, so the panes
    // start at 2 and 17.
    const qreal paneWidth = (size - 3 * gap) / 2;
    const QColor frames[] = {QColor(40, 90, 160), QColor(200, 110, 30)};
    for (int i = 0; i < 2; ++i) {
        QRectF pane(gap + i * (paneWidth + gap), size * 0.2, paneWidth, size * 0.6);
        painter.setPen(QPen(frames[i], size / 16.0));
        painter.setBrush(QColor(200, 200, 200));
        painter.drawRect(pane);
        painter.setPen(Qt::NoPen);
        painter.setBrush(frames[i].lighter(150));
        painter.drawEllipse(pane.center(), paneWidth / 4, paneWidth / 4);
    }
    return pixmap;
}

}  // namespace

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace sideview
