/*
 * Collects the digits as a 64-bit magnitude and applies the sign last; text without digits gives
 * 0.
 */
#include "decimal.h"

#include <cstdint>
#include <limits>

namespace sideview {

int parseDecimalPrefix(std::string_view text) {
    size_t i = 0;
    auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // 2147483648 is the magnitude of the lowest int. Negative input may reach it, while positive
    // input is cut to 2147483647. Ten times this still fits 64 bits easily.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int>::max()} + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;  // stays saturated for any further digits
    }
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(value < kLimit ? value : kLimit - 1);
}

}  // namespace sideview
