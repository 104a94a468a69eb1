#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "message_reader.h"

namespace sideview {

// What the socket side hands complete messages to; the viewer's dialog implements it.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    // Asked when a header arrives: bodies not wanted are skipped and never handled.
    virtual bool wantsPayload(const MessageHeader& header) const = 0;
    // Acts on the message, drawing included, before the sender gets its answer. owner, when
    // set, holds payload's bytes: keeping it keeps them (no copy of a live frame is needed).
    virtual void handleMessage(const MessageHeader& header, std::span<const uint8_t> payload,
                               std::shared_ptr<const uint8_t[]> owner) = 0;
};

}  // namespace sideview
