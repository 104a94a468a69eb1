#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "analysis/document_lines.h"
#include "analysis/document_outline.h"

namespace kv::analysis {

// Four-sided outlines closed by straight edges: two nearly parallel lines crossed by two others,
// each side covered by its line for a good part of its length (gaps allowed: fingers, shadows)
// and no short side's line running on past its corners (as the lines of a tiled or ruled desk
// do). Corners may lie outside the frame (a page cut by it), and one side may be the frame's
// edge, or two meeting at one of its corners (a page cut at that corner).
//
// Given `closedAtTheirEnds`, three lines also make outlines there, closed where the two crossed
// end together, unless a line crossing both closes them there: a document whose fourth side
// shows no line (a pale card against a patch of light, a card's end under the fingers holding
// it). Part of a document, or rows of print ending in line, are closed so too; the caller tells.
std::vector<Outline> lineCandidates(const std::vector<EdgeLine>& lines, cv::Size frame,
                                    double minArea, int maxCandidates,
                                    std::vector<Outline>* closedAtTheirEnds = nullptr);

// Outlines of pages the frame cuts at or across one of its corners, turned too far from the
// frame's edges for two of their sides to pair with them: two lines meeting in the picture, each
// ending there and running from there into the frame's edge, closed by the frame. Where they run
// into opposite edges, the edge beyond the page closes it, and the one between them cuts it.
std::vector<Outline> cornerCandidates(const std::vector<EdgeLine>& lines, cv::Size frame,
                                      double minArea);

struct OutlineScore {
    // Share of the real sides' length where the colour steps across them (where paper meets desk
    // of its own colour left out).
    double support = 0;
    // Share of the stretches just past the corners where the edge runs on (on a busy desk, until
    // it breaks off).
    double extension = 0;
    double minSide = 0;  // support of the weakest real side
    // Of the real sides, the largest share of one, from either end, along which the colour does
    // not step: a side running on past the document's corner to a line beyond it.
    double overshoot = 0;
    int realSides = 0;
    // A side found on the page beats the frame's edge standing in for it: fingers reaching in
    // from the frame join a page to it, but break only part of its own side.
    double value() const { return support - extension + 0.1 * realSides; }
};

// The colours either side of straight lines of the reduced picture, sampled once per line at
// fixed spacing along it, and how the sides on each line scored: the scoring looks at the same
// line, and often the same side, again for each outline it closes.
class LineSampler {
public:
    static constexpr float kSpacing = 1.5f;
    static constexpr float kMargin = 3.5f;

    // At one place along a line: the colours left and right of its direction, a pixel and a half
    // to three pixels off it, and whether each side is blind. Not valid, and nothing else set,
    // where those lie off the picture.
    struct Step {
        cv::Vec3f left, right;
        bool sampled = false;
        bool valid = false;
        bool leftBlind = false, rightBlind = false;
    };
    // How one side of an outline, a stretch of the line between two corners, scored: along it,
    // and just past its corners, once that is asked for.
    struct SideTally {
        int samples = 0, supported = 0, blind = 0;
        int endGap = 0;  // samples in a row with no step, from either end
        bool pastCounted = false;
        int endSamples = 0, endSteps = 0;
    };
    struct SideKey {
        float x0, y0, x1, y1;  // the corners
        bool outsideLeft;
        bool operator==(const SideKey&) const = default;
    };
    struct SideKeyHash {
        std::size_t operator()(const SideKey& k) const;
    };
    // Steps at positions (first + k) * kSpacing along the line from its point, each sampled when
    // first asked for: most lines cross the picture, and only their stretches along and just past
    // a side are ever looked at. The part of the line that lies inside the picture, less kMargin,
    // between the positions inLow and inHigh. The sides scored on the line so far: outlines
    // closed by the same lines share them.
    struct Profile {
        SideLine line;
        int first = 0;
        std::vector<Step> steps;
        float inLow = 0, inHigh = -1;
        std::unordered_map<SideKey, SideTally, SideKeyHash> sides;
    };

    // `blind` (may be empty) marks the parts of the desk with paper's colours, its stripes and
    // tiles: paper lying against them shows no edge there, and no lack of one. Those marked
    // kBlindFar count a little further from the line too: where a narrow stripe ends against a
    // page, it joins the page's part of the paper mask a little way.
    static constexpr std::uint8_t kBlindNear = 128;
    static constexpr std::uint8_t kBlindFar = 255;
    // `busyDesk`, when known already, is what busyDesk() would find.
    LineSampler(const cv::Mat& smallBgr, const cv::Mat& blind,
                std::optional<bool> busyDesk = std::nullopt)
        : bgr_(smallBgr), blind_(blind), busyDesk_(busyDesk) {}

    cv::Size frame() const { return bgr_.size(); }
    // Whether the desk is busy (stripes, checks, tiles), with steps against its own colours
    // everywhere; looked at when first asked.
    bool busyDesk();
    Profile& along(const SideLine& line);
    // The step at position k * kSpacing along the profile's line; nullptr off its part in the
    // picture.
    const Step* step(Profile& profile, int k) const {
        const auto i = static_cast<std::size_t>(k - profile.first);
        if (k < profile.first || i >= profile.steps.size()) return nullptr;
        Step& step = profile.steps[i];
        if (!step.sampled) sample(profile.line, k, step);
        return &step;
    }

private:
    struct Key {
        float px, py, dx, dy;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };

    std::uint8_t blindAt(cv::Point p) const;
    void sample(const SideLine& line, int k, Step& step) const;

    cv::Mat bgr_;
    cv::Mat blind_;
    std::optional<bool> busyDesk_;
    std::unordered_map<Key, Profile, KeyHash> profiles_;
};

// How much an outline on the reduced picture looks like a document's edge: a step in colour all
// along each side, of the same sign (a page's edge, not a printed rule or a texture) or against
// a colour one side of it keeps (the desk past a card's band, the paper past a striped desk),
// and no edge running on just past its corners; the unrelated steps of a busy desk there do not
// count.
// Scoring stops, with an empty score, at the first side supported less than minSide.
OutlineScore scoreOutline(LineSampler& sampler, const Outline& outline, double minSide = 0);

// Which way snapSides may move a side: either way, or only away from the outline's inside.
enum class SnapDirection { Either, Outward };

// The outline with each side moved and turned, by up to `reach` pixels at either end, to where the
// colour steps along most of it; a side stepping along nearly all of it stays. A plain area's
// outline, widened again from its core, lies a pixel or two off the document's edges either way;
// an outline on the print or band of a card whose edge is faint lies inside it.
Outline snapSides(LineSampler& sampler, const Outline& outline, float reach,
                  SnapDirection direction);

// How far out (from `from` to `to` pixels; negative is in) side i of the outline could be moved to
// a clear edge: parallel to it, stepping along at least `minSupport` of its length; the first few
// from `from`, each the clearest place of its edge. A side on the frame's edge only moves in.
std::vector<float> parallelEdges(LineSampler& sampler, const Outline& outline, std::size_t i,
                                 float from, float to, double minSupport);

}  // namespace kv::analysis
