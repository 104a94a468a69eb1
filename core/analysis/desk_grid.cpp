#include "analysis/desk_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/quad.h"

namespace kv::analysis {
namespace {

// Lines this close to parallel (the sine of the angle between them) are of one family; a side
// this close may lie along one.
constexpr float kParallel = 0.035f;
constexpr float kRoughlyParallel = 0.15f;
// Reduced pixels a line may lie off its place on the grid: the lines are found at half size.
constexpr float kOnGrid = 2.5f;
// Reduced pixels a side may lie off a grid line: lines where the desk's colour meets another lie
// a pixel or two to the desk's side, and a family's direction a little off moves them across the
// frame.
constexpr float kNearGrid = 5.0f;
// Nor more than this share of the spacing, or every side would be near a line.
constexpr float kNearShare = 0.2f;
// Closer lines are the rows of a page's print or a fabric's weave, not tiles.
constexpr float kMinPeriod = 14.0f;
// Spacings this close (reduced pixels) find the same grids.
constexpr float kSameGap = 0.25f;
// A grid shows this many of its lines, and this share of the places from its first to its last.
constexpr int kMinGridLines = 6;
constexpr double kMinFill = 0.6;
// Places in a row with no line shown (neighbouring tiles of one colour) a grid may pass over.
constexpr int kMaxSkipped = 2;
// A half tile with part of its neighbour spans more than one spacing of a diagonal family, but no
// more than this share of a tile's area.
constexpr double kTileArea = 1.25;
// A block of a few tiles covers no more than this many tiles' area.
constexpr double kFewTiles = 4.0;
// Sides off the grid a tile, or a block crossed by grout both ways, may have: one outlined along
// a shadow's edge, or across its tiles.
constexpr int kMaxAstray = 1;
// Lines of the grid past an outline, or running on through it, along each of its sides' families.
// A block nearly filling the frame may show only one running right across it, its neighbours
// broken where tiles of one colour meet: that one, with this many crossing a side in all, will do.
constexpr int kMinBeyond = 2;
constexpr int kMinThrough = 3;
// A grout line runs through a block of tiles when it shows along this share of it, and along
// this share of the stretch this many reduced pixels either way of a side it crosses.
constexpr float kShown = 0.5f;
constexpr float kCrossing = 0.6f;
constexpr float kRunOut = 8.0f;
// Grout too faint for an edge line: along this share of its place inside a block of tiles at
// least, a line a grey level this much darker or lighter than the tiles either side (or tiles
// either side this far apart, the same way round), found this near its place (reduced pixels), the
// tiles measured this far off it and this far from the block's sides.
constexpr double kGroutShown = 0.7;
constexpr float kFaintGrout = 4.0f;
constexpr int kGroutNear = 2;
constexpr int kTileBeside = 4;
constexpr float kGroutClear = 3.0f;
constexpr int kMinGroutSamples = 8;

// The span of the quadrilateral's corners along `axis`, measured from `origin`.
std::pair<float, float> extent(const Quad& quad, cv::Point2f axis, cv::Point2f origin = {}) {
    float low = axis.dot(quad.corners[0] - origin), high = low;
    for (const cv::Point2f& c : quad.corners) {
        low = std::min(low, axis.dot(c - origin));
        high = std::max(high, axis.dot(c - origin));
    }
    return {low, high};
}

// The middle of what a line covers: its offset is measured there, where it was seen, not where a
// direction a little off would take it.
cv::Point2f middle(const EdgeLine& line) {
    float sum = 0, length = 0;
    for (const auto& p : line.pieces) {
        sum += 0.5f * (p[0] + p[1]) * (p[1] - p[0]);
        length += p[1] - p[0];
    }
    return line.point + line.direction * (length > 0 ? sum / length : 0.0f);
}

// The grid line near `at`, if any shows: the mean of the lines within the grid's tolerance of it
// (the two edges of a grout line, each found a little to its own side). Offsets sorted.
std::optional<float> lineNear(const std::vector<float>& offsets, float at) {
    auto line = std::lower_bound(offsets.begin(), offsets.end(), at - kOnGrid);
    float sum = 0;
    int count = 0;
    for (; line != offsets.end() && *line <= at + kOnGrid; ++line, ++count) sum += *line;
    if (count == 0) return std::nullopt;
    return sum / static_cast<float>(count);
}

// Lines an even spacing apart, found from one of them both ways, each step measured from the
// last line found: a grid seen at a slant drifts slowly from any one spacing.
struct Chain {
    std::vector<float> lines;  // in order
    int places = 0;            // grid places from the first line to the last
};

Chain chainFrom(const std::vector<float>& offsets, float anchor, float period) {
    Chain chain{{anchor}, 0};
    for (const float way : {1.0f, -1.0f}) {
        float at = anchor;
        int walked = 0;
        for (;;) {
            std::optional<float> next;
            int skip = 0;
            while (!next && skip <= kMaxSkipped)
                next = lineNear(offsets, at + way * static_cast<float>(++skip) * period);
            if (!next) break;
            at = *next;
            chain.lines.push_back(at);
            chain.places += skip;
            // The spacing over every step so far: one gap's is a pixel or so off.
            walked += skip;
            period = std::abs(at - anchor) / static_cast<float>(walked);
        }
    }
    std::sort(chain.lines.begin(), chain.lines.end());
    return chain;
}

// Lines enough, and few places between them with none shown.
bool evenGrid(const Chain& chain) {
    const auto shown = static_cast<int>(chain.lines.size());
    return shown >= kMinGridLines && shown >= kMinFill * (chain.places + 1);
}

// From the first line to the last.
float reach(const Chain& chain) {
    return chain.lines.back() - chain.lines.front();
}

// The spacings between neighbours of the sorted offsets that could be a grid's, each once: gaps
// a fraction of a pixel apart find the same grids.
std::vector<float> spacings(const std::vector<float>& sorted) {
    std::vector<float> gaps;
    for (std::size_t g = 1; g < sorted.size(); ++g) {
        if (sorted[g] - sorted[g - 1] >= kMinPeriod) gaps.push_back(sorted[g] - sorted[g - 1]);
    }
    std::sort(gaps.begin(), gaps.end());
    gaps.erase(
        std::unique(gaps.begin(), gaps.end(), [](float a, float b) { return b - a <= kSameGap; }),
        gaps.end());
    return gaps;
}

// The middles of the groups of sorted offsets lying close together.
std::vector<float> groupMiddles(const std::vector<float>& sorted) {
    std::vector<float> middles;
    for (std::size_t g = 0, first = 0; g < sorted.size(); ++g) {
        if (g + 1 < sorted.size() && sorted[g + 1] - sorted[g] <= kNearGrid) continue;
        middles.push_back(0.5f * (sorted[first] + sorted[g]));
        first = g + 1;
    }
    return middles;
}

// The grid showing most of the sorted offsets, each of the gaps tried as the spacing and each
// line as one the grid runs through.
std::optional<Chain> fullestGrid(const std::vector<float>& offsets,
                                 const std::vector<float>& gaps) {
    std::optional<Chain> best;
    std::vector<float> chained;
    for (const float gap : gaps) {
        chained.clear();
        for (const float anchor : offsets) {
            // A line already on a grid of this spacing finds that grid again.
            if (std::any_of(chained.begin(), chained.end(),
                            [&](float o) { return std::abs(o - anchor) <= kOnGrid; })) {
                continue;
            }
            Chain chain = chainFrom(offsets, anchor, gap);
            chained.insert(chained.end(), chain.lines.begin(), chain.lines.end());
            if (evenGrid(chain) && (!best || chain.lines.size() > best->lines.size()))
                best = std::move(chain);
        }
    }
    return best;
}

// The grid showing most of a family's lines, with a spacing between neighbours (a grid shows some
// of its lines side by side), or else between groups of lines: where every grout line is found
// as its two edges, or a few lines a pixel or two apart, no neighbours are a spacing apart.
std::optional<Chain> fullestGrid(std::vector<float> offsets) {
    std::sort(offsets.begin(), offsets.end());
    if (auto grid = fullestGrid(offsets, spacings(offsets))) return grid;
    return fullestGrid(offsets, spacings(groupMiddles(offsets)));
}

}  // namespace

DeskGrid::DeskGrid(std::span<const EdgeLine> lines, std::span<const EdgeLine> deskLines,
                   const cv::Mat& smallBgr)
    : bgr_(smallBgr) {
    std::vector<const EdgeLine*> all;
    for (const auto set : {lines, deskLines}) {
        for (const EdgeLine& l : set) {
            if (!l.onFrame) all.push_back(&l);
        }
    }
    std::vector<bool> grouped(all.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (grouped[i]) continue;
        const cv::Point2f leader = all[i]->direction;
        std::vector<const EdgeLine*> family;
        // The family's direction from all of its lines, by length: any one may be a little off.
        cv::Point2f direction(0, 0);
        for (std::size_t j = i; j < all.size(); ++j) {
            const cv::Point2f d = all[j]->direction;
            if (grouped[j] || std::abs(d.cross(leader)) > kParallel) continue;
            grouped[j] = true;
            family.push_back(all[j]);
            direction += (d.dot(leader) < 0 ? -d : d) * all[j]->length;
        }
        if (static_cast<int>(family.size()) < kMinGridLines) continue;
        direction *= 1.0f / static_cast<float>(cv::norm(direction));
        const cv::Point2f normal(-direction.y, direction.x);
        std::vector<float> offsets;
        for (const EdgeLine* l : family) offsets.push_back(normal.dot(middle(*l)));
        std::optional<Chain> grid = fullestGrid(offsets);
        if (!grid) continue;
        const float period = reach(*grid) / static_cast<float>(grid->places);
        // Each grid line shown from the nearest to the furthest of the lines found along it: the
        // two edges of a grout line, each a little to its own side, and lines a degree off.
        std::vector<cv::Vec2f> spans;
        for (const float g : grid->lines) {
            cv::Vec2f span(g, g);
            for (const float o : offsets) {
                if (std::abs(o - g) > kNearGrid) continue;
                span[0] = std::min(span[0], o);
                span[1] = std::max(span[1], o);
            }
            spans.push_back(span);
        }
        families_.push_back(
            {normal, period, std::move(grid->lines), std::move(spans), std::move(family)});
    }
}

std::optional<float> DeskGrid::gridLineNear(const Family& family, float offset) {
    const auto& lines = family.lines;
    const auto above = std::lower_bound(lines.begin(), lines.end(), offset);
    // One place past either end of what is shown, or between two lines shown.
    const float low = above == lines.begin() ? lines.front() - family.period : *(above - 1);
    const float high = above == lines.end() ? lines.back() + family.period : *above;
    const float places = std::max(1.0f, std::round((high - low) / family.period));
    const float spacing = (high - low) / places;
    const float k = std::round((offset - low) / spacing);
    const float line = low + k * spacing;
    if (k < 0 || k > places) return std::nullopt;
    // A line shown may also be found a little wide of its place: what was found along it counts.
    const bool shownLow = k == 0 && above != lines.begin();
    const bool shownHigh = k == places && above != lines.end();
    if (shownLow || shownHigh) {
        const cv::Vec2f& span =
            family.spans[static_cast<std::size_t>((above - lines.begin()) - (shownLow ? 1 : 0))];
        if (offset >= span[0] - kOnGrid && offset <= span[1] + kOnGrid) return line;
    }
    if (std::abs(offset - line) > std::min(kNearGrid, kNearShare * family.period)) {
        return std::nullopt;
    }
    return line;
}

bool DeskGrid::holdsTiles(const Outline& outline, const Quad& quad,
                          std::optional<std::size_t> closedOnDocument) const {
    // The families the sides closed on neither the frame nor a document run along, each once.
    std::vector<const Family*> along;
    int sides = 0, astray = 0, closedElsewhere = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const SideLine& side = outline.sides[i];
        if (side.onFrame || i == closedOnDocument) {
            ++closedElsewhere;
            continue;
        }
        const auto span = sideSpan(outline, i);
        if (!span) return false;
        const cv::Point2f from = (*span)[0], to = (*span)[1];
        // Its middle near a line, its direction roughly along: a tile's short side is outlined
        // a few degrees off at times.
        const auto family = std::find_if(families_.begin(), families_.end(), [&](const Family& f) {
            return std::abs(f.normal.dot(side.direction)) <= kRoughlyParallel &&
                   gridLineNear(f, f.normal.dot(0.5f * (from + to)));
        });
        if (family == families_.end()) {
            if (++astray > kMaxAstray) return false;
            continue;
        }
        if (std::find(along.begin(), along.end(), &*family) == along.end())
            along.push_back(&*family);
        ++sides;
    }
    if (sides < 2) return false;
    // More of the grid past it (or, for a block filling the frame, through it), and one tile, or
    // a block of them with grout running through it one way at least: a document on the desk
    // hides the grid under it.
    bool oneTile = true, crossed = false, crossedEveryWay = true;
    // Each way one tile wide, or crossed by grout too faint for an edge line.
    const auto shownEveryWay = [&] {
        for (const Family* family : along) {
            const auto [low, high] = extent(quad, family->normal);
            if (high - low > family->period + kNearGrid && !faintGroutInside(*family, quad))
                return false;
        }
        return true;
    };
    for (const Family* family : along) {
        const auto [low, high] = extent(quad, family->normal);
        int through = 0, across = 0;
        for (const EdgeLine* line : family->members) {
            const Run run = runThrough(*line, *family, quad);
            through += run != Run::No;
            across += run == Run::Across;
        }
        const bool runsThrough = across >= kMinBeyond || (across > 0 && through >= kMinThrough);
        if (linesBeyond(*family, low, high) < kMinBeyond && !runsThrough) return false;
        oneTile = oneTile && high - low <= family->period + kNearGrid;
        crossed = crossed || through > 0;
        crossedEveryWay = crossedEveryWay && through > 0;
    }
    // The frame's edge or a document's side may stand in for one side on the grid: a block cut
    // off by the frame, or lying against a document, and closed on the side of another. A tile
    // with part of a half tile below it is outlined across the half tile's slant, where the
    // grout between them is faint.
    if (astray > 0) {
        const int standIn = std::min(closedElsewhere, 1);
        return sides + standIn >= 3 && static_cast<int>(along.size()) + standIn >= 2 &&
               (oneTile || crossedEveryWay ||
                (quadArea(quad) <= kFewTiles * widestTile() && shownEveryWay()));
    }
    const auto faintlyCrossed = [&] {
        return std::any_of(along.begin(), along.end(),
                           [&](const Family* f) { return faintGroutInside(*f, quad); });
    };
    return oneTile || crossed || quadArea(quad) <= kTileArea * widestTile() || faintlyCrossed();
}

