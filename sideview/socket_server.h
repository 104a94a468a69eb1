#pragma once

// The viewer's end of the message socket. listen() makes the socket with mode 0600 inside a
// private folder and takes a lock beside it, so a second viewer never replaces the socket of a
// running one; only a socket nobody answers on any more is treated as stale and replaced.

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>

namespace sideview {

class MessageHandler;

class SocketServer : public QObject {
    Q_OBJECT
public:
    enum class ListenResult { Listening, AlreadyServed, Failed };

    explicit SocketServer(MessageHandler& handler, QObject* parent = nullptr);
    ~SocketServer() override;

    ListenResult listen(const std::string& path, std::string* error = nullptr);
    bool isListening() const { return listenFd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    void acceptConnections();
    void stop();

    MessageHandler& handler_;
    std::string path_;
    int listenFd_ = -1;
    int lockFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace sideview
