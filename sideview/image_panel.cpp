#include "image_panel.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

namespace sideview {

namespace {

// The 56 x 11 dialog-unit buttons at 1.5 x 1.625 pixels per unit fill the 18-pixel row.
constexpr int kButtonWidth = 84;
constexpr int kCameraButtonLeft = 87;

QPushButton* makeButton(const QString& text, const QString& name, int left, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setGeometry(left, 0, kButtonWidth, ImagePanel::kButtonRowHeight);
    return button;
}

}  // namespace

ImagePanel::ImagePanel(const UiTexts& texts, QWidget* parent)
    : QWidget(parent),
      openButton_(makeButton(texts.openImage, QStringLiteral("openImageButton"), 0, this)),
      cameraButton_(
          makeButton(texts.openCamera, QStringLiteral("cameraButton"), kCameraButtonLeft, this)) {
    setFocusPolicy(Qt::ClickFocus);
    connect(openButton_, &QPushButton::clicked, this, &ImagePanel::chooseFile);
    connect(cameraButton_, &QPushButton::clicked, this, [this] { cameraMode_ = true; });
}

QRect ImagePanel::viewRect() const {
    return rect().adjusted(0, kButtonRowHeight, 0, 0);
}

void ImagePanel::loadFile(const QString& path) {
    view_.loadFile(path);
    repaint();
}

void ImagePanel::chooseFile() {
    // Leaving camera mode does not wait for the choice: a cancelled dialog leaves it too.
    cameraMode_ = false;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("openImageDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(text::kImageFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    loadFile(dialog.selectedFiles().constFirst());
}

void ImagePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    view_.paint(painter, viewRect());
}

void ImagePanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    view_.press(event->position().toPoint());
    emit pressed(event->position().toPoint());
}

void ImagePanel::mouseMoveEvent(QMouseEvent* event) {
    if (view_.move(event->position().toPoint())) update();
    emit moved(event->position().toPoint());
}

void ImagePanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    view_.release();
    emit released();
}

void ImagePanel::wheelEvent(QWheelEvent* event) {
    // Horizontal scrolling and the empty phase events of touchpads are not zoom steps.
    const int delta = event->angleDelta().y();
    if (delta == 0) return event->ignore();
    emit wheelTurned(delta);
}

void ImagePanel::keyPressEvent(QKeyEvent* event) {
    // Enter in a panel does nothing; it must not reach the dialog and close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
    QWidget::keyPressEvent(event);
}

}  // namespace sideview
