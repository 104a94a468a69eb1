// Edge-based proposals: quadrilaterals closed by long straight edges, and a score of how well
// the colour steps along an outline's sides.

#include "analysis/document_candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/document_plain.h"
#include "analysis/quad.h"

namespace kv::analysis {
namespace {

constexpr float kMaxParallelSine = 0.34f;  // 20 degrees: perspective of an overhead camera
constexpr float kMinCrossSine = 0.8f;      // sides meeting between 53 and 127 degrees
constexpr float kMinCoverage = 0.35f;
constexpr float kMaxRunOn = 0.5f;
constexpr float kLongSide = 0.25f;  // share of the frame's shorter side
constexpr float kMinStep = 6.0f;    // colour units (BGR distance) across an edge
// A smaller step than the side's own counts where the inside keeps its colour (a page against
// the white stripes of a desk): at least this clear, and with the inside straying from its colour
// by less than this share of it.
constexpr float kKeptStep = 12.0f;
constexpr float kKeptShare = 0.5f;
// A side seen along less than this share of it is judged on all of it.
constexpr float kMinSeen = 0.4f;
// Past a corner on a busy desk, an edge runs on until this many samples in a row show none: the
// desk's dots and tile edges that the line crosses further on are not the side's edge.
constexpr int kRunOnBreak = 2;
// A side stepping along this share of it is where it should be.
constexpr double kSnapKeep = 0.95;
// Edges beside a side looked for, nearest first, every this many pixels (an edge of the reduced
// picture steps across two or three).
constexpr std::size_t kMaxParallelEdges = 2;
constexpr float kEdgeStep = 2.0f;
// A line covers no more of a side than its own length; this much room for rounding.
constexpr float kLengthMargin = 0.999f;
// Two lines ending together: their lengths from the side closing them this close (a share of
// the longer), their ends this far (reduced pixels) inside the frame.
constexpr float kEndsApart = 0.2f;
constexpr float kEndsInside = 3.0f;
// Reduced pixels from both ends to a line that closes the outline there itself.
constexpr float kEndsOnLine = 4.0f;

float cross(cv::Point2f p, cv::Point2f q) {
    return p.x * q.y - p.y * q.x;
}

std::optional<cv::Point2f> meet(const EdgeLine& p, const EdgeLine& q) {
    const float denom = cross(p.direction, q.direction);
    if (std::abs(denom) < 1e-4f) return std::nullopt;
    const float t = cross(q.point - p.point, q.direction) / denom;
    return p.point + p.direction * t;
}

// The corners of an outline, side i ending at corner i; nullopt where two sides are parallel.
std::optional<std::array<cv::Point2f, 4>> sideEnds(const Outline& outline) {
    std::array<cv::Point2f, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
        const SideLine& p = outline.sides[i];
        const SideLine& q = outline.sides[(i + 1) % 4];
        const float denom = cross(p.direction, q.direction);
        if (std::abs(denom) < 1e-4f) return std::nullopt;
        corners[i] = p.point + p.direction * (cross(q.point - p.point, q.direction) / denom);
    }
    return corners;
}

// A side of an outline on the line, the frame's edge standing in for it where the line is one.
SideLine sideOn(const EdgeLine& line) {
    SideLine side;
    side.point = line.point;
    side.direction = line.direction;
    side.onFrame = line.onFrame;
    return side;
}

// How far past a side's end of the given length a line is looked at for running on.
float runOnReach(float length) {
    return std::clamp(0.15f * length, 5.0f, 12.0f);
}

template <typename Line>
float position(const Line& line, cv::Point2f p) {
    return (p - line.point).dot(line.direction);
}

// The side of `line` between corners at positions tp and tq along it is covered well enough and,
// unless the side is long, the line stops near both corners. A line of a busy desk's pattern may
// continue a page's long side; a tile's short sides run on as the desk's lines.
bool closesSide(const EdgeLine& line, float tp, float tq, float longSide) {
    if (line.onFrame) return true;
    // Most lines tried are too short to cover the side whatever their pieces: no need to look.
    // Taken before ordering the corners, which are in either order as often: the compiler
    // orders them with a branch that is mispredicted half the time.
    const float length = std::abs(tq - tp);
    const float least = kMinCoverage * length * kLengthMargin;
    if (line.length < least) return false;
    const float low = std::min(tp, tq), high = std::max(tq, tp);
    // Nor can one whose covered stretch overlaps the side's by less.
    if (std::min(high, line.pieces.back()[1]) - std::max(low, line.pieces.front()[0]) < least)
        return false;
    if (line.coverage(low, high) < kMinCoverage) return false;
    if (length >= longSide) return true;
    const float reach = runOnReach(length);
    return line.coverage(low - 4 - reach, low - 4) <= kMaxRunOn &&
           line.coverage(high + 4, high + 4 + reach) <= kMaxRunOn;
}

// Where two lines cross, seen from one of them.
struct Crossing {
    cv::Point2f point;
    float position = 0;  // along the line it is seen from
    bool near = false;   // they meet, near the frame
    bool steep = false;  // enough to be neighbouring sides
};

struct Box {
    std::array<float, 2> low, high;  // x and y
};

// Where two lines may meet and still close a side: a page cut by the frame has its corners beyond
// it.
Box nearFrameBox(cv::Size frame) {
    const auto w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    return {{-0.6f * w, -0.6f * h}, {1.6f * w, 1.6f * h}};
}

bool nearFrame(cv::Point2f p, cv::Size frame) {
    const Box box = nearFrameBox(frame);
    return p.x > box.low[0] && p.x < box.high[0] && p.y > box.low[1] && p.y < box.high[1];
}

// Where the line through `point` along `direction` lies inside the box, as positions along it
// (Liang-Barsky).
std::optional<cv::Vec2f> spanInBox(cv::Point2f point, cv::Point2f direction, const Box& box) {
    float t0 = -std::numeric_limits<float>::max(), t1 = std::numeric_limits<float>::max();
    const float start[2] = {point.x, point.y};
    const float delta[2] = {direction.x, direction.y};
    for (std::size_t k = 0; k < 2; ++k) {
        if (std::abs(delta[k]) < 1e-6f) {
            if (start[k] < box.low[k] || start[k] > box.high[k]) return std::nullopt;
            continue;
        }
        float a = (box.low[k] - start[k]) / delta[k], b = (box.high[k] - start[k]) / delta[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (t0 > t1) return std::nullopt;
    return cv::Vec2f(t0, t1);
}

// The least distance from line p of the part of line q near the frame: a line crossing both
// there spans at least this much between them. Zero where q crosses p there.
float leastGap(const EdgeLine& p, const EdgeLine& q, cv::Size frame) {
    const auto span = spanInBox(q.point, q.direction, nearFrameBox(frame));
    if (!span) return 0;
    const float d0 = cross(p.direction, q.point + q.direction * (*span)[0] - p.point);
    const float d1 = cross(p.direction, q.point + q.direction * (*span)[1] - p.point);
    return (d0 < 0) == (d1 < 0) ? std::min(std::abs(d0), std::abs(d1)) : 0.0f;
}

bool parallelPair(const EdgeLine& a, const EdgeLine& b, float minSide) {
    if (a.onFrame && b.onFrame) return false;
    if (std::abs(cross(a.direction, b.direction)) > kMaxParallelSine) return false;
    // Apart by at least a side, measured from the middle of b's covered part.
    const cv::Point2f mid =
        b.point + b.direction * (0.5f * (b.pieces.front()[0] + b.pieces.front()[1]));
    return std::abs(cross(a.direction, mid - a.point)) >= minSide;
}

// Where the line lies inside the picture, less a margin, as positions along it.
std::optional<cv::Vec2f> spanInFrame(const SideLine& line, cv::Size frame, float margin) {
    return spanInBox(line.point, line.direction,
                     {{margin, margin},
                      {static_cast<float>(frame.width) - 1 - margin,
                       static_cast<float>(frame.height) - 1 - margin}});
}

cv::Point rounded(cv::Point2f p) {
    return {cvRound(p.x), cvRound(p.y)};
}

bool inPicture(const cv::Mat& picture, cv::Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < picture.cols && p.y < picture.rows;
}

cv::Vec3f colourAt(const cv::Mat& bgr, cv::Point p) {
    const cv::Vec3b v = bgr.at<cv::Vec3b>(p);
    return cv::Vec3f(v[0], v[1], v[2]);
}

// The colours either side of a side line, and whether the outside is a paper-coloured part of the
// desk.
struct Step {
    cv::Vec3f inside, outside;
    bool outsideBlind = false;
    cv::Vec3f across() const { return outside - inside; }
};

bool inside(cv::Point2f p, cv::Size frame, float margin) {
    return p.x >= margin && p.y >= margin && p.x <= static_cast<float>(frame.width) - 1 - margin &&
           p.y <= static_cast<float>(frame.height) - 1 - margin;
}

// The compare-exchanges of Batcher's odd-even merge sort of 16 values.
constexpr auto kSortNetwork16 = [] {
    constexpr int n = 16;
    std::array<std::pair<std::uint8_t, std::uint8_t>, 63> pairs{};
    std::size_t count = 0;
    for (int p = 1; p < n; p *= 2) {
        for (int k = p; k >= 1; k /= 2) {
            for (int j = k % p; j + k < n; j += 2 * k) {
                for (int i = 0; i < k && i + j + k < n; ++i) {
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
                        pairs[count++] = {static_cast<std::uint8_t>(i + j),
                                          static_cast<std::uint8_t>(i + j + k)};
                    }
                }
            }
        }
    }
    return pairs;
}();

// Channel by channel, the colour most of the samples agree on; a spread-out few of them tell.
// Their median, the three channels side by side through a sorting network: no branch depends on
// a colour, where a selection mispredicts most of its own.
cv::Vec3f medianColour(const std::vector<Step>& steps, cv::Vec3f Step::*which) {
    constexpr std::size_t kMaxUsed = 15;
    using Colour = float __attribute__((vector_size(4 * sizeof(float))));
    const std::size_t stride = (steps.size() + kMaxUsed - 1) / kMaxUsed;
    const std::size_t used = std::min(kMaxUsed, (steps.size() + stride - 1) / stride);
    // Padded so that the median of the samples (the upper one of an even count) lands in the
    // middle of all 16.
    constexpr float kLow = std::numeric_limits<float>::lowest();
    const std::size_t low = 8 - used / 2;
    std::array<Colour, 16> v;
    v.fill(Colour{} - kLow);
    for (std::size_t i = 0; i < low; ++i) v[i] = Colour{} + kLow;
    for (std::size_t i = 0; i < used; ++i) {
        const cv::Vec3f& c = steps[i * stride].*which;
        v[low + i] = Colour{c[0], c[1], c[2], 0};
    }
#pragma GCC unroll 63
    for (const auto& [a, b] : kSortNetwork16) {
        const Colour lesser = v[a] < v[b] ? v[a] : v[b];
        v[b] = v[a] < v[b] ? v[b] : v[a];
        v[a] = lesser;
    }
    return {v[8][0], v[8][1], v[8][2]};
}

// A hash of keys made of floats, each mixed in by its bits: std::hash<float> hashes the bytes
// one by one, and the scoring looks lines and sides up thousands of times a picture.
class FloatHash {
public:
    FloatHash& operator<<(float v) {
        std::uint32_t bits = 0;
        if (v != 0) std::memcpy(&bits, &v, sizeof bits);  // 0 and -0 are the same key
        hash_ = (hash_ ^ bits) * 0x9E3779B97F4A7C15ull;
        return *this;
    }
    std::size_t value() const { return static_cast<std::size_t>(hash_ ^ (hash_ >> 29)); }

private:
    std::uint64_t hash_ = 0;
};

}  // namespace

std::size_t LineSampler::KeyHash::operator()(const Key& k) const {
    return (FloatHash() << k.px << k.py << k.dx << k.dy).value();
}

std::size_t LineSampler::SideKeyHash::operator()(const SideKey& k) const {
    return (FloatHash() << k.x0 << k.y0 << k.x1 << k.y1).value() * 2 + (k.outsideLeft ? 1 : 0);
}

bool LineSampler::busyDesk() {
    if (!busyDesk_) busyDesk_ = analysis::busyDesk(bgr_);
    return *busyDesk_;
}

std::uint8_t LineSampler::blindAt(cv::Point p) const {
    return inPicture(blind_, p) ? blind_.at<uchar>(p) : 0;
}

LineSampler::Profile& LineSampler::along(const SideLine& line) {
    const auto [it, added] =
        profiles_.try_emplace(Key{line.point.x, line.point.y, line.direction.x, line.direction.y});
    Profile& profile = it->second;
    if (!added) return profile;
    profile.line = line;
    const auto span = spanInFrame(line, frame(), 0);
    if (!span) return profile;
    if (const auto in = spanInFrame(line, frame(), kMargin)) {
        profile.inLow = (*in)[0];
        profile.inHigh = (*in)[1];
    }
    profile.first = static_cast<int>(std::ceil((*span)[0] / kSpacing));
    const int last = static_cast<int>(std::floor((*span)[1] / kSpacing));
    if (last >= profile.first)
        profile.steps.resize(static_cast<std::size_t>(last - profile.first + 1));
    return profile;
}

void LineSampler::sample(const SideLine& line, int k, Step& step) const {
    step.sampled = true;
    const cv::Point2f normal(-line.direction.y, line.direction.x);
    const cv::Point2f p = line.point + line.direction * (static_cast<float>(k) * kSpacing);
    // Either side's colour from the pixels 1.5 and 3 off the line; the blind mask at the outer
    // one of them too.
    const cv::Point left1 = rounded(p + normal * 1.5f), left2 = rounded(p + normal * 3.0f);
    const cv::Point right1 = rounded(p - normal * 1.5f), right2 = rounded(p - normal * 3.0f);
    step.valid = inPicture(bgr_, left1) && inPicture(bgr_, left2) && inPicture(bgr_, right1) &&
                 inPicture(bgr_, right2);
    if (!step.valid) return;
    step.left = (colourAt(bgr_, left1) + colourAt(bgr_, left2)) * 0.5f;
    step.right = (colourAt(bgr_, right1) + colourAt(bgr_, right2)) * 0.5f;
    if (blind_.empty()) return;
    // Further out too where the paper mask lost a narrow stripe: its end joins the page a little.
    step.leftBlind = blindAt(left2) != 0 || blindAt(rounded(p + normal * 6.0f)) == kBlindFar;
    step.rightBlind = blindAt(right2) != 0 || blindAt(rounded(p - normal * 6.0f)) == kBlindFar;
}

// Two parallel lines closed by a third, and ending together the same way from it: a document
// whose fourth side shows no line (a pale card against a patch of light, the end of a card under
// the fingers holding it), closed where both lines end. `foundAt(endA, endB)` says a line found
// there closes it already.
template <typename FoundAt>
std::optional<Outline> closedAtEnds(const EdgeLine& a, const EdgeLine& b, const EdgeLine& c,
                                    const Crossing& ca, const Crossing& cb, cv::Size frame,
                                    double minArea, float longSide, FoundAt foundAt) {
    if (a.onFrame || b.onFrame || c.onFrame) return std::nullopt;
    // The end of a line's covered stretch further from where c crosses it.
    const auto farEnd = [](const EdgeLine& line, float from) {
        const float low = line.pieces.front()[0], high = line.pieces.back()[1];
        return std::abs(high - from) > std::abs(from - low) ? high : low;
    };
    const float ta = farEnd(a, ca.position), tb = farEnd(b, cb.position);
    const cv::Point2f endA = a.point + a.direction * ta, endB = b.point + b.direction * tb;
    const float lengthA = std::abs(ta - ca.position), lengthB = std::abs(tb - cb.position);
    if (std::abs(lengthA - lengthB) > kEndsApart * std::max(lengthA, lengthB)) return std::nullopt;
    if (cross(c.direction, endA - c.point) * cross(c.direction, endB - c.point) <= 0)
        return std::nullopt;
    // Where the frame cuts both lines, its edge closes the outline, as another line.
    const cv::Rect2f inside(kEndsInside, kEndsInside,
                            static_cast<float>(frame.width) - 2 * kEndsInside,
                            static_cast<float>(frame.height) - 2 * kEndsInside);
    if (!inside.contains(endA) || !inside.contains(endB) || foundAt(endA, endB))
        return std::nullopt;
    if (!closesSide(a, ca.position, ta, longSide) || !closesSide(b, cb.position, tb, longSide))
        return std::nullopt;
    const SideLine far = sideThrough(endA, endB);
    if (std::abs(cross(far.direction, c.direction)) > kMaxParallelSine) return std::nullopt;
    const Quad quad = orderCorners(std::array<cv::Point2f, 4>{ca.point, cb.point, endB, endA});
    const double area = quadArea(quad);
    if (!isConvexQuad(quad) || area < minArea) return std::nullopt;
    Outline outline;
    outline.sides = {sideOn(a), sideOn(c), sideOn(b), far};
    outline.regionArea = area;
    return outline;
}

std::vector<Outline> lineCandidates(const std::vector<EdgeLine>& lines, cv::Size frame,
                                    double minArea, int maxCandidates,
                                    std::vector<Outline>* closedAtTheirEnds) {
    std::vector<Outline> out;
    const float minSide = static_cast<float>(std::sqrt(minArea) * 0.4);
    const float longSide = kLongSide * static_cast<float>(std::min(frame.width, frame.height));
    const std::size_t n = lines.size();
    // Where each two crossing lines meet, once: the search below looks at every crossing many
    // times over. Held by the line crossed: the many lines crossing one pair are read from two
    // rows.
    std::vector<Crossing> crossings(n * n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t c = a + 1; c < n; ++c) {
            const auto p = meet(lines[a], lines[c]);
            if (!p || !nearFrame(*p, frame)) continue;
            const bool steep =
                std::abs(cross(lines[a].direction, lines[c].direction)) >= kMinCrossSine;
            crossings[c * n + a] = {*p, position(lines[a], *p), true, steep};
            crossings[a * n + c] = {*p, position(lines[c], *p), true, steep};
        }
    }
    // Line x's crossing with line y, seen from x.
    const auto at = [&](std::size_t x, std::size_t y) -> const Crossing& {
        return crossings[y * n + x];
    };
    // Which pairs are parallel and far enough apart, once, and for each line the later lines
    // crossing it steeply, the frame's edges and then the longest first: the search below asks
    // both for the same lines over and over.
    std::vector<char> parallel(n * n, 0);
    std::vector<std::vector<std::size_t>> steepAfter(n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            parallel[a * n + b] = parallelPair(lines[a], lines[b], minSide) ? 1 : 0;
            if (at(b, a).steep) steepAfter[a].push_back(b);
        }
        std::stable_sort(steepAfter[a].begin(), steepAfter[a].end(),
                         [&](std::size_t p, std::size_t q) {
                             return std::pair(lines[p].onFrame, lines[p].length) >
                                    std::pair(lines[q].onFrame, lines[q].length);
                         });
    }
    // Whether line a closes the side between its crossings with lines c and d: the same for every
    // line b paired with a, so worked out once for each a. Kept at c * n + d as 2 * a + 1 when it
    // does, 2 * a when it does not.
    std::vector<std::uint32_t> closedByA(n * n, static_cast<std::uint32_t>(2 * n));
    const auto aCloses = [&](std::size_t a, std::size_t c, std::size_t d) {
        std::uint32_t& known = closedByA[c * n + d];
        if (known / 2 != a) {
            const bool closes =
                closesSide(lines[a], at(a, c).position, at(a, d).position, longSide);
            known = static_cast<std::uint32_t>(2 * a + (closes ? 1 : 0));
        }
        return known % 2 == 1;
    };
    std::vector<std::size_t> crossing;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            if (!parallel[a * n + b]) continue;
            // Lines crossing both whose stretch between them is a closed side. The rest are too
            // short to cover any stretch between the two (with room for rounding once more).
            const float shortest =
                kMinCoverage * kLengthMargin * kLengthMargin * leastGap(lines[a], lines[b], frame);
            crossing.clear();
            for (const std::size_t c : steepAfter[a]) {
                if (!lines[c].onFrame && lines[c].length < shortest) break;
                if (c == b || !at(c, b).near) continue;
                if (!closesSide(lines[c], at(c, a).position, at(c, b).position, longSide)) continue;
                crossing.push_back(c);
            }
            std::sort(crossing.begin(), crossing.end());
            for (std::size_t i = 0; i < crossing.size(); ++i) {
                for (std::size_t j = i + 1; j < crossing.size(); ++j) {
                    const std::size_t ci = crossing[i], di = crossing[j];
                    const EdgeLine& c = lines[ci];
                    const EdgeLine& d = lines[di];
                    if (!parallel[ci * n + di]) continue;
                    if (!aCloses(a, ci, di) ||
                        !closesSide(lines[b], at(b, ci).position, at(b, di).position, longSide)) {
                        continue;
                    }
                    const Quad quad = orderCorners(std::array<cv::Point2f, 4>{
                        at(a, ci).point, at(b, ci).point, at(b, di).point, at(a, di).point});
                    if (!isConvexQuad(quad) || quadArea(quad) < minArea) continue;
                    Outline outline;
                    const std::array<const EdgeLine*, 4> sides{&lines[a], &c, &lines[b], &d};
                    for (std::size_t k = 0; k < 4; ++k) {
                        outline.sides[k] = sideOn(*sides[k]);
                    }
                    outline.regionArea = quadArea(quad);
                    out.push_back(outline);
                    if (static_cast<int>(out.size()) >= maxCandidates) return out;
                }
            }
            if (!closedAtTheirEnds) continue;
            // Closed where both lines end, unless a line crossing both closes it there.
            const auto foundAt = [&](cv::Point2f endA, cv::Point2f endB) {
                return std::any_of(crossing.begin(), crossing.end(), [&](std::size_t d) {
                    const EdgeLine& line = lines[d];
                    return std::abs(cross(line.direction, endA - line.point)) < kEndsOnLine &&
                           std::abs(cross(line.direction, endB - line.point)) < kEndsOnLine;
                });
            };
            for (const std::size_t ci : crossing) {
                if (const auto outline = closedAtEnds(lines[a], lines[b], lines[ci], at(a, ci),
                                                      at(b, ci), frame, minArea, longSide, foundAt))
                    closedAtTheirEnds->push_back(*outline);
            }
        }
    }
    return out;
}

