/*
 * Builds a window with a device list above a native preview widget, then starts the library and
 * fills the list. The library stays up until the window is destroyed.
 */
#include "mainwindow/main_form.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "kvcore.h"

MainForm::MainForm(QWidget* parent)
    : QMainWindow(parent), comboBoxDev_(new QComboBox), preview_(new QWidget) {
    setWindowTitle("KvDesk");
    comboBoxDev_->setObjectName("comboBoxDev");
    preview_->setObjectName("widgetPreview");
    preview_->setAttribute(Qt::WA_NativeWindow);
    preview_->setMinimumSize(640, 480);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(comboBoxDev_);
    layout->addWidget(preview_, 1);
    setCentralWidget(central);

    KvInit();
    for (int i = 0;; ++i) {
        const char* name = KvGetDevName(i);
        // An empty name marks the end of the list, so the library must return a string here, never
        // null.
        if (!*name) break;
        comboBoxDev_->addItem(QString::fromUtf8(name));
    }
}

MainForm::~MainForm() { KvUninit(); }
