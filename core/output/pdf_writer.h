// PDF documents of JPEG pages through PoDoFo's streamed document, which writes each object as
// it is made. A page embeds its JPEG file unchanged (DCTDecode, no re-encoding), its bytes
// handed to the stream in one piece, so writing a document of n pages costs little more than
// writing its pages' bytes, however many times it is rewritten as it grows.
#pragma once

#include <string>
#include <vector>

namespace kv::output {

// One page per JPEG file, in order. The page measures the picture's pixels divided by the
// JPEG's own density (JFIF; 96 dpi when it has none) in points, so pages print at their real
// size; sides beyond what PDF readers accept (3 to 14400 points) are scaled to fit. Written
// through a temporary name and renamed, as writeImage(). False, and nothing written, when
// there are no pages, a page is not an 8-bit grey or colour JPEG PDF can hold (baseline,
// extended or progressive), or the file cannot be written.
bool writePdf(const std::vector<std::string>& jpegPages, const std::string& path);

}  // namespace kv::output