namespace {

// Which of the frame's edges a line meeting another at `corner` runs into from there, where that
// stretch of it is a side of a page cut by the frame: covered by the line, up to the frame's edge,
// and stopping at the corner.
std::optional<std::size_t> frameEdgeReached(const EdgeLine& line, float corner, cv::Size frame,
                                            const std::vector<const EdgeLine*>& frameEdges) {
    const auto span = spanInFrame(sideOn(line), frame, 0);
    if (!span) return std::nullopt;
    // The side lies where the line was seen.
    const float low = line.pieces.front()[0], high = line.pieces.back()[1];
    const float way = high - corner > corner - low ? 1.0f : -1.0f;
    const float exit = way > 0 ? (*span)[1] : (*span)[0];
    const float reach = runOnReach(std::abs(exit - corner));
    const auto covered = [&](float from, float to) {
        return line.coverage(std::min(from, to), std::max(from, to));
    };
    if (covered(corner, exit) < kMinCoverage ||
        covered(corner - way * 4, corner - way * (4 + reach)) > kMaxRunOn ||
        covered(exit - way * reach, exit) < 1 - kMaxRunOn) {
        return std::nullopt;
    }
    const cv::Point2f end = line.point + line.direction * exit;
    const auto off = [&](const EdgeLine* edge) {
        return std::abs(cross(edge->direction, end - edge->point));
    };
    return static_cast<std::size_t>(
        std::min_element(frameEdges.begin(), frameEdges.end(),
                         [&](const EdgeLine* p, const EdgeLine* q) { return off(p) < off(q); }) -
        frameEdges.begin());
}

// The outline's corners, when they make a convex quadrilateral in the order of its sides: sides
// taken in another order cross over.
std::optional<Quad> convexInOrder(const Outline& outline) {
    const auto corners = sideEnds(outline);
    if (!corners) return std::nullopt;
    const auto& c = *corners;
    float turn = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const float t = cross(c[(k + 1) % 4] - c[k], c[(k + 2) % 4] - c[(k + 1) % 4]);
        if (turn * t < 0 || t == 0) return std::nullopt;
        turn = t;
    }
    return orderCorners(c);
}

}  // namespace

