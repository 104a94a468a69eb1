/*
 * Builds a single fontconfig configuration on the first call, system fonts first and the
 * compiled-in alias text parsed on top, and hands that same pointer to later callers.
 */
#include "preview/font_aliases.h"

#include <cstdio>
#include <string>

namespace kv {

FcConfig* libraryFontConfig() {
    static FcConfig* config = [] {
        FcConfig* c = FcInitLoadConfigAndFonts();
        if (c == nullptr) {
            std::fputs("kvcore: fontconfig could not be initialised; text is not drawn\n", stderr);
            return c;
        }
        // The parser needs a terminated C string, which a string_view does not promise, hence the
        // copy.
        const std::string aliases(fontAliasFile());
        if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(aliases.c_str()),
                                            FcTrue)) {
            std::fputs("kvcore: font aliases not loaded; described font names fall back\n", stderr);
        }
        return c;
    }();
    return config;
}

}  // namespace kv
