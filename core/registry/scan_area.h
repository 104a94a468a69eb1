// Scan areas: named parts of the camera picture matching paper formats under the camera, as
// fractions of the frame, kept per camera in conf.ini as "name,l,t,r,b;" records.
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ScanArea {
    std::string name;
    float fractionLeft = 0;
    float fractionTop = 0;
    float fractionRight = 1;
    float fractionBottom = 1;
};

// Full frame, A4, A5, A6, identity card: what a camera has when conf.ini gives it nothing.
const std::vector<ScanArea>& builtInScanAreas();

// Records in the stored form; malformed ones are skipped.
std::vector<ScanArea> parseScanAreaRecords(std::string_view value);
std::string formatScanAreaRecords(const std::vector<ScanArea>& areas);

// The section of conf.ini that holds camera cameraId's areas.
std::string scanAreaSection(int cameraId);

// A camera's ordered list and selected area. Names handed out stay valid while the area
// exists (areas are only ever appended), so hosts may keep the pointers they got.
class ScanAreaList {
public:
    // The camera's areas from conf.ini (an empty configFile skips the file), or the built-in
    // ones when it gives none.
    void load(const std::filesystem::path& configFile, int cameraId);
    // Writes every area back, built-in ones included. False when the file could not be written.
    bool save(const std::filesystem::path& configFile, int cameraId) const;

    int count() const;
    // nullptr when scanIndex is out of range.
    const char* name(int scanIndex) const;
    std::optional<ScanArea> area(int scanIndex) const;
    // False, adding nothing, when an area of that exact name exists.
    bool add(const ScanArea& area);

    // Moves the edges of area scanIndex to those of edges (its name stays): a scan frame
    // dragged in the preview. False when out of range.
    bool setEdges(int scanIndex, const ScanArea& edges);

    int selectedIndex() const;
    // Ignored when out of range.
    void select(int scanIndex);

private:
    mutable std::mutex mutex_;
    std::deque<ScanArea> areas_;
    int selected_ = 0;
};

}  // namespace kv