std::vector<Outline> cornerCandidates(const std::vector<EdgeLine>& lines, cv::Size frame,
                                      double minArea) {
    std::vector<const EdgeLine*> frameEdges, pageLines;
    for (const EdgeLine& l : lines) (l.onFrame ? frameEdges : pageLines).push_back(&l);
    std::vector<Outline> out;
    if (frameEdges.size() != 4) return out;
    const cv::Rect2f inside(kEndsInside, kEndsInside,
                            static_cast<float>(frame.width) - 2 * kEndsInside,
                            static_cast<float>(frame.height) - 2 * kEndsInside);
    const auto add = [&](std::array<const EdgeLine*, 4> sides) {
        Outline outline;
        for (std::size_t k = 0; k < 4; ++k) outline.sides[k] = sideOn(*sides[k]);
        const auto quad = convexInOrder(outline);
        if (!quad || quadArea(*quad) < minArea) return;
        outline.regionArea = quadArea(*quad);
        out.push_back(outline);
    };
    for (std::size_t i = 0; i < pageLines.size(); ++i) {
        for (std::size_t j = i + 1; j < pageLines.size(); ++j) {
            const EdgeLine& a = *pageLines[i];
            const EdgeLine& b = *pageLines[j];
            if (std::abs(cross(a.direction, b.direction)) < kMinCrossSine) continue;
            const auto corner = meet(a, b);
            if (!corner || !inside.contains(*corner)) continue;
            const auto toA = frameEdgeReached(a, position(a, *corner), frame, frameEdges);
            const auto toB = frameEdgeReached(b, position(b, *corner), frame, frameEdges);
            if (!toA || !toB || *toA == *toB) continue;
            const EdgeLine* edgeA = frameEdges[*toA];
            const EdgeLine* edgeB = frameEdges[*toB];
            // The frame's edges meet square, or run side by side.
            if (std::abs(cross(edgeA->direction, edgeB->direction)) > 0.5f) {
                add({&a, edgeA, edgeB, &b});
                continue;
            }
            // Into opposite edges: one of the other two lies beyond the page.
            for (const EdgeLine* beyond : frameEdges) {
                if (beyond != edgeA && beyond != edgeB) add({&a, edgeA, beyond, &b});
            }
        }
    }
    return out;
}

