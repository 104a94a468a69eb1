/*
 * Assembles messages from a stream that may arrive in pieces of any size. The caller alternates
 * writableSpan and commit while the state moves from header to body to complete, where it stays
 * until next is called. The eighth header byte triggers the filter, which sends the body either to
 * a shared buffer or through scratch. consume runs the same cycle over bytes already in memory.
 */
#include "message_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sideview {

namespace {

constexpr size_t kScratchBytes = 64 * 1024;

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

MessageReader::MessageReader(PayloadFilter wanted) : wanted_(std::move(wanted)) {}

std::span<uint8_t> MessageReader::writableSpan() {
    switch (state_) {
        case State::Header:
            return std::span(headerBytes_).subspan(headerFilled_);
        case State::Body:
            // The room ends where this body ends, so bytes of the following message cannot land in
            // it.
            if (keep_) return {body_.get() + bodyFilled_, header_.length - bodyFilled_};
            if (scratch_.empty()) scratch_.resize(kScratchBytes);
            return std::span(scratch_).first(
                std::min<size_t>(scratch_.size(), header_.length - bodyFilled_));
        case State::Complete:
            break;
    }
    return {};
}

bool MessageReader::commit(size_t n) {
    if (state_ == State::Header) {
        headerFilled_ += n;
        if (headerFilled_ < headerBytes_.size()) return false;
        header_.kind = readLe32(headerBytes_.data());
        header_.length = readLe32(headerBytes_.data() + 4);
        startBody();
    } else if (state_ == State::Body) {
        bodyFilled_ += n;
    }
    // Also reached right after the header, because a zero-length body has no bytes of its own to
    // commit.
    if (state_ == State::Body && bodyFilled_ == header_.length) state_ = State::Complete;
    return state_ == State::Complete;
}

void MessageReader::startBody() {
    state_ = State::Body;
    bodyFilled_ = 0;
    keep_ = wanted_ && wanted_(header_);
    if (!keep_) return;
    // A second owner means a handler kept this body, and writing here would change a frame still
    // in use. If each kept frame replaces the one before, frame 1 lands in buffer A, frame 2 in B
    // and frame 3 in A again.
    if (body_.use_count() > 1) {
        // The last body is still held: read into the spare, unless that is still held too.
        std::swap(body_, spare_);
        std::swap(bodyCapacity_, spareCapacity_);
        if (body_.use_count() > 1) {
            body_.reset();
            bodyCapacity_ = 0;
        }
    }
    if (header_.length > bodyCapacity_) {
        body_.reset();
        body_ = std::shared_ptr<uint8_t[]>(new uint8_t[header_.length]);
        bodyCapacity_ = header_.length;
    }
}

std::shared_ptr<const uint8_t[]> MessageReader::sharedPayload() const {
    if (state_ != State::Complete || !keep_) return {};
    return body_;
}

std::span<const uint8_t> MessageReader::payload() const {
    if (state_ != State::Complete || !keep_) return {};
    // The buffer can be larger than the body it holds, so the header's length sets the end, not
    // the capacity.
    return {body_.get(), header_.length};
}

void MessageReader::next() {
    state_ = State::Header;
    headerFilled_ = 0;
    bodyFilled_ = 0;
    keep_ = false;
}

void MessageReader::consume(std::span<const uint8_t> bytes,
                            const std::function<void(const MessageReader&)>& onMessage) {
    // A zero-length body completes on its header alone, so check before asking for room.
    while (true) {
        if (complete()) {
            onMessage(*this);
            next();
        }
        if (bytes.empty()) break;
        std::span<uint8_t> room = writableSpan();
        size_t n = std::min(room.size(), bytes.size());
        std::memcpy(room.data(), bytes.data(), n);
        bytes = bytes.subspan(n);
        commit(n);
    }
}

}  // namespace sideview
