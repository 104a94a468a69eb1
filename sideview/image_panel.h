#pragma once

// One of the four picture panels: the open-image and camera buttons along the top edge and the
// view below them. Mouse input moves this panel's own view and is reported to the dialog, which
// repeats it on the other panels when they are linked.

#include <QWidget>

#include "image_view.h"
#include "ui_texts.h"

class QPushButton;

namespace sideview {

class ImagePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonRowHeight = 18;

    ImagePanel(const UiTexts& texts, QWidget* parent);

    ImageView& view() { return view_; }
    const ImageView& view() const { return view_; }
    bool cameraMode() const { return cameraMode_; }
    QRect viewRect() const;
    QPushButton* openButton() const { return openButton_; }
    QPushButton* cameraButton() const { return cameraButton_; }

    void loadFile(const QString& path);

signals:
    void pressed(QPoint position);
    void moved(QPoint position);
    void released();
    void wheelTurned(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseFile();

    ImageView view_;
    bool cameraMode_ = false;
    QPushButton* openButton_;
    QPushButton* cameraButton_;
};

}  // namespace sideview
