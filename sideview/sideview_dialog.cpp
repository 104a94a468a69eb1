/*
 * Shows two or four picture panels side by side and turns user input and sender messages into
 * changes to them. The buttons and incoming file lists set layout_, which relayout() applies,
 * while linked_ decides whether linkedPanels() spreads presses, moves and zoom steps to the other
 * panels. For messages, wantsPayload() judges a header against frameSize_ and handleMessage() acts
 * on the content, so a frame size has to be handled before the frames it describes. Frames are
 * painted before showFrame() returns.
 */
#include "sideview_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QWheelEvent>

#include "about_dialog.h"
#include "app_icon.h"
#include "image_panel.h"
#include "panel_layout.h"

namespace sideview {

namespace {

// Control places in pixels, from dialog units at 1.5 x 1.625 pixels per unit.
const QRect kTwoButton(0, 0, 90, 29);
// In dialog units this is 60 by 18 at x = 72: 72 x 1.5 = 108, 60 x 1.5 = 90, and 18 x 1.625 =
// 29.25, kept as 29.
const QRect kFourButton(108, 0, 90, 29);
const QRect kLinkedBox(333, 3, 164, 20);

}  // namespace

SideviewDialog::SideviewDialog(int language, QWidget* parent) : QDialog(parent) {
    const UiTexts texts = uiTexts(language);
    setObjectName(QStringLiteral("sideviewDialog"));
    setWindowTitle(texts.caption);
    setWindowIcon(appIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    twoButton_ = new QPushButton(texts.twoImages, this);
    twoButton_->setObjectName(QStringLiteral("twoImagesButton"));
    twoButton_->setGeometry(kTwoButton);
    fourButton_ = new QPushButton(texts.fourImages, this);
    fourButton_->setObjectName(QStringLiteral("fourImagesButton"));
    fourButton_->setGeometry(kFourButton);
    // Push buttons inside a QDialog are auto-default unless told otherwise, which would make
    // either of these a candidate for the dialog's default button.
    for (QPushButton* button : {twoButton_, fourButton_}) button->setAutoDefault(false);
    linkedBox_ = new QCheckBox(texts.linked, this);
    linkedBox_->setObjectName(QStringLiteral("linkedCheckBox"));
    linkedBox_->setGeometry(kLinkedBox);
    // Set before toggled is connected, so the slot does not see this change; it has to agree with
    // the initial value of linked_ in the header.
    linkedBox_->setChecked(true);

    connect(twoButton_, &QPushButton::clicked, this, [this] { setImageLayout(2); });
    connect(fourButton_, &QPushButton::clicked, this, [this] { setImageLayout(4); });
    connect(linkedBox_, &QCheckBox::toggled, this, [this](bool on) { linked_ = on; });

    // X11 has no per-application system menu; the about entry lives in the context menu.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    auto* about = new QAction(text::kAboutMenuEntry, this);
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &SideviewDialog::showAbout);
    addActions({separator, about});
    setContextMenuPolicy(Qt::ActionsContextMenu);

    for (int i = 0; i < 4; ++i) {
        auto* panel = new ImagePanel(texts, this);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        panels_[i] = panel;
        // linkedPanels() leaves out the panel that sent the signal, so these handlers touch the
        // other views only, and none of them when the link is off.
        connect(panel, &ImagePanel::pressed, this, [this, panel](QPoint position) {
            for (ImagePanel* other : linkedPanels(panel)) other->view().press(position);
        });
        connect(panel, &ImagePanel::moved, this, [this, panel](QPoint position) {
            for (ImagePanel* other : linkedPanels(panel)) {
                if (other->view().move(position)) other->update();
            }
        });
        connect(panel, &ImagePanel::released, this, [this, panel] {
            for (ImagePanel* other : linkedPanels(panel)) other->view().release();
        });
        connect(panel, &ImagePanel::wheelTurned, this, &SideviewDialog::zoomFocusedPanel);
    }
    resize(800, 600);
    // Needed here because Qt holds back the resize event of a window that is not shown yet.
    relayout();
}

void SideviewDialog::setImageLayout(int layout) {
    // Any value but 4 becomes 2, so layout_ can serve as a bound on the panel index in
    // showFrame().
    layout_ = layout == 4 ? 4 : 2;
    relayout();
}

void SideviewDialog::relayout() {
    const auto placements = placePanels(size(), layout_);
    for (int i = 0; i < 4; ++i) {
        // A hidden panel keeps its last geometry and gets a new one when it is shown again.
        if (placements[i].visible) panels_[i]->setGeometry(placements[i].geometry);
        panels_[i]->setVisible(placements[i].visible);
    }
}

void SideviewDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    relayout();
}

