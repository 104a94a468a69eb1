#pragma once

// The sender's side of the protocol: headers and the two text bodies.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sideview {

std::array<uint8_t, 8> encodeHeader(uint32_t kind, uint32_t length);

// "<imagecount>N</imagecount><image>p1</image>...", zero-terminated as senders always did.
std::string fileListText(const std::vector<std::string>& paths);

// "<w>W</w><h>H</h>", zero-terminated.
std::string frameSizeText(int width, int height);

}  // namespace sideview
