#include <QApplication>

#include "mainwindow/main_form.h"

int main(int argc, char* argv[]) {
    // The library draws into X11 windows: under Wayland sessions Qt goes through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    MainForm form;
    form.show();
    return app.exec();
}
