#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Sideview");
    dialog.resize(800, 600);
    dialog.show();
    return app.exec();
}
