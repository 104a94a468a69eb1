// The font names the described drawing asks for (宋体, 华文细黑, OCR-B 10 BT, ...) mapped to
// faces Debian ships, by the alias file share/fonts/kvcore-fonts.conf compiled into the library.
// The aliases live in a private fontconfig configuration, so a host's own font choices never
// change, and the library never depends on FONTCONFIG_FILE or on files beside it.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace kv {

// The system configuration plus our aliases, built once; nullptr when fontconfig cannot be
// initialised. Owned by the library; valid for the life of the process.
FcConfig* libraryFontConfig();

// The alias file's text.
std::string_view fontAliasFile();

}  // namespace kv
