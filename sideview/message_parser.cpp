/*
 * Decides from a header whether a body is worth reading, and turns text bodies into paths or a
 * frame size. messageText cuts a body at its first zero byte, and the two parse functions search
 * the result for tags, settling for what they have when a tag is missing. No state is kept here:
 * the caller carries the announced size from one message to the next, and payloadWanted measures
 * frames against it.
 */
#include "message_parser.h"

#include <algorithm>

#include "decimal.h"

namespace sideview {

namespace {

constexpr std::string_view kCountOpen = "<imagecount>";
constexpr std::string_view kCountClose = "</imagecount>";
constexpr std::string_view kImageOpen = "<image>";
constexpr std::string_view kImageClose = "</image>";
constexpr std::string_view kWidthOpen = "<w>";
constexpr std::string_view kWidthClose = "</w>";
constexpr std::string_view kHeightOpen = "<h>";
constexpr std::string_view kHeightClose = "</h>";

}  // namespace

std::string_view messageText(std::span<const uint8_t> payload) {
    auto end = std::find(payload.begin(), payload.end(), uint8_t{0});
    return {reinterpret_cast<const char*>(payload.data()),
            static_cast<size_t>(end - payload.begin())};
}

std::vector<std::string> parseFileList(std::string_view text) {
    std::vector<std::string> paths;
    size_t count = text.find(kCountOpen);
    if (count == std::string_view::npos) return paths;
    // The announced count is not used; the items decide. Without a closing count tag the items
    // are looked for right after the opening one, which finds the same ones.
    size_t from = text.find(kCountClose, count);
    if (from == std::string_view::npos) from = count;
    for (;;) {
        size_t open = text.find(kImageOpen, from);
        if (open == std::string_view::npos) break;
        size_t start = open + kImageOpen.size();
        size_t close = text.find(kImageClose, start);
        // An item that is never closed ends the list; the paths before it are still returned.
        if (close == std::string_view::npos) break;
        paths.emplace_back(text.substr(start, close - start));
        from = close;
    }
    return paths;
}

// Without a complete width the current size stands. A width alone changes only the width:
// "<w>800</w>" after 640 x 480 gives 800 x 480. A height that is opened but not closed becomes 0,
// which frameBytes then refuses.
FrameSize parseFrameSize(std::string_view text, FrameSize current) {
    size_t widthOpen = text.find(kWidthOpen);
    if (widthOpen == std::string_view::npos) return current;
    size_t widthStart = widthOpen + kWidthOpen.size();
    size_t widthClose = text.find(kWidthClose, widthStart);
    if (widthClose == std::string_view::npos) return current;
    FrameSize size = current;
    size.width = parseDecimalPrefix(text.substr(widthStart, widthClose - widthStart));
    size_t heightOpen = text.find(kHeightOpen, widthClose);
    if (heightOpen == std::string_view::npos) return size;
    size_t heightStart = heightOpen + kHeightOpen.size();
    size_t heightClose = text.find(kHeightClose, heightStart);
    size.height = heightClose == std::string_view::npos
                      ? 0
                      : parseDecimalPrefix(text.substr(heightStart, heightClose - heightStart));
    return size;
}

std::optional<uint64_t> frameBytes(FrameSize size) {
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    uint64_t pixels = uint64_t(size.width) * uint64_t(size.height);
    // The limit counts 4 bytes a pixel although 3 travel. Two positive ints multiply to less than
    // 2^62, so the product times 4 cannot wrap.
    if (pixels * 4 > kMaxFramePictureBytes) return std::nullopt;
    return pixels * 3;
}

bool payloadWanted(uint32_t kind, uint64_t length, FrameSize announced) {
    switch (static_cast<MessageKind>(kind)) {
        case MessageKind::ShowFiles:
        case MessageKind::FrameSize:
            return length <= kMaxTextBytes;
        case MessageKind::Frame:
            // The length must match exactly, 921600 for 640 x 480. An empty optional equals no
            // number, so frames are skipped until a usable size is announced.
            return frameBytes(announced) == length;
    }
    return false;
}

}  // namespace sideview
