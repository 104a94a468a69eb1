/*
 * Builds what a sender puts on the wire: an eight-byte header of two little-endian numbers, and
 * tagged texts for file lists and frame sizes.
 */
#include "message_builder.h"

namespace sideview {

std::array<uint8_t, 8> encodeHeader(uint32_t kind, uint32_t length) {
    std::array<uint8_t, 8> bytes{};
    for (int i = 0; i < 4; ++i) {
        // Low byte first whatever the host's own order: 258 becomes 2, 1, 0, 0.
        bytes[i] = uint8_t(kind >> (8 * i));
        bytes[4 + i] = uint8_t(length >> (8 * i));
    }
    return bytes;
}

std::string fileListText(const std::vector<std::string>& paths) {
    std::string text = "<imagecount>" + std::to_string(paths.size()) + "</imagecount>";
    for (const std::string& path : paths) text += "<image>" + path + "</image>";
    text.push_back('\0');
    return text;
}

std::string frameSizeText(int width, int height) {
    std::string text = "<w>" + std::to_string(width) + "</w><h>" + std::to_string(height) + "</h>";
    text.push_back('\0');
    return text;
}

}  // namespace sideview
