/*
 * Cuts short identity texts out of longer device names, by fixed position or by parentheses.
 */
#include "registry/device_identity.h"

namespace kv {
namespace {

std::string slice(std::string_view text, std::size_t first, std::size_t length) {
    // substr throws when first lies past the end, hence the test; a length reaching too far is
    // merely clipped.
    return first < text.size() ? std::string(text.substr(first, length)) : std::string();
}

}  // namespace

DeviceIdTexts deviceIdTexts(std::string_view displayName) {
    return {slice(displayName, 24, 4), slice(displayName, 33, 4)};
}

std::string shortAudioName(std::string_view friendlyName) {
    std::string_view name = friendlyName;
    if (const auto open = name.rfind('('); open != std::string_view::npos && open > 0)
        name.remove_prefix(open + 1);
    // Searches only what the first cut left: "Mic (A) (B)" is "B)" by now and ends as "B".
    if (const auto close = name.find(')'); close != std::string_view::npos && close > 0)
        name = name.substr(0, close);
    return std::string(name);
}

}  // namespace kv
