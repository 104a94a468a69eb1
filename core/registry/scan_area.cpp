/*
 * Keeps a camera's named scan areas in memory and converts them to and from the text stored in the
 * configuration file. ScanAreaList::load parses that text or falls back to the built-in areas, and
 * save formats the current list again. The list's methods take its mutex for as long as they touch
 * areas_ or selected_, while file access stays outside the lock. The parsing helpers keep no
 * state.
 */
#include "registry/scan_area.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/ini_file.h"

namespace kv {
namespace {

constexpr std::string_view kScanSizeKey = "ScanSize";
// The stored value is read into a buffer of this many bytes.
constexpr std::size_t kScanSizeBufferBytes = 2000;

// Empty pieces are dropped, so the ';' that ends the last record yields no extra one. The views
// point into text, which must outlive them.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const std::string_view piece = text.substr(0, end);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

// Leading numeric text as a decimal number, locale-free; 0 when there is none.
float leadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // from_chars takes a minus sign but neither a plus sign nor leading blanks, so those are
    // removed first. " +0.25x" gives 0.25.
    if (text.starts_with('+')) text.remove_prefix(1);
    float value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

const std::vector<ScanArea>& builtInScanAreas() {
    static const std::vector<ScanArea> areas = {
        {"全幅面", 0.0f, 0.0f, 1.0f, 1.0f},
        {"A4", 0.050f, 0.076f, 0.943f, 0.934f},
        {"A5", 0.173f, 0.200f, 0.816f, 0.817f},
        {"A6", 0.263f, 0.281f, 0.725f, 0.726f},
        {"身份证", 0.359f, 0.386f, 0.632f, 0.622f},
    };
    return areas;
}

std::vector<ScanArea> parseScanAreaRecords(std::string_view value) {
    std::vector<ScanArea> areas;
    for (const std::string_view record : nonEmptyPieces(value, ';')) {
        const auto parts = nonEmptyPieces(record, ',');
        // A record is a name and four edges. "A4,0.05,0.076,0.943" has four parts and is skipped,
        // while the records around it are still read.
        if (parts.size() != 5) continue;
        areas.push_back({std::string(parts[0]), leadingNumber(parts[1]), leadingNumber(parts[2]),
                         leadingNumber(parts[3]), leadingNumber(parts[4])});
    }
    return areas;
}

std::string formatScanAreaRecords(const std::vector<ScanArea>& areas) {
    std::string value;
    for (const ScanArea& area : areas) {
        char edges[128];
        // Edges are rounded to three decimals, so 0.12345 is stored as 0.123. Fractions such as
        // ",0.050,0.076,0.943,0.934;" take 25 characters, and the name is appended separately so
        // that its length does not count against the buffer.
        std::snprintf(edges, sizeof edges, ",%.03f,%.03f,%.03f,%.03f;",
                      static_cast<double>(area.fractionLeft), static_cast<double>(area.fractionTop),
                      static_cast<double>(area.fractionRight),
                      static_cast<double>(area.fractionBottom));
        value += area.name;
        value += edges;
    }
    return value;
}

std::string scanAreaSection(int cameraId) { return "ScanSize-Camera" + std::to_string(cameraId); }

void ScanAreaList::load(const std::filesystem::path& configFile, int cameraId) {
    std::vector<ScanArea> loaded;
    if (!configFile.empty())
        loaded = parseScanAreaRecords(readProfileString(configFile, scanAreaSection(cameraId),
                                                        kScanSizeKey, "", kScanSizeBufferBytes));
    // Covers an empty path, a missing value and a value without one usable record. The list is
    // therefore not empty after a load, and index 0 is valid.
    if (loaded.empty()) loaded = builtInScanAreas();

    std::lock_guard lock(mutex_);
    areas_.assign(loaded.begin(), loaded.end());
    selected_ = 0;
}

bool ScanAreaList::save(const std::filesystem::path& configFile, int cameraId) const {
    if (configFile.empty()) return false;
    std::vector<ScanArea> areas;
    {
        // Copies under the lock and writes after releasing it, so a slow disk does not hold up
        // other threads.
        std::lock_guard lock(mutex_);
        areas.assign(areas_.begin(), areas_.end());
    }
    return writeProfileString(configFile, scanAreaSection(cameraId), kScanSizeKey,
                              formatScanAreaRecords(areas));
}

int ScanAreaList::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(areas_.size());
}

const char* ScanAreaList::name(int scanIndex) const {
    std::lock_guard lock(mutex_);
    if (scanIndex < 0 || scanIndex >= static_cast<int>(areas_.size())) return nullptr;
    // The pointer outlives the lock. add() leaves it valid because push_back on a deque does not
    // move existing elements, but load() replaces the names, so pointers must be fetched again
    // after it.
    return areas_[static_cast<std::size_t>(scanIndex)].name.c_str();
}

std::optional<ScanArea> ScanAreaList::area(int scanIndex) const {
    std::lock_guard lock(mutex_);
    if (scanIndex < 0 || scanIndex >= static_cast<int>(areas_.size())) return std::nullopt;
    return areas_[static_cast<std::size_t>(scanIndex)];
}

bool ScanAreaList::add(const ScanArea& area) {
    std::lock_guard lock(mutex_);
    // The check and the append share one lock, so two threads cannot both add the same name. The
    // comparison is case-sensitive: "a4" can stand beside "A4".
    if (std::ranges::any_of(areas_, [&](const ScanArea& a) { return a.name == area.name; }))
        return false;
    areas_.push_back(area);
    return true;
}

bool ScanAreaList::setEdges(int scanIndex, const ScanArea& edges) {
    std::lock_guard lock(mutex_);
    if (scanIndex < 0 || scanIndex >= static_cast<int>(areas_.size())) return false;
    ScanArea& area = areas_[static_cast<std::size_t>(scanIndex)];
    area.fractionLeft = edges.fractionLeft;
    area.fractionTop = edges.fractionTop;
    area.fractionRight = edges.fractionRight;
    area.fractionBottom = edges.fractionBottom;
    return true;
}

int ScanAreaList::selectedIndex() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void ScanAreaList::select(int scanIndex) {
    std::lock_guard lock(mutex_);
    // Areas are not removed one by one, so an index accepted here stays valid until load() resets
    // it to 0.
    if (scanIndex >= 0 && scanIndex < static_cast<int>(areas_.size())) selected_ = scanIndex;
}

}  // namespace kv
