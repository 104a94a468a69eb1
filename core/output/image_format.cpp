/*
 * Picks the format by comparing the text after the last dot with a fixed table, in which two
 * spellings lead to Tiff; whatever finds no match becomes Jpeg, so the choice cannot fail.
 */
#include "output/image_format.h"

#include <array>
#include <utility>

#include "platform/ascii.h"

namespace kv::output {

std::string_view extensionOf(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

ImageFormat formatOf(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, ImageFormat>, 11> kTable{{
        {"bmp", ImageFormat::Bmp},
        {"png", ImageFormat::Png},
        {"tif", ImageFormat::Tiff},
        {"tiff", ImageFormat::Tiff},
        {"jp2", ImageFormat::Jp2},
        {"jpc", ImageFormat::Jpc},
        {"pgx", ImageFormat::Pgx},
        {"pnm", ImageFormat::Pnm},
        {"tga", ImageFormat::Tga},
        {"ras", ImageFormat::Ras},
        {"pdf", ImageFormat::Pdf},
    }};
    // A path without a dot is compared whole, so a file named just "png" selects Png.
    const std::string_view extension = extensionOf(path);
    for (const auto& [name, format] : kTable)
        if (equalsIgnoreCase(extension, name)) return format;
    return ImageFormat::Jpeg;
}

}  // namespace kv::output
