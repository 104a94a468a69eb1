/*
 * Runs one socket through a cycle of reading, handling and answering, driven by two notifiers in
 * the Qt event loop. readAvailable fills the reader, passes on a complete message and adds its
 * answer to the bytes due. writeAnswers sends what the socket takes and leaves just one notifier
 * enabled, depending on whether bytes remain. Both end in finish when the connection closes or
 * fails.
 */
#include "client_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "message_handler.h"

namespace sideview {

// Takes over fd, which the destructor closes. The handler must outlive this object, as the
// reader's callback refers to it too.
ClientConnection::ClientConnection(int fd, MessageHandler& handler, QObject* parent)
    : QObject(parent),
      fd_(fd),
      handler_(handler),
      reader_([&handler](const MessageHeader& header) { return handler.wantsPayload(header); }),
      readNotifier_(fd, QSocketNotifier::Read),
      writeNotifier_(fd, QSocketNotifier::Write) {
    writeNotifier_.setEnabled(false);
    connect(&readNotifier_, &QSocketNotifier::activated, this, &ClientConnection::readAvailable);
    connect(&writeNotifier_, &QSocketNotifier::activated, this, &ClientConnection::writeAnswers);
}

ClientConnection::~ClientConnection() {
    // The notifiers are destroyed only after this body, so they must stop watching fd before it is
    // closed.
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    ::close(fd_);
}

void ClientConnection::readAvailable() {
    for (;;) {
        std::span<uint8_t> room = reader_.writableSpan();
        ssize_t n = ::recv(fd_, room.data(), room.size(), MSG_DONTWAIT);
        if (n == 0) return finish();
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            return finish();
        }
        if (!reader_.commit(static_cast<size_t>(n))) continue;
        // A message whose payload was not kept skips the handler but is still answered.
        if (reader_.payloadKept()) {
            handler_.handleMessage(reader_.header(), reader_.payload(), reader_.sharedPayload());
        }
        reader_.next();
        answerBytesDue_ += sizeof(int32_t);
        writeAnswers();
        // One message per wake-up, so a steady stream of frames leaves room for input and paints.
        return;
    }
}

void ClientConnection::writeAnswers() {
    static constexpr std::array<uint8_t, 64> kZeros{};
    while (answerBytesDue_ > 0) {
        size_t chunk = std::min(answerBytesDue_, kZeros.size());
        ssize_t n = ::send(fd_, kZeros.data(), chunk, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return finish();
        answerBytesDue_ -= static_cast<size_t>(n);
    }
    bool blocked = answerBytesDue_ > 0;
    writeNotifier_.setEnabled(blocked);
    readNotifier_.setEnabled(!blocked);
}

void ClientConnection::finish() {
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    // Deferred, because this runs inside a signal of a notifier that is a member of this object.
    deleteLater();
}

}  // namespace sideview
