/*
 * Builds a small fixed box with an icon, two lines of text and a button that accepts the dialog.
 * Each child has the dialog as its Qt parent and is deleted with it.
 */
#include "about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app_icon.h"
#include "ui_texts.h"

namespace sideview {

// Laid out in pixels from the 170 x 62 dialog-unit box (1.5 x 1.625 pixels per unit).
AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(text::kAboutCaption);
    // 170 x 1.5 is 255, and 62 x 1.625 is 100.75, rounded up to 101.
    setFixedSize(255, 101);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon().pixmap(32, 32));
    icon->setGeometry(16, 16, 32, 32);
    auto* version = new QLabel(text::kAboutVersion, this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setGeometry(60, 16, 180, 16);
    auto* detail = new QLabel(text::kAboutDetail, this);
    detail->setObjectName(QStringLiteral("detailLabel"));
    detail->setGeometry(60, 40, 190, 16);
    auto* ok = new QPushButton(text::kOk, this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(170, 66, 75, 25);
    // Lets Enter press the button.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace sideview
