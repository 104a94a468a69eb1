#include <QApplication>
#include <cstdio>

#include "decimal.h"
#include "sideview_dialog.h"
#include "socket_location.h"
#include "socket_server.h"

int main(int argc, char* argv[]) {
    // The xcb platform works under Wayland sessions too, through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // "sideview 1" selects English; any other argument keeps the Chinese texts.
    const int language = argc > 1 ? sideview::parseDecimalPrefix(argv[1]) : 0;
    QApplication app(argc, argv);

    sideview::SideviewDialog dialog(language);
    sideview::SocketServer server(dialog);
    std::string error;
    const std::string path = sideview::defaultSocketPath();
    switch (server.listen(path, &error)) {
        case sideview::SocketServer::ListenResult::Listening:
            break;
        case sideview::SocketServer::ListenResult::AlreadyServed:
            // Messages keep going to the first viewer; this one still works by hand.
            std::fprintf(stderr, "sideview: %s; this viewer takes no messages\n", error.c_str());
            break;
        case sideview::SocketServer::ListenResult::Failed:
            std::fprintf(stderr, "sideview: cannot listen: %s\n", error.c_str());
            break;
    }
    dialog.exec();
    return 0;
}