bool DeskGrid::faintGroutInside(const Family& family, const Quad& quad) const {
    const auto grey = [&](cv::Point2f p) {
        const int x = cvRound(p.x), y = cvRound(p.y);
        if (x < 0 || y < 0 || x >= bgr_.cols || y >= bgr_.rows) return -1.0f;
        const cv::Vec3b v = bgr_.at<cv::Vec3b>(y, x);
        return (static_cast<float>(v[0]) + v[1] + v[2]) * (1.0f / 3);
    };
    const auto [low, high] = extent(quad, family.normal);
    const cv::Point2f along(-family.normal.y, family.normal.x);
    const auto [from, to] = extent(quad, along);
    for (const float place : placesBetween(family, low + kNearGrid, high - kNearGrid)) {
        const cv::Point2f origin = family.normal * place;
        int samples = 0, darker = 0, lighter = 0, up = 0, down = 0;
        for (float t = from; t <= to; t += 1) {
            const cv::Point2f p = origin + along * t;
            if (depthInside(quad, p) < kGroutClear) continue;
            const float before = grey(p - family.normal * kTileBeside);
            const float after = grey(p + family.normal * kTileBeside);
            if (before < 0 || after < 0) continue;
            ++samples;
            // Tiles of two shades meet there, by a step too short for an edge line.
            up += after >= before + kFaintGrout;
            down += before >= after + kFaintGrout;
            if (std::abs(before - after) >= kFaintGrout) continue;
            float least = 255, most = 0;
            for (int o = -kGroutNear; o <= kGroutNear; ++o) {
                const float g = grey(p + family.normal * static_cast<float>(o));
                least = std::min(least, g);
                most = std::max(most, g);
            }
            const float tiles = 0.5f * (before + after);
            darker += least <= tiles - kFaintGrout;
            lighter += most >= tiles + kFaintGrout;
        }
        if (samples >= kMinGroutSamples &&
            std::max({darker, lighter, up, down}) >= kGroutShown * samples)
            return true;
    }
    return false;
}

