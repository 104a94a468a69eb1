#pragma once

// The viewer's main window: the layout buttons, the link check box and four picture panels.
// It is also where messages from senders take effect (see message_parser.h for their form).

#include <QDialog>
#include <array>

#include "message_handler.h"
#include "message_parser.h"
#include "ui_texts.h"

class QCheckBox;
class QPushButton;

namespace sideview {

class ImagePanel;

class SideviewDialog : public QDialog, public MessageHandler {
    Q_OBJECT
public:
    explicit SideviewDialog(int language, QWidget* parent = nullptr);

    bool wantsPayload(const MessageHeader& header) const override;
    void handleMessage(const MessageHeader& header, std::span<const uint8_t> payload,
                       std::shared_ptr<const uint8_t[]> owner) override;

    int imageLayout() const { return layout_; }
    void setImageLayout(int layout);
    bool linked() const { return linked_; }
    FrameSize frameSize() const { return frameSize_; }
    ImagePanel* panel(int index) const { return panels_.at(index); }
    QPushButton* twoImagesButton() const { return twoButton_; }
    QPushButton* fourImagesButton() const { return fourButton_; }
    QCheckBox* linkedCheckBox() const { return linkedBox_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void showFiles(const std::vector<std::string>& paths);
    void showFrame(std::span<const uint8_t> payload, std::shared_ptr<const uint8_t[]> owner);
    void showAbout();
    // The others, hidden ones included, when linked; none otherwise.
    std::vector<ImagePanel*> linkedPanels(const ImagePanel* source) const;
    void zoomFocusedPanel(int delta);

    int layout_ = 2;
    bool linked_ = true;
    FrameSize frameSize_;
    QPushButton* twoButton_;
    QPushButton* fourButton_;
    QCheckBox* linkedBox_;
    std::array<ImagePanel*, 4> panels_{};
};

}  // namespace sideview
