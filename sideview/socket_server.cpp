/*
 * Owns the listening socket and hands each accepted connection from the same user to a
 * ClientConnection. listen() goes through a fixed order: private folder, lock file, check for a
 * leftover socket, then bind and listen, with stop() undoing whatever was reached on failure.
 * After that Qt's notifier drives acceptConnections() from the event loop. listenFd_ and lockFd_
 * are -1 when not held, so stop() can run at any stage and more than once.
 */
#include "socket_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client_connection.h"
#include "peer_credentials.h"
#include "socket_location.h"

namespace sideview {

namespace {

bool makeAddress(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when some process accepts connections on the socket at path.
bool someoneListens(const sockaddr_un& address) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A refused connection means the file remains but no process listens behind it. The trial
    // connection is closed at once without sending anything.
    bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return live;
}

}  // namespace

SocketServer::SocketServer(MessageHandler& handler, QObject* parent)
    : QObject(parent), handler_(handler) {}

SocketServer::~SocketServer() {
    stop();
}

void SocketServer::stop() {
    // The notifier goes first, since it must not watch a descriptor that has been closed.
    notifier_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
        listenFd_ = -1;
    }
    path_.clear();
    // The lock file stays: removing it would let two viewers lock two different files.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

SocketServer::ListenResult SocketServer::listen(const std::string& path, std::string* error) {
    stop();
    auto failed = [&](const std::string& why) {
        if (error) *error = why;
        stop();
        return ListenResult::Failed;
    };
    sockaddr_un address;
    if (!makeAddress(path, &address)) return failed(path + ": path too long");
    std::string why;
    if (!ensurePrivateDirectory(parentDirectory(path), &why)) return failed(why);

    std::string lockPath = path + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return failed(lockPath + ": " + std::strerror(errno));
    // The kernel drops the lock when the descriptor is closed, also when the process dies, so a
    // crashed viewer does not block the next one.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        stop();
        if (error) *error = path + ": another viewer is already listening";
        return ListenResult::AlreadyServed;
    }

    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) return failed(path + ": exists and is not a socket");
        // Holding the lock does not rule out a listener that never took it, so the socket itself
        // is tried before it is removed.
        if (someoneListens(address)) {
            stop();
            if (error) *error = path + ": another viewer is already listening";
            return ListenResult::AlreadyServed;
        }
        ::unlink(path.c_str());  // stale: its viewer is gone
    }

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return failed(std::string("socket: ") + std::strerror(errno));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        std::string reason = path + ": " + std::strerror(errno);
        ::close(listenFd_);
        // Closed here so that stop() skips its unlink: bind() failed, and whatever is at the path
        // was not made by this server.
        listenFd_ = -1;
        return failed(reason);
    }
    // Set once bind() has made the socket file; from here on stop() has to remove it, also when a
    // later step fails.
    path_ = path;
    // The folder is private already; the mode keeps the socket private if it is ever moved.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 16) != 0) {
        return failed(path + ": " + std::strerror(errno));
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SocketServer::acceptConnections);
    return ListenResult::Listening;
}

void SocketServer::acceptConnections() {
    // One notification may stand for several waiting clients, so the queue is emptied. The
    // listening socket does not block: accept4() fails with EAGAIN when none is left, which ends
    // the loop.
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (!peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        new ClientConnection(fd, handler_, this);
    }
}

}  // namespace sideview