std::vector<float> DeskGrid::placesBetween(const Family& family, float low, float high) {
    std::vector<float> places;
    const auto keep = [&](float place) {
        if (place > low && place < high) places.push_back(place);
    };
    const auto& lines = family.lines;
    for (float place = lines.front() - family.period; place > low; place -= family.period) {
        keep(place);
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // Evenly between the lines shown either side.
        const float gap = lines[i + 1] - lines[i];
        const float count = std::max(1.0f, std::round(gap / family.period));
        for (float k = 0; k < count; ++k) keep(lines[i] + k * gap / count);
    }
    for (float place = lines.back(); place < high; place += family.period) keep(place);
    return places;
}

float DeskGrid::widestTile() const {
    float widest = 0;
    for (const Family& f : families_) widest = std::max(widest, f.period);
    return widest * widest;
}

int DeskGrid::linesBeyond(const Family& family, float low, float high) {
    return static_cast<int>(std::count_if(family.lines.begin(), family.lines.end(), [&](float o) {
        return o < low - kOnGrid || o > high + kOnGrid;
    }));
}

DeskGrid::Run DeskGrid::runThrough(const EdgeLine& line, const Family& family, const Quad& quad) {
    const auto [low, high] = extent(quad, family.normal);
    const float offset = family.normal.dot(middle(line));
    if (offset < low + kNearGrid || offset > high - kNearGrid) return Run::No;
    const auto [from, to] = extent(quad, line.direction, line.point);
    if (line.coverage(from + kNearGrid, to - kNearGrid) < kShown) return Run::No;
    // Across the outline's side, not only up to it: a row of print inside a page may end in line
    // with a grout line outside.
    const bool before = line.coverage(from - kRunOut, from + kRunOut) >= kCrossing;
    const bool after = line.coverage(to - kRunOut, to + kRunOut) >= kCrossing;
    return before && after ? Run::Across : before || after ? Run::Through : Run::No;
}

}  // namespace kv::analysis
