// ASCII case folding, as private-profile files and device names compare.
#pragma once

#include <algorithm>
#include <string_view>

namespace kv {

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace kv