std::vector<ImagePanel*> SideviewDialog::linkedPanels(const ImagePanel* source) const {
    std::vector<ImagePanel*> others;
    if (!linked_) return others;
    for (ImagePanel* panel : panels_) {
        if (panel != source) others.push_back(panel);
    }
    return others;
}

void SideviewDialog::zoomFocusedPanel(int delta) {
    // Wheel steps go to the panel holding the keyboard focus, wherever the pointer is.
    QWidget* focus = focusWidget();
    ImagePanel* target = nullptr;
    for (ImagePanel* panel : panels_) {
        // The focus may also sit on a child widget inside the panel, which counts as the panel.
        if (focus && (focus == panel || panel->isAncestorOf(focus))) target = panel;
    }
    if (!target) return;
    // Only the sign matters: 120 and 240 are each one step in, -120 is one step out. Zero would
    // count as out, which is why wheelEvent() drops it beforehand.
    const ZoomStep step = delta > 0 ? ZoomStep::In : ZoomStep::Out;
    target->view().zoomStep(step);
    target->update();
    // The others receive the same step, not the target's resulting zoom, so linking does not copy
    // one panel's zoom to the rest.
    for (ImagePanel* other : linkedPanels(target)) {
        other->view().zoomStep(step);
        other->update();
    }
}

void SideviewDialog::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal turn has no y part; ignoring the event lets a parent widget have it.
    if (delta == 0) return event->ignore();
    zoomFocusedPanel(delta);
}

void SideviewDialog::keyPressEvent(QKeyEvent* event) {
    // Enter closes the viewer like Escape, unless a focused push button takes it as a click.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // qobject_cast returns null for a null pointer too, so Enter also closes the window when
    // nothing has the focus.
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) return accept();
    QDialog::keyPressEvent(event);
}

void SideviewDialog::showAbout() {
    AboutDialog about(this);
    about.exec();
}

// The current frameSize_ goes into the decision, so a frame header is judged by the last size
// message handled.
bool SideviewDialog::wantsPayload(const MessageHeader& header) const {
    return payloadWanted(header.kind, header.length, frameSize_);
}

void SideviewDialog::handleMessage(const MessageHeader& header, std::span<const uint8_t> payload,
                                   std::shared_ptr<const uint8_t[]> owner) {
    // A kind without a case here has no effect.
    switch (static_cast<MessageKind>(header.kind)) {
        case MessageKind::ShowFiles:
            showFiles(parseFileList(messageText(payload)));
            break;
        case MessageKind::FrameSize:
            frameSize_ = parseFrameSize(messageText(payload), frameSize_);
            break;
        case MessageKind::Frame:
            showFrame(payload, std::move(owner));
            break;
    }
}

void SideviewDialog::showFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Three paths switch to four panels and load the first three, leaving the fourth as it was; of
    // six paths the first four are loaded. An empty list returns above and leaves even the layout
    // alone.
    setImageLayout(paths.size() >= 3 ? 4 : 2);
    const size_t shown = std::min<size_t>(paths.size(), 4);
    for (size_t i = 0; i < shown; ++i) panels_[i]->loadFile(QString::fromStdString(paths[i]));
}

void SideviewDialog::showFrame(std::span<const uint8_t> payload,
                               std::shared_ptr<const uint8_t[]> owner) {
    // Picture::fromFrame() is given a pointer and a size in pixels but no byte count, so the
    // payload has to match the announced size exactly before it gets there.
    if (frameBytes(frameSize_) != payload.size()) return;
    std::vector<ImagePanel*> targets;
    // Panels beyond layout_ are hidden and get no frame, and visible ones take it only in camera
    // mode.
    for (int i = 0; i < layout_; ++i) {
        if (panels_[i]->cameraMode()) targets.push_back(panels_[i]);
    }
    if (targets.empty()) return;
    // The panels keep the frame as it came; without an owner to share it is copied once.
    std::shared_ptr<const uint8_t[]> bytes(owner, payload.data());
    // The pointer made above shares ownership with owner while pointing at the payload itself,
    // wherever that lies in the block. With a null owner it would keep nothing alive, and the
    // picture could outlast the caller's buffer.
    if (!owner) {
        std::shared_ptr<uint8_t[]> copy(new uint8_t[payload.size()]);
        std::copy(payload.begin(), payload.end(), copy.get());
        bytes = std::move(copy);
    }
    const Picture frame = Picture::fromFrame(std::move(bytes), frameSize_.width, frameSize_.height);
    // One synchronous paint of all of them: drawn before the sender gets its answer, and
    // flushed to the X server once rather than once a panel.
    QRegion dirty;
    for (ImagePanel* panel : targets) {
        panel->view().showFrame(frame);
        // The panels are direct children, so geometry() is already in the dialog coordinates
        // repaint() expects.
        dirty += panel->geometry();
    }
    repaint(dirty);
}

}  // namespace sideview
