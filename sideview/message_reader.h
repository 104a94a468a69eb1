#pragma once

// Cuts a byte stream into messages: kind (uint32 LE), length (uint32 LE), body. The caller reads
// straight into writableSpan(), so a frame lands in its buffer without another copy; bodies
// the filter does not want are skipped through a small scratch buffer and never held whole.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace sideview {

struct MessageHeader {
    uint32_t kind = 0;
    uint32_t length = 0;
};

class MessageReader {
public:
    using PayloadFilter = std::function<bool(const MessageHeader&)>;

    explicit MessageReader(PayloadFilter wanted);

    // Where the next bytes of the stream go; empty once a message is complete.
    std::span<uint8_t> writableSpan();
    // Records that n bytes were written to writableSpan(); true when a message is complete.
    bool commit(size_t n);

    bool complete() const { return state_ == State::Complete; }
    const MessageHeader& header() const { return header_; }
    // False when the body was skipped; payload() is then empty.
    bool payloadKept() const { return keep_; }
    std::span<const uint8_t> payload() const;
    // The body's buffer, for a handler that keeps the body past the message (a live frame);
    // the reader then reads the next body into another buffer.
    std::shared_ptr<const uint8_t[]> sharedPayload() const;
    // Starts on the next message; the body buffer keeps its capacity for the next frame.
    void next();

    // Feeds a whole chunk, calling onMessage for each message it completes.
    void consume(std::span<const uint8_t> bytes,
                 const std::function<void(const MessageReader&)>& onMessage);

private:
    enum class State { Header, Body, Complete };

    void startBody();

    PayloadFilter wanted_;
    State state_ = State::Header;
    std::array<uint8_t, 8> headerBytes_{};
    size_t headerFilled_ = 0;
    MessageHeader header_;
    bool keep_ = false;
    // Not vectors: growing one zero-fills, and a frame is overwritten whole anyway. Two
    // buffers take turns when a handler keeps bodies, so a stream of frames allocates nothing.
    std::shared_ptr<uint8_t[]> body_;
    size_t bodyCapacity_ = 0;
    std::shared_ptr<uint8_t[]> spare_;
    size_t spareCapacity_ = 0;
    size_t bodyFilled_ = 0;
    std::vector<uint8_t> scratch_;
};

}  // namespace sideview
