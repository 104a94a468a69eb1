#pragma once

#include <QObject>
#include <QSocketNotifier>

#include "message_reader.h"

namespace sideview {

class MessageHandler;

// One sender's connection. Bytes go straight into the message reader; each complete message is
// handled on the GUI thread and answered with an int32 0. While an answer cannot be written
// (the sender is not reading) nothing more is read from it.
class ClientConnection : public QObject {
    Q_OBJECT
public:
    ClientConnection(int fd, MessageHandler& handler, QObject* parent);
    ~ClientConnection() override;

private:
    void readAvailable();
    void writeAnswers();
    void finish();

    int fd_;
    MessageHandler& handler_;
    MessageReader reader_;
    QSocketNotifier readNotifier_;
    QSocketNotifier writeNotifier_;
    size_t answerBytesDue_ = 0;  // answers are all zero bytes, so a count is enough
};

}  // namespace sideview
