// Names of the files a capture derives from its path. The suffix goes before the extension of
// the file name (its text after the last '.'), or at its end when it has none, so a derived
// file always lands in the folder of the path.
#pragma once

#include <string>

namespace kv::output {

// The right half of a split capture: "scan.jpg" -> "scan_split.jpg".
std::string splitHalfName(const std::string& path);

// Additional document n >= 1 of one capture: "scan.jpg" -> "scan_1.jpg".
std::string extraDocumentName(const std::string& path, int n);

}  // namespace kv::output
