/*
 * Sends framed messages over a Unix stream socket and blocks until each one is answered. connect()
 * drops an earlier connection, opens a new socket and checks whose process is listening; send()
 * writes a header and the payload, then waits for four bytes back. Both work on fd_, where -1
 * means not connected, so send() fails with a message until connect() has succeeded.
 */
#include "sideview_client.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "message_builder.h"
#include "peer_credentials.h"

namespace sideview {

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

}  // namespace

SideviewClient::~SideviewClient() {
    close();
}

void SideviewClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SideviewClient::connect(const std::string& path, std::string* error) {
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the closing zero too: with the 108 bytes Linux gives it, the longest path
    // is 107 characters.
    if (path.size() >= sizeof(address.sun_path)) return fail(error, path + ": path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail(error, std::string("socket: ") + std::strerror(errno));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // Copied first, because close() may change errno.
        std::string reason = std::strerror(errno);
        close();
        return fail(error, path + ": " + reason);
    }
    if (!peerIsSameUser(fd_)) {
        close();
        return fail(error, path + ": the listener runs as another user");
    }
    // Room for a whole frame in the socket, so the viewer reads it in a few large pieces instead
    // of waking up for every default-sized one. The kernel caps it at net.core.wmem_max.
    const int bufferBytes = 16 << 20;
    // The result is left unchecked: a smaller buffer means more rounds in send(), not a failure.
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof(bufferBytes));
    return true;
}

bool SideviewClient::send(uint32_t kind, std::span<const uint8_t> payload, std::string* error) {
    if (fd_ < 0) return fail(error, "not connected");
    if (payload.size() > UINT32_MAX) return fail(error, "message too large");
    auto header = encodeHeader(kind, static_cast<uint32_t>(payload.size()));
    iovec parts[2] = {{header.data(), header.size()},
                      {const_cast<uint8_t*>(payload.data()), payload.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // A stream socket may take only part of the data, so both parts are moved on by what went out.
    // With a 10-byte header and 100 payload bytes, say, a call that sends 30 uses up the header
    // and leaves 80 payload bytes.
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        // MSG_NOSIGNAL makes a vanished reader an EPIPE error instead of a SIGPIPE, which would
        // end the process by default.
        ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return fail(error, std::string("send: ") + std::strerror(errno));
        }
        size_t done = static_cast<size_t>(sent);
        for (iovec& part : parts) {
            size_t used = done < part.iov_len ? done : part.iov_len;
            part.iov_base = static_cast<uint8_t*>(part.iov_base) + used;
            part.iov_len -= used;
            done -= used;
        }
        if (parts[0].iov_len == 0) {
            message.msg_iov = &parts[1];
            message.msg_iovlen = 1;
        }
    }
    uint8_t answer[4];
    size_t got = 0;
    // The four bytes may come in pieces, and 0 from recv() means the other end has closed.
    while (got < sizeof(answer)) {
        ssize_t n = ::recv(fd_, answer + got, sizeof(answer) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(error, "the viewer closed the connection");
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace sideview
