// Display cells of UTF-8 text: layouts first measured in bytes of GBK text (1 per ASCII
// character, 2 per Chinese character) measure in cells so they come out the same width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Wide and fullwidth characters 2, combining marks and zero-width characters 0, every other
// character 1; each byte that does not start a valid UTF-8 sequence counts 1.
int displayCells(std::string_view utf8);

// The longest head of utf8 within maxCells; a wide character that does not fit is left out
// whole, combining marks stay with their base.
std::string truncateToCells(std::string_view utf8, int maxCells);

// The longest head of utf8 of at most maxBytes bytes that ends on a character boundary.
std::string truncateUtf8Bytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace kv