namespace {

// How much of a side to tally: along it, or just past its corners too. A side only tried as a
// place for a side needs no more than the first.
enum class Reach { Along, PastCorners };

// How the side of an outline on `side`'s line between two corners scores, each part measured
// once. `steps` is room to work in.
const LineSampler::SideTally& tallySide(LineSampler& sampler, const SideLine& side,
                                        cv::Point2f corner0, cv::Point2f corner1, bool outsideLeft,
                                        std::vector<Step>& steps, Reach reach) {
    LineSampler::Profile& profile = sampler.along(side);
    const auto [known, added] = profile.sides.try_emplace(
        LineSampler::SideKey{corner0.x, corner0.y, corner1.x, corner1.y, outsideLeft});
    LineSampler::SideTally& tally = known->second;
    const bool pastWanted = reach == Reach::PastCorners && !tally.pastCounted;
    if (!added && !pastWanted) return tally;
    const cv::Size frame = sampler.frame();
    cv::Point2f dir = corner1 - corner0;
    const float length = static_cast<float>(cv::norm(dir));
    dir *= 1.0f / length;
    // The steps sampled along the side's line from position `from` to `to`, in that order.
    const auto forEachStep = [&](float from, float to, auto&& use) {
        const bool up = from <= to;
        const int first = up ? static_cast<int>(std::ceil(from / LineSampler::kSpacing))
                             : static_cast<int>(std::floor(from / LineSampler::kSpacing));
        const int last = up ? static_cast<int>(std::floor(to / LineSampler::kSpacing))
                            : static_cast<int>(std::ceil(to / LineSampler::kSpacing));
        const int by = up ? 1 : -1;
        for (int k = first; up ? k <= last : k >= last; k += by) {
            const LineSampler::Step* at = sampler.step(profile, k);
            if (!at || !at->valid) continue;
            use(outsideLeft ? Step{at->right, at->left, at->leftBlind}
                            : Step{at->left, at->right, at->rightBlind});
        }
    };

    // Along the visible part of the side, off the corners: what the steps past them are judged
    // against too.
    const float at0 = position(side, corner0), at1 = position(side, corner1);
    steps.clear();
    forEachStep(std::max(std::min(at0, at1) + 3, profile.inLow),
                std::min(std::max(at0, at1) - 3, profile.inHigh),
                [&](const Step& s) { steps.push_back(s); });
    tally.samples = static_cast<int>(steps.size());
    if (steps.size() < 3) return tally;
    cv::Vec3f mean(0, 0, 0);
    for (const auto& s : steps) mean += s.across();
    mean *= 1.0f / static_cast<float>(steps.size());
    const float contrast = static_cast<float>(cv::norm(mean));
    const cv::Vec3f axis = contrast > 0 ? mean * (1.0f / contrast) : cv::Vec3f(0, 0, 0);
    const float needed = std::max(kMinStep, 0.35f * contrast);
    const float neededSq = needed * needed;
    // The side's own step, or any clear step against the colour that one side of the line
    // keeps: a card's band turns the step's colour but not the desk's, a striped or
    // spotted desk turns it but not the paper's, and where the paper meets the desk's white
    // stripes the step is small but the paper's colour stays. Those colours are only needed,
    // and so only measured, where the side's own step fails.
    std::optional<cv::Vec3f> keptInside, keptOutside;
    const auto edgeAt = [&](const Step& s, bool pastCorner) {
        const cv::Vec3f d = s.across();
        if (axis.dot(d) >= needed) return true;
        const float stepSq = d.dot(d);
        const bool clear = stepSq >= neededSq;
        if (!clear && stepSq < kKeptStep * kKeptStep) return false;
        const float strayedSq = clear ? neededSq : kKeptShare * kKeptShare * stepSq;
        const auto kept = [&](const cv::Vec3f& colour, const cv::Vec3f& keptColour) {
            const cv::Vec3f off = colour - keptColour;
            return off.dot(off) < strayedSq;
        };
        if (!keptInside) keptInside = medianColour(steps, &Step::inside);
        if (kept(s.inside, *keptInside)) return true;
        // Past a corner on a busy desk, the outside's colour kept is the desk's pattern running
        // on, as all around.
        if (!clear || (pastCorner && sampler.busyDesk())) return false;
        if (!keptOutside) keptOutside = medianColour(steps, &Step::outside);
        return kept(s.outside, *keptOutside);
    };
    // Paper against a paper-coloured part of the desk shows no edge, and no lack of one.
    const auto unseen = [&](const Step& s) {
        const cv::Vec3f d = s.across();
        return s.outsideBlind && d.dot(d) < kKeptStep * kKeptStep;
    };
    if (added) {
        int leading = 0, trailing = 0;
        for (const Step& s : steps) {
            if (edgeAt(s, false)) {
                ++tally.supported;
                trailing = 0;
            } else if (unseen(s)) {
                ++tally.blind;
            } else {
                leading += tally.supported == 0 ? 1 : 0;
                ++trailing;
            }
        }
        tally.endGap = std::max(leading, trailing);
    }
    if (!pastWanted) return tally;

    // Just past each corner lying in the picture: a document's edge stops there.
    tally.pastCounted = true;
    const float pastLength = std::clamp(0.2f * length, 6.0f, 15.0f);
    for (const auto& [corner, away] : {std::pair{corner0, -dir}, std::pair{corner1, dir}}) {
        if (!inside(corner + away * (4 + pastLength), frame, LineSampler::kMargin)) continue;
        const float at = position(side, corner);
        const float sign = away.dot(side.direction) > 0 ? 1.0f : -1.0f;
        int missed = 0;
        bool brokenOff = false;
        forEachStep(at + sign * 4, at + sign * (4 + pastLength), [&](const Step& s) {
            ++tally.endSamples;
            // The same edge running on; a busy desk's texture is not. Whether the desk is busy
            // is only asked once an edge shows again after a break.
            if (brokenOff) return;
            if (!edgeAt(s, true)) {
                ++missed;
                return;
            }
            if (missed >= kRunOnBreak && sampler.busyDesk()) {
                brokenOff = true;
                return;
            }
            ++tally.endSteps;
            missed = 0;
        });
    }
    return tally;
}

// Room for the steps along any side: a side's steps lie in the picture, along no more than its
// diagonal. Reserved once, they are not copied over as they grow on each side.
std::vector<Step> stepRoom(const LineSampler& sampler) {
    const cv::Size frame = sampler.frame();
    std::vector<Step> steps;
    steps.reserve(
        static_cast<std::size_t>(std::hypot(frame.width, frame.height) / LineSampler::kSpacing) +
        2);
    return steps;
}

// The samples a side is judged on: those where an edge could be seen, unless they are few.
int judgedSamples(const LineSampler::SideTally& tally) {
    const int seen = tally.samples - tally.blind;
    return seen >= kMinSeen * tally.samples ? seen : tally.samples;
}

// One side of an outline, tried at other places: how much of it steps with its ends moved out
// (away from the outline's inside) by d0 and d1.
class SideProbe {
public:
    SideProbe(LineSampler& sampler, const Outline& outline,
              const std::array<cv::Point2f, 4>& corners, std::size_t i, std::vector<Step>& steps)
        : sampler_(sampler),
          side_(outline.sides[i]),
          steps_(steps),
          c0_(corners[(i + 3) % 4]),
          c1_(corners[i]) {
        const cv::Point2f along = c1_ - c0_;
        length_ = static_cast<float>(cv::norm(along));
        if (length_ < 4) return;
        const cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
        outward_ = cv::Point2f(-along.y / length_, along.x / length_);
        if (outward_.dot((c0_ + c1_) * 0.5f - centre) < 0) outward_ = -outward_;
    }

