// Which encoder a file name selects.
#pragma once

#include <string_view>

namespace kv::output {

enum class ImageFormat { Jpeg, Bmp, Png, Tiff, Jp2, Jpc, Pgx, Pnm, Tga, Ras, Pdf };

// The text after the last '.', or the whole path when it has none, folders included:
// "dir.v2/file" answers "v2/file".
std::string_view extensionOf(std::string_view path);

// By extension, without regard to case: bmp png tif tiff jp2 jpc pgx pnm tga ras pdf. Anything
// else (jpg, jpeg, empty, unknown) is Jpeg.
ImageFormat formatOf(std::string_view path);

}  // namespace kv::output
