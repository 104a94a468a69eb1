#pragma once

// What the viewer understands of a message body. Everything here is pure so it can be unit
// tested and fuzzed on its own; the socket code only frames bytes and the dialog only acts.
//
//   kind 1  "<imagecount>N</imagecount><image>path</image>..."   show files
//   kind 2  "<w>W</w><h>H</h>"                                    announce the frame size
//   kind 3  W x H x 3 bytes of BGR, bottom row first               one live frame

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sideview {

enum class MessageKind : uint32_t { ShowFiles = 1, FrameSize = 2, Frame = 3 };

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};

// Text bodies larger than this are dropped unread: four paths never come close.
inline constexpr uint64_t kMaxTextBytes = 4u << 20;
// Frames whose 32-bit picture would exceed this are dropped unread (8192 x 8192 still fits).
inline constexpr uint64_t kMaxFramePictureBytes = 256u << 20;

// The text of a kind 1 or 2 body: up to the first zero byte, never past the body.
std::string_view messageText(std::span<const uint8_t> payload);

// The paths of a kind 1 text, in order; empty when the message must be ignored.
std::vector<std::string> parseFileList(std::string_view text);

// The frame size after a kind 2 text, given the size announced before it.
FrameSize parseFrameSize(std::string_view text, FrameSize current);

// Bytes of one frame of that size, in 64-bit arithmetic; nothing for a size no frame can have.
std::optional<uint64_t> frameBytes(FrameSize size);

// Whether a body of that kind and length is worth reading into memory; the rest are skipped.
bool payloadWanted(uint32_t kind, uint64_t length, FrameSize announced);

}  // namespace sideview