    bool longEnough() const { return length_ >= 4; }
    bool usable() const { return !side_.onFrame && longEnough(); }

    // Unmoved, the side itself: its line is sampled already.
    SideLine moved(float d0, float d1) const {
        if (d0 == 0 && d1 == 0) return side_;
        return sideThrough(c0_ + outward_ * d0, c1_ + outward_ * d1);
    }

    double support(float d0, float d1) {
        const SideLine line = moved(d0, d1);
        const bool outsideLeft = outward_.dot(cv::Point2f(-line.direction.y, line.direction.x)) > 0;
        const auto& tally = tallySide(sampler_, line, c0_ + outward_ * d0, c1_ + outward_ * d1,
                                      outsideLeft, steps_, Reach::Along);
        return tally.samples < 3 ? 0.0
                                 : static_cast<double>(tally.supported) / judgedSamples(tally);
    }

private:
    LineSampler& sampler_;
    const SideLine& side_;
    std::vector<Step>& steps_;
    cv::Point2f c0_, c1_, outward_;
    float length_ = 0;
};

}  // namespace

OutlineScore scoreOutline(LineSampler& sampler, const Outline& outline, double minSide) {
    OutlineScore score;
    const auto ends = sideEnds(outline);
    if (!ends) return score;
    const std::array<cv::Point2f, 4>& corners = *ends;
    const cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    int samples = 0, supported = 0, endSamples = 0, endSteps = 0;
    double weakest = 1;
    std::vector<Step> steps = stepRoom(sampler);
    // Shortest sides first: a weak side ends the scoring, and short ones cost least to look at.
    std::array<std::size_t, 4> order{0, 1, 2, 3};
    std::array<float, 4> lengths;
    for (std::size_t i = 0; i < 4; ++i) {
        lengths[i] = static_cast<float>(cv::norm(corners[i] - corners[(i + 3) % 4]));
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    for (const std::size_t i : order) {
        const SideLine& side = outline.sides[i];
        if (side.onFrame) continue;
        ++score.realSides;
        const cv::Point2f corner0 = corners[(i + 3) % 4], corner1 = corners[i];
        cv::Point2f dir = corner1 - corner0;
        const float length = static_cast<float>(cv::norm(dir));
        if (length < 4) return OutlineScore{};
        dir *= 1.0f / length;
        cv::Point2f outward(-dir.y, dir.x);
        if (outward.dot((corner0 + corner1) * 0.5f - centre) < 0) outward = -outward;

        const bool outsideLeft = outward.dot(cv::Point2f(-side.direction.y, side.direction.x)) > 0;
        const LineSampler::SideTally& tally =
            tallySide(sampler, side, corner0, corner1, outsideLeft, steps, Reach::PastCorners);
        if (tally.samples < 3) continue;
        const int judged = judgedSamples(tally);
        samples += judged;
        supported += tally.supported;
        weakest = std::min(weakest, static_cast<double>(tally.supported) / judged);
        if (weakest < minSide) return OutlineScore{};
        endSamples += tally.endSamples;
        endSteps += tally.endSteps;
        score.overshoot =
            std::max(score.overshoot, static_cast<double>(tally.endGap) / tally.samples);
    }
    if (samples == 0) return OutlineScore{};
    score.support = static_cast<double>(supported) / samples;
    score.extension = endSamples > 0 ? static_cast<double>(endSteps) / endSamples : 0;
    score.minSide = weakest;
    return score;
}

Outline snapSides(LineSampler& sampler, const Outline& outline, float reach,
                  SnapDirection direction) {
    const auto corners = sideEnds(outline);
    if (!corners) return outline;
    Outline out = outline;
    std::vector<Step> steps = stepRoom(sampler);
    for (std::size_t i = 0; i < 4; ++i) {
        SideProbe probe(sampler, outline, *corners, i, steps);
        if (!probe.usable()) continue;
        // Moved along its normal, then turned about its middle.
        float shift = 0, turn = 0;
        double best = probe.support(0, 0);
        if (best >= kSnapKeep) continue;
        const bool outwardOnly = direction == SnapDirection::Outward;
        for (float d = outwardOnly ? 0 : -reach; d <= reach; d += 1) {
            const double s = probe.support(d, d);
            if (s > best) {
                best = s;
                shift = d;
            }
        }
        for (float t = -reach; t <= reach; t += 1) {
            if (outwardOnly && (shift - t < 0 || shift + t < 0)) continue;
            const double s = probe.support(shift - t, shift + t);
            if (s > best) {
                best = s;
                turn = t;
            }
        }
        out.sides[i] = probe.moved(shift - turn, shift + turn);
    }
    return out;
}

std::vector<float> parallelEdges(LineSampler& sampler, const Outline& outline, std::size_t i,
                                 float from, float to, double minSupport) {
    std::vector<float> edges;
    const auto corners = sideEnds(outline);
    if (!corners) return edges;
    const float step = to >= from ? kEdgeStep : -kEdgeStep;
    const auto within = [&](float d) { return step > 0 ? d <= to : d >= to; };
    std::vector<Step> steps = stepRoom(sampler);
    SideProbe probe(sampler, outline, *corners, i, steps);
    // The frame's edge may move in, not out.
    if (!probe.usable() && !(step < 0 && probe.longEnough())) return edges;
    // The clearest place of each run of places stepping clearly.
    double before = 0, best = 0;
    float at = 0;
    for (float d = from; within(d - step); d += step) {
        const double s = within(d) ? probe.support(d, d) : 0.0;
        if (s >= minSupport && s > best) {
            best = s;
            at = d;
        }
        if (s < minSupport && before >= minSupport) {
            edges.push_back(at);
            best = 0;
            if (edges.size() == kMaxParallelEdges) break;
        }
        before = s;
    }
    return edges;
}

}  // namespace kv::analysis
