/*
 * Both names come from one helper that edits a copy of the path and checks nothing on disk.
 */
#include "output/capture_names.h"

namespace kv::output {

namespace {

std::string withSuffix(const std::string& path, const std::string& suffix) {
    const std::size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const std::size_t dot = path.rfind('.');
    std::string name = path;
    // A dot before nameStart belongs to a folder: "dir.v2/scan" becomes "dir.v2/scan_1", not
    // "dir_1.v2/scan".
    if (dot == std::string::npos || dot < nameStart) return name.append(suffix);
    return name.insert(dot, suffix);
}

}  // namespace

std::string splitHalfName(const std::string& path) {
    return withSuffix(path, "_split");
}

std::string extraDocumentName(const std::string& path, int n) {
    std::string suffix = std::to_string(n);
    suffix.insert(0, 1, '_');
    return withSuffix(path, suffix);
}

}  // namespace kv::output
