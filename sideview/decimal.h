#pragma once

#include <string_view>

namespace sideview {

// Reads a number the way C's atoi does (leading blanks, an optional sign, then digits up to the
// first other character), but saturates at the int limits instead of overflowing.
int parseDecimalPrefix(std::string_view text);

}  // namespace sideview
