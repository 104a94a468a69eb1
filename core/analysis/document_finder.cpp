// The page finder:
//
//   picture -> reduced copy (~480 px wide)
//     -> proposals from regions: desk model -> foreground mask -> regions -> four-sided
//        outlines (regions that are two documents touching are split first, a hand reaching in
//        from the frame is left out; a card's band alone proposes the card)
//     -> proposals from edges: long straight edges closing quadrilaterals (skipped when every
//        region of a plain desk is already a clearly outlined document), or two meeting in the
//        picture and running into the frame, which closes them (a page cut across a corner, on a
//        desk with no lines of its own); on a busy desk with paper's colours, the large plain
//        areas and paper-coloured areas too, their sides put on the nearby edges; on a plain
//        desk of paper's colours, pale pages the frame cuts, from regions of half the desk
//        model's contrast
//     -> every proposal scored by the colour step along its sides, weak ones dropped
//     -> overlapping proposals: the best of near-equal ones (the document itself, nearly as good,
//        before its reading widened by a strip of desk), none around two documents, none
//        widened by a strip of desk, then none inside another (a photo never beats its page)
//     -> a side on an edge inside a document (a card's band) moved out to its outer edge, a
//        weak side onto a faint edge just outside (a pale card on a light desk), a card found on
//        its text panel alone out to the edges that give it a card's proportions, a side on a line
//        printed just inside a pale margin out to the margin's edge
//     -> sides refined on the full picture -> checked -> the two pages of a spread joined
//     -> duplicates, and pieces of a document swung out past the frame, dropped

#include "analysis/document_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "analysis/desk_grid.h"
#include "analysis/disk_dilation.h"
#include "analysis/document_candidates.h"
#include "analysis/document_cards.h"
#include "analysis/document_checks.h"
#include "analysis/document_grow.h"
#include "analysis/document_lines.h"
#include "analysis/document_outline.h"
#include "analysis/document_plain.h"
#include "analysis/document_reduce.h"
#include "analysis/document_refine.h"
#include "analysis/document_segmentation.h"
#include "analysis/document_spreads.h"

namespace kv::analysis {
namespace {

constexpr int kSearchWidth = 480;
// Smallest document, as a share of the picture: a business card at arm's length.
constexpr double kMinAreaShare = 0.004;
// Largest card, as a share of the picture; how far past a card's text panel (a share of its size)
// its photo or band may reach, and how near (reduced pixels) an edge is the panel's own.
constexpr double kMaxCardShare = 0.08;
constexpr float kPanelReach = 0.7f;
constexpr float kPanelEdge = 2.0f;
// A side with a hand along this share of the band just inside it (reduced pixels deep), and as
// much just outside, has the hand on it; it moves in to the first edge stepping along kHandEdge
// of it (the fingers hide the rest) where it no longer has, cutting off no more than
// kDocumentCutOff of document showing past the hand.
constexpr float kBandNear = 3.0f;
constexpr float kBandFar = 6.0f;
constexpr double kHandAlong = 0.6;
constexpr double kHandEdge = 0.5;
constexpr double kDocumentCutOff = 0.2;
// Desk along this share of the band just inside a side, where the desk is unlike paper, is past
// the document.
constexpr double kDeskAlong = 0.6;
// Share of a refined outline's sides on sharp edges: a page on a low-contrast desk, or under a
// light gradient, keeps some way above it, a blob of desk texture or a shadow below.
constexpr double kMinEdgeSupport = 0.3;
// Times the outlines are chosen again without those whose sides did not hold on the full picture.
constexpr int kMaxRechoices = 2;
// A proposal is a document when the colour steps along most of its sides, along a good part of
// each, and not past its corners.
struct Rules {
    double minSupport;
    double minSideSupport;
    double maxExtension;
    // Sides of its own, not the frame's edge, the outline must show.
    int minRealSides = 2;
};
constexpr Rules kStrictRules{0.8, 0.5, 0.35};
// A region that differs from the desk and is shaped like its outline is evidence already; its
// edge may be broken by fingers, a pen, the frame, or a busy desk running on past its corners.
// A page the frame cuts on three sides shows one, which must then step clearly all along.
constexpr Rules kRegionRules{0.55, 0.15, 0.6, 1};
// A plain area of a busy desk is weaker evidence: a block of light tiles is one too.
constexpr Rules kPlainRules{0.7, 0.3, 0.5};
// An outline stepping this clearly along every side may have its edges run on this much further.
constexpr double kWholeSides = 0.95;
constexpr double kRunOnAllowance = 0.15;
// Stripes and tiles of a busy desk up to this wide (share of the picture's width) are not pages.
constexpr double kStripeShare = 0.025;
constexpr int kMaxLines = 120;
// Desk contrast (128 at the desk mask's threshold) of a pale page the frame cuts on a plain
// desk, and the rows of print closed over in it (reduced pixels).
constexpr std::uint8_t kFaintContrast = 64;
constexpr int kPrintRows = 7;
// Reduced pixels a plain area's side may lie off the document's edge, at either end, and a
// chosen outline's side inside a faint edge.
constexpr float kSnapReach = 2.0f;
constexpr float kFaintEdgeReach = 4.0f;
// A side stepping this clearly may still lie on a line printed just inside a pale margin.
constexpr double kMarginEdgeSupport = 0.95;
constexpr int kMaxCandidates = 20000;
// Proposals this alike are the same document; one mostly inside a larger one is part of it.
constexpr double kSameDocument = 0.7;
constexpr double kPartOf = 0.6;
constexpr double kClearlyBetter = 0.1;
// Where one outline lies in another, a side running on past a document's corner costs this much
// for the share of it that does not step.
constexpr double kOvershootCost = 0.4;
// Scores this close are as good as each other; more than this share of something is most of it.
constexpr double kAsGood = 0.02;
constexpr double kMostly = 0.5;
// Reduced pixels between what is printed on a document and its edges.
constexpr float kClearOfSides = 2.5f;
// Two documents overlap this little, if at all.
constexpr double kApart = 0.2;
// Sides this near parallel (the sine of the angle between them) run along each other.
constexpr float kInLineSine = 0.05f;
// A region outline that steps in colour along nearly all of every side and stops at its corners.
constexpr double kClearSupport = 0.9;
constexpr double kClearSide = 0.75;
constexpr double kClearExtension = 0.1;
// A page cut at a corner of the frame shows two sides of its own, and so does a band of desk
// between a document or a shadow and that corner, or a light patch there: they must step clearly
// all along and stop at the corner they meet in, whether straight edges or a region show them.
constexpr Rules kCutAtACornerRules{kClearSupport, kClearSupport, kClearExtension};
// Foreground left outside clear region outlines, as a share of the smallest document, that asks
// for the straight edges after all; and how far a region's edge strays from its outline (reduced
// pixels).
constexpr double kMaxUnexplained = 0.5;
constexpr int kRegionEdgeStray = 2;

using Contour = std::vector<cv::Point>;

struct Proposal {
    Outline outline;
    const Rules* rules;
};

Outline toPicture(const Outline& small, const ReducedPicture& reduced, cv::Size frame) {
    Outline out = small;
    for (auto& side : out.sides) {
        side.point = reduced.toPicture(side.point);
        if (!side.onFrame) continue;
        // The frame's own edge, exactly.
        const bool vertical = std::abs(side.direction.x) < std::abs(side.direction.y);
        const auto w = static_cast<float>(frame.width);
        const auto h = static_cast<float>(frame.height);
        if (vertical) {
            side.direction = cv::Point2f(0, 1);
            side.point = cv::Point2f(side.point.x < w / 2 ? 0.0f : w, 0);
        } else {
            side.direction = cv::Point2f(1, 0);
            side.point = cv::Point2f(0, side.point.y < h / 2 ? 0.0f : h);
        }
    }
    return out;
}

// The documents in a region that is not one document alone: pieces joined by narrow necks
// (documents a few pixels apart) or carrying thin parts (a hand, a pen) come apart when the
// region is eroded; each core is grown back inside the region. The least erosion that gives
// whole documents wins.
std::vector<Outline> splitRegion(const Contour& contour, double minArea, cv::Size frame,
                                 FrameSides frameSides) {
    const cv::Rect box = cv::boundingRect(contour);
    const cv::Rect padded(box.x - 1, box.y - 1, box.width + 2, box.height + 2);
    cv::Mat region = cv::Mat::zeros(padded.size(), CV_8UC1);
    cv::drawContours(region, std::vector<Contour>{contour}, 0, cv::Scalar(255), cv::FILLED,
                     cv::LINE_8, cv::noArray(), 0, -padded.tl());
    cv::Mat distance;
    cv::distanceTransform(region, distance, cv::DIST_L2, 3);
    for (const float radius : {2.0f, 3.5f, 5.5f, 8.0f}) {
        cv::Mat core = distance > radius;
        std::vector<Contour> cores;
        cv::findContours(core, cores, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        std::erase_if(cores, [&](const Contour& c) { return cv::contourArea(c) < minArea / 4; });
        if (cores.empty()) break;
        const int grow = static_cast<int>(std::ceil(radius)) * 2 + 1;
        std::vector<Outline> outlines;
        for (std::size_t i = 0; i < cores.size(); ++i) {
            cv::Mat piece = cv::Mat::zeros(region.size(), CV_8UC1);
            cv::drawContours(piece, cores, static_cast<int>(i), cv::Scalar(255), cv::FILLED);
            piece = dilateByDisk(piece, grow) & region;
            std::vector<Contour> outer;
            cv::findContours(piece, outer, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, padded.tl());
            for (const Contour& c : outer) {
                if (cv::contourArea(c) < minArea) continue;
                const auto outline = outlineRegion(c, frame, frameSides);
                if (looksWhole(outline, frame)) outlines.push_back(*outline);
            }
        }
        if (!outlines.empty()) return outlines;
    }
    return {};
}

// The documents in a region once the skin in it is left out: a hand holding a document, its
// fingers over it or its palm beside it, joins the two into one region.
std::vector<Outline> withoutSkin(const Contour& contour, const cv::Mat& skin, double minArea,
                                 FrameSides frameSides) {
    const cv::Rect box = cv::boundingRect(contour);
    cv::Mat piece = cv::Mat::zeros(box.size(), CV_8UC1);
    cv::drawContours(piece, std::vector<Contour>{contour}, 0, cv::Scalar(255), cv::FILLED,
                     cv::LINE_8, cv::noArray(), 0, -box.tl());
    // Without a hand's worth of skin, the region as it is says all.
    const cv::Mat hand = piece & skin(box);
    if (cv::countNonZero(hand) < minArea / 8) return {};
    piece.setTo(0, hand);
    cv::morphologyEx(piece, piece, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<Contour> parts;
    cv::findContours(piece, parts, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, box.tl());
    std::vector<Outline> outlines;
    for (const Contour& c : parts) {
        if (cv::contourArea(c) < minArea) continue;
        const auto outline = outlineRegion(c, skin.size(), frameSides);
        if (looksWhole(outline, skin.size())) {
            outlines.push_back(*outline);
            continue;
        }
        // Without the hand, a pen may still join what it held to what it lies across; what is
        // left reaching in from the frame is the sleeve.
        if (touchesFrame(cv::boundingRect(c), skin.size())) continue;
        for (const Outline& part : splitRegion(c, minArea, skin.size(), frameSides))
            outlines.push_back(part);
    }
    return outlines;
}

// The rules an outline is held to: a page cut at a corner of the frame, or what passes for one,
// is held to stricter ones.
const Rules* rulesFor(const Outline& outline, const Rules& rules) {
    return cutAtACorner(outline) ? &kCutAtACornerRules : &rules;
}

// The outer contours of a mask's regions once the mask is opened (in place) by a 3 x 3 square.
std::vector<Contour> openedRegions(cv::Mat& mask) {
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<Contour> regions;
    cv::findContours(mask, regions, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return regions;
}

// Adds the outlines of a mask's regions (the mask the frame's size, as the skin mask is); returns
// how many regions were not one whole document.
int addRegions(const std::vector<Contour>& regions, const cv::Mat& skin, double minArea,
               const Rules& rules, std::vector<Proposal>& proposals,
               FrameSides frameSides = FrameSides::Fallback) {
    const cv::Size frame = skin.size();
    int notWhole = 0;
    for (const Contour& region : regions) {
        if (cv::contourArea(region) < minArea) continue;
        const auto outline = outlineRegion(region, frame, frameSides);
        const bool whole = looksWhole(outline, frame);
        if (whole) {
            proposals.push_back({*outline, rulesFor(*outline, rules)});
        } else {
            ++notWhole;
            for (const Outline& part : splitRegion(region, minArea, frame, frameSides)) {
                proposals.push_back({part, rulesFor(part, rules)});
            }
        }
        // Hands reach in from the frame; a skin-coloured part of a document lying on the desk is
        // no hand.
        if (whole && !touchesFrame(cv::boundingRect(region), frame)) continue;
        for (const Outline& part : withoutSkin(region, skin, minArea, frameSides)) {
            proposals.push_back({part, rulesFor(part, rules)});
        }
    }
    return notWhole;
}

// Pages the frame cuts that differ from a plain desk of paper's colours too little for the desk
// model (a cream page on light grey): regions of half its contrast, their print closed over (rows
// of print reaching the frame bite into them), outlined with the frame's edges for the sides it
// cuts off. A whole document shows its own edges, and there these regions would only add rivals to
// its outline.
void addFaintCutPages(const DocumentMasks& masks, double minArea,
                      std::vector<Proposal>& proposals) {
    cv::Mat faint = masks.deskContrast > kFaintContrast;
    cv::morphologyEx(faint, faint, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kPrintRows, kPrintRows)));
    std::vector<Proposal> found;
    addRegions(openedRegions(faint), masks.skin, minArea, kStrictRules, found,
               FrameSides::BeforeShortRuns);
    for (const Proposal& p : found) {
        if (cutByFrame(p.outline)) proposals.push_back(p);
    }
}

// Removes the parts of a mask narrower than 2 * radius (a morphological opening by a disk, done
// with two distance transforms so its cost does not grow with the radius).
void openMask(cv::Mat& mask, double radius) {
    cv::Mat distance;
    cv::distanceTransform(mask, distance, cv::DIST_L2, 3);
    cv::Mat outsideCore = distance <= radius;
    cv::distanceTransform(outsideCore, distance, cv::DIST_L2, 3);
    mask = distance <= radius;
}

double overlapShare(const Quad& part, const Quad& whole) {
    const double area = quadArea(part);
    return area > 0 ? overlapArea(part, whole) / area : 0;
}

struct Scored {
    Outline outline;
    Quad quad;
    OutlineScore score;
    double area;
};

// A photo or a table on a page lies within its edges; a wrong reading of the page (a side on a
// shadow or a line of print) shares a side with it. Where the frame cuts the page, it may cut
// what is printed on the page too.
bool printedOn(const Scored& inner, const Scored& outer) {
    const cv::Point2f centre = quadCentre(outer.quad);
    for (const SideLine& side : outer.outline.sides) {
        if (side.onFrame) continue;
        cv::Point2f inward(-side.direction.y, side.direction.x);
        if (inward.dot(centre - side.point) < 0) inward = -inward;
        for (const cv::Point2f& p : inner.quad.corners) {
            if (inward.dot(p - side.point) < kClearOfSides) return false;
        }
    }
    return true;
}

// How good an outline is: as scored, or, told from another lying in it or around it, less what
// its sides run on past the document.
using Valuation = double (*)(const OutlineScore&);
double asScored(const OutlineScore& s) {
    return s.value();
}
double againstNested(const OutlineScore& s) {
    return s.value() - kOvershootCost * s.overshoot;
}

bool passes(const OutlineScore& s, const Rules& rules) {
    // Clear steps all along every side: the edges may run on further past the corners, as a
    // receipt's do along the stripes of a desk it lies against.
    const double maxExtension =
        rules.maxExtension + (s.minSide >= kWholeSides ? kRunOnAllowance : 0);
    const bool sidesShown =
        s.realSides >= 2 || (s.realSides >= rules.minRealSides && s.support >= kClearSupport &&
                             s.extension <= kClearExtension);
    return sidesShown && s.support >= rules.minSupport && s.minSide >= rules.minSideSupport &&
           s.extension <= maxExtension;
}

// The proposals passing their rules, scored.
void scoreProposals(LineSampler& sampler, const std::vector<Proposal>& proposals,
                    std::vector<Scored>& scored) {
    for (const auto& [outline, rules] : proposals) {
        const auto quad = outlineCorners(outline);
        if (!quad || tooThin(*quad) || crossesFrame(outline)) continue;
        const OutlineScore s = scoreOutline(sampler, outline, rules->minSideSupport);
        if (!passes(s, *rules)) continue;
        scored.push_back({outline, *quad, s, quadArea(*quad)});
    }
}

// Outlines closed where their lines end stand in only for documents nothing else outlines: one
// sharing more than a fifth of the area of both with another outline, or with one of them kept
// before, is another reading of that document (a part of it, a card's panel beside its band).
// Rows of print within a document are left to the rules for nested outlines.
void addUncovered(LineSampler& sampler, const std::vector<Outline>& outlines, cv::Size frame,
                  std::vector<Scored>& scored) {
    std::vector<Proposal> proposals;
    for (const Outline& o : outlines) proposals.push_back({o, rulesFor(o, kStrictRules)});
    std::vector<Scored> candidates;
    scoreProposals(sampler, proposals, candidates);
    // Those of `scored`, each clipped to the frame when first compared.
    std::vector<FramePart> parts;
    for (const Scored& c : candidates) {
        FramePart part = framePart(c.quad, frame);
        const auto overlaps = [&](std::size_t i) {
            if (i == parts.size()) parts.push_back(framePart(scored[i].quad, frame));
            return jaccard(part, parts[i]) > kApart;
        };
        std::size_t i = 0;
        while (i < scored.size() && !overlaps(i)) ++i;
        if (i < scored.size()) continue;
        scored.push_back(c);
        parts.push_back(std::move(part));
    }
}

// Cards from their bands, where no region shows them already.
void addCards(LineSampler& sampler, const cv::Mat& foreground, const std::vector<Contour>& regions,
              const cv::Mat& skin, double minArea, const std::vector<Scored>& scored,
              std::vector<Proposal>& proposals) {
    for (const auto& [card, plain] : cardsFromBands(foreground, regions, minArea)) {
        const auto quad = outlineCorners(card);
        // Fingers are bands too: the card beside them is the hand.
        if (!quad || mostlySkin(*quad, skin)) continue;
        const bool shown = std::any_of(scored.begin(), scored.end(), [&](const Scored& s) {
            return jaccard(s.quad, *quad, foreground.size()) > kSameDocument;
        });
        if (shown) continue;
        // A plain card's sides off the band are placed by its proportions alone; its edges show
        // where they are.
        if (plain) {
            proposals.push_back(
                {snapSides(sampler, card, kFaintEdgeReach, SnapDirection::Either), &kStrictRules});
        } else {
            proposals.push_back({card, &kRegionRules});
        }
    }
}

// Foreground pixels outside the outlines (and the few pixels either side of them that a
// region's edge strays by).
int unexplained(const cv::Mat& foreground, const std::vector<Scored>& scored) {
    cv::Mat rest = foreground.clone();
    for (const Scored& s : scored) {
        std::vector<cv::Point> corners;
        for (const auto& c : s.quad.corners) corners.emplace_back(cvRound(c.x), cvRound(c.y));
        cv::fillConvexPoly(rest, corners, cv::Scalar(0));
        cv::polylines(rest, std::vector<std::vector<cv::Point>>{corners}, true, cv::Scalar(0),
                      2 * kRegionEdgeStray + 1);
    }
    return cv::countNonZero(rest);
}

// A region outline this clear needs no second opinion from the straight edges.
bool clearlyDocument(const OutlineScore& s) {
    return s.realSides >= 2 && s.support >= kClearSupport && s.minSide >= kClearSide &&
           s.extension <= kClearExtension;
}

// Every side of the inner outline runs along a side of the outer one: a document that lies in line
// with another inside an outline around both, not a piece of one cut off by what lies across it.
bool inLine(const Outline& inner, const Outline& outer) {
    return std::all_of(inner.sides.begin(), inner.sides.end(), [&](const SideLine& a) {
        return std::any_of(outer.sides.begin(), outer.sides.end(), [&](const SideLine& b) {
            return std::abs(a.direction.cross(b.direction)) < kInLineSine;
        });
    });
}

// An outline around two documents that reach its sides, each scoring at least as well or stepping
// along clearly more of its sides (the outline does not step where it crosses the desk between
// them), with desk between them: the frame or a line of the desk closing around both. (A photo
// across a page closes two outlines on the page too, with the photo between them.) On a plain
// desk, whole documents lying in line need only step along more of their sides: the lines through
// both run on past each one's corners, which costs each what the outline around both loses
// crossing the desk between them.
bool aroundTwoDocuments(const Scored& s, const std::vector<Scored>& all, const cv::Mat& desk,
                        bool plainDesk) {
    std::vector<const Quad*> within;
    for (const Scored& d : all) {
        const bool asGood = d.score.value() >= s.score.value() ||
                            d.score.support >= s.score.support + kClearlyBetter ||
                            (plainDesk && !cutByFrame(d.outline) && inLine(d.outline, s.outline) &&
                             d.score.support >= s.score.support + kAsGood);
        if (d.area >= s.area || !asGood || overlapShare(d.quad, s.quad) <= kPartOf ||
            printedOn(d, s)) {
            continue;
        }
        const bool apart = std::any_of(within.begin(), within.end(), [&](const Quad* other) {
            return overlapShare(d.quad, *other) < kApart && overlapShare(*other, d.quad) < kApart &&
                   deskBetween(desk, d.quad, *other);
        });
        if (apart) return true;
        within.push_back(&d.quad);
    }
    return false;
}

// A card's outline, its colour stepping clearly along every side.
bool clearCard(const Scored& s, double maxCardArea) {
    return s.area <= maxCardArea && s.score.support >= kClearSupport &&
           s.score.minSide >= kClearSide;
}

// The larger outline is the smaller, which scores no worse than by `margin` and reaches its sides,
// with a strip of desk added: closed on the frame or a line of the desk instead of the document's
// own side.
bool widenedByDesk(const Scored& larger, const Scored& smaller, const cv::Mat& smallBgr,
                   double margin, Valuation value) {
    return smaller.area < larger.area && value(smaller.score) >= value(larger.score) - margin &&
           overlapShare(smaller.quad, larger.quad) > kPartOf && !printedOn(smaller, larger) &&
           deskAdded(smallBgr, smaller.quad, larger.quad);
}

// How much worse than the larger outline the smaller may score and still be what the larger
// widens by a strip of desk. On a busy desk, where the strip is the desk's texture, the pattern's
// lines run on past the page's corners and cost the page what a side closed on the pattern or the
// frame does not. Not for cards: their photo and band are no plain area either, and the text panel
// alone would win.
double widenedMargin(const Scored& larger, const Scored& smaller, const cv::Mat& plain,
                     double maxCardArea) {
    const bool texture = !plain.empty() && larger.area > maxCardArea &&
                         smaller.area < larger.area &&
                         addedForeground(plain, smaller.quad, larger.quad) < kMostly;
    return texture ? kClearlyBetter : 0;
}

// The larger outline also holds a document lying apart from the smaller one, scoring at least as
// well: it closes around both, and is no reading of the smaller one's document.
bool holdsAnother(const Scored& larger, const Scored& smaller, const std::vector<Scored>& all,
                  const cv::Mat& desk) {
    return std::any_of(all.begin(), all.end(), [&](const Scored& other) {
        return other.area < larger.area &&
               againstNested(other.score) >= againstNested(larger.score) &&
               overlapShare(other.quad, larger.quad) > kPartOf &&
               overlapShare(other.quad, smaller.quad) < kApart &&
               overlapShare(smaller.quad, other.quad) < kApart &&
               deskBetween(desk, other.quad, smaller.quad);
    });
}

// The scored proposals that are documents, each once. `plain` marks the plain areas of a busy
// desk with paper's colours (empty elsewhere); `grid` is the desk's tiling, where lines were
// looked for; `plainDesk` says the desk shows no lines of its own.
std::vector<Scored> bestOutlines(std::vector<Scored> scored, const cv::Mat& smallBgr,
                                 const cv::Mat& desk, const cv::Mat& plain, const DeskGrid* grid,
                                 bool plainDesk) {
    const cv::Size frame = smallBgr.size();
    const double maxCardArea = kMaxCardShare * frame.area();
    std::sort(scored.begin(), scored.end(),
              [](const Scored& a, const Scored& b) { return a.score.value() > b.score.value(); });
    std::vector<Scored> distinct;
    std::vector<FramePart> distinctParts;  // each one's part in the frame
    for (const Scored& s : scored) {
        FramePart part = framePart(s.quad, frame);
        const auto seenPart =
            std::find_if(distinctParts.begin(), distinctParts.end(),
                         [&](const FramePart& d) { return jaccard(d, part) > kSameDocument; });
        if (seenPart == distinctParts.end()) {
            distinct.push_back(s);
            distinctParts.push_back(std::move(part));
            continue;
        }
        Scored& seen = distinct[static_cast<std::size_t>(seenPart - distinctParts.begin())];
        if (widenedByDesk(seen, s, smallBgr, kAsGood, asScored) &&
            // Scoring a little worse, it needs the desk model's word too: a card's dark band
            // looks like a dark desk beside the card's pale body.
            addedForeground(desk, s.quad, seen.quad) < kMostly) {
            seen = s;
            *seenPart = std::move(part);
        }
    }
    // Judged on the whole list before any leaves it.
    std::vector<Scored> whole;
    for (const Scored& s : distinct) {
        if (!aroundTwoDocuments(s, distinct, desk, plainDesk)) whole.push_back(s);
    }
    distinct = std::move(whole);
    // Of two proposals where one lies in the other, a clearly weaker one is a wrong reading of
    // the same document (a side taken from a shadow, the frame, a line of the desk), unless it
    // is the document and the other what is printed on it (clear of its sides, or the band or
    // photo of a card stepping clearly along every side, whose edge may run on along a shadow's),
    // or it passes for a document on its own and the other closes around it and another
    // document apart from it (a page and the receipt beside it). Weighed here, a side running on
    // past the document's corner to a line beyond costs what of it does not step.
    std::vector<Scored> strong;
    for (const Scored& s : distinct) {
        const bool beaten = std::any_of(distinct.begin(), distinct.end(), [&](const Scored& d) {
            if (widenedByDesk(s, d, smallBgr, widenedMargin(s, d, plain, maxCardArea),
                              againstNested)) {
                return true;
            }
            if (againstNested(d.score) < againstNested(s.score) + kClearlyBetter) return false;
            const Quad& smaller = d.area < s.area ? d.quad : s.quad;
            const Quad& larger = d.area < s.area ? s.quad : d.quad;
            if (overlapShare(smaller, larger) <= kPartOf) return false;
            if (d.area < s.area) return !printedOn(d, s) && !clearCard(s, maxCardArea);
            return !(passes(s.score, kStrictRules) && holdsAnother(d, s, distinct, desk));
        });
        if (!beaten) strong.push_back(s);
    }
    distinct = std::move(strong);
    std::sort(distinct.begin(), distinct.end(),
              [](const Scored& a, const Scored& b) { return a.area > b.area; });
    std::vector<const Scored*> kept;
    for (const Scored& s : distinct) {
        // Part of one kept, or made of parts of several lying side by side: a card's band and
        // the next card's panel in line read as one strip. Less of it will do where what covers
        // it scores clearly better: a strip of desk closed on the side of a document beside it.
        double covered = 0, coveredByBetter = 0;
        for (const Scored* k : kept) {
            const double share = overlapShare(s.quad, k->quad);
            covered += share;
            if (k->score.value() >= s.score.value() + kClearlyBetter) coveredByBetter += share;
        }
        if (covered > kPartOf || coveredByBetter > kApart) continue;
        // A block of tiles closed on the side of a larger document lying beside it.
        const auto tilesBeside = [&](const Scored* k) {
            const auto side = sideClosedOn(s.outline, s.quad, k->quad);
            return side && grid->holdsTiles(s.outline, s.quad, *side);
        };
        if (grid && std::any_of(kept.begin(), kept.end(), tilesBeside)) continue;
        kept.push_back(&s);
    }
    std::vector<Scored> chosen;
    for (const Scored* k : kept) chosen.push_back(*k);
    return chosen;
}

// The refined documents, largest first by what shows of them, without the duplicates and the
// pieces of a document that a refined side swung out past the frame.
std::vector<Quad> eachOnce(const std::vector<Quad>& found, cv::Size picture) {
    struct Shown {
        const Quad* quad;
        FramePart part;
    };
    std::vector<Shown> shown;
    for (const Quad& q : found) shown.push_back({&q, framePart(q, picture)});
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Shown& a, const Shown& b) { return a.part.area > b.part.area; });
    std::vector<const Shown*> kept;
    std::vector<Quad> quads;
    for (const Shown& s : shown) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const Shown* k) {
            const double common = polygonArea(clipConvex(s.part.polygon, k->part.polygon));
            // The same document (overlapping by more than half their union), or a piece of it.
            return common > 0.5 * (s.part.area + k->part.area - common) ||
                   common > kPartOf * s.part.area;
        });
        if (duplicate) continue;
        kept.push_back(&s);
        quads.push_back(*s.quad);
    }
    return quads;
}

// A chosen outline with a weak side may lie on the print or band of a document whose edge is
// faint there (a pastel card on a light desk, which the edge search missed): its sides are put
// on the steps just outside, where that makes it clearly a document.
void snapWeakSides(LineSampler& sampler, std::vector<Outline>& outlines) {
    for (Outline& outline : outlines) {
        const OutlineScore before = scoreOutline(sampler, outline);
        if (before.minSide >= kClearSupport) continue;
        const Outline snapped =
            snapSides(sampler, outline, kFaintEdgeReach, SnapDirection::Outward);
        const OutlineScore after = scoreOutline(sampler, snapped);
        if (after.value() > before.value() + kAsGood && passes(after, kStrictRules)) {
            outline = snapped;
        }
    }
}

// On a desk of paper's colours, a pale document's margin passes for desk at the reduced size, and
// a side may be found on a line printed just inside it (a card's pattern, a row of print),
// stepping as clearly as the edge: each side moves out to the outermost clear edge just outside,
// where the outline stays as good.
void takeInPaleMargins(LineSampler& sampler, std::vector<Outline>& outlines) {
    for (Outline& outline : outlines) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (outline.sides[i].onFrame) continue;
            const auto quad = outlineCorners(outline);
            if (!quad) break;
            const std::vector<float> edges =
                parallelEdges(sampler, outline, i, 1.0f, kFaintEdgeReach, kMarginEdgeSupport);
            if (edges.empty()) continue;
            Outline widened = outline;
            moveSide(widened.sides[i], quadCentre(*quad), edges.back());
            const OutlineScore after = scoreOutline(sampler, widened);
            if (passes(after, kStrictRules) &&
                after.value() >= scoreOutline(sampler, outline).value() - kAsGood) {
                outline = widened;
            }
        }
    }
}

// A card found on its text panel alone, its photo's or band's edge taken for a side: the card,
// where the edges outside close on a card's proportions as clearly.
void completeCards(LineSampler& sampler, std::vector<Outline>& outlines, double maxArea) {
    for (Outline& outline : outlines) {
        const auto quad = outlineCorners(outline);
        if (!quad || quadArea(*quad) > maxArea || cutByFrame(outline) || cardShaped(outline))
            continue;
        const float reach = kPanelReach * static_cast<float>(std::sqrt(quadArea(*quad)));
        std::array<std::vector<float>, 4> edges;
        for (std::size_t i = 0; i < 4; ++i)
            edges[i] = parallelEdges(sampler, outline, i, kPanelEdge, reach, kClearSupport);
        double best = scoreOutline(sampler, outline).value() - kAsGood;
        for (const Outline& card : cardsAround(outline, edges)) {
            const OutlineScore s = scoreOutline(sampler, card);
            if (s.value() > best && passes(s, kStrictRules) && s.minSide >= kClearSide) {
                best = s.value();
                outline = card;
            }
        }
    }
}

// The foreground split into the hand (skin) and the rest, where documents show.
struct OvershootMasks {
    cv::Mat hand, document;
    bool deskUnlikePaper = false;
};

// Whether side i of the outline runs on past the document: over the hand holding it, or onto
// the desk.
bool overshoots(const Outline& outline, const Quad& quad, std::size_t i,
                const OvershootMasks& masks) {
    const double hand = sideStripShare(masks.hand, outline, quad, i, kBandNear, kBandFar);
    if (hand >= kHandAlong) {
        // Past a side cut by the frame the hand is out of sight; a card's print may have skin's
        // colours, but the desk past it has not.
        return outline.sides[i].onFrame ||
               sideStripShare(masks.hand, outline, quad, i, -kBandNear, -kBandFar) >= kHandAlong;
    }
    // Where the desk is unlike paper, desk along the inside of a side is past the document: the
    // side follows a pen lying across it. A card's band may have a desk colour.
    const double document = sideStripShare(masks.document, outline, quad, i, kBandNear, kBandFar);
    return masks.deskUnlikePaper && hand + document < 1 - kDeskAlong && !cardShaped(outline);
}

// A hand holding a document down joins the document's region from its edge on to the frame or to
// the fingertips, and a pen lying across it draws a side along itself: such a side moves in to an
// edge of the document's own, where what it cuts off is hand, pen and desk.
void trimOvershoots(LineSampler& sampler, std::vector<Outline>& outlines,
                    const OvershootMasks& masks) {
    for (Outline& outline : outlines) {
        for (std::size_t i = 0; i < 4; ++i) {
            const auto quad = outlineCorners(outline);
            if (!quad) break;
            if (!overshoots(outline, *quad, i, masks)) continue;
            const float reach = static_cast<float>(std::sqrt(quadArea(*quad)));
            for (const float d : parallelEdges(sampler, outline, i, -kBandFar, -reach, kHandEdge)) {
                if (sideStripShare(masks.document, outline, *quad, i, 0, -d) > kDocumentCutOff)
                    continue;
                Outline trimmed = outline;
                moveSide(trimmed.sides[i], quadCentre(*quad), d);
                const auto inside = outlineCorners(trimmed);
                if (inside && !overshoots(trimmed, *inside, i, masks) &&
                    passes(scoreOutline(sampler, trimmed), kStrictRules)) {
                    outline = trimmed;
                    break;
                }
            }
        }
    }
}

// Each outline with its sides refined on the full picture; none where they do not hold there.
std::vector<std::optional<Quad>> refineOnPicture(const cv::Mat& picture,
                                                 const ReducedPicture& reduced,
                                                 const std::vector<Outline>& outlines) {
    const float radius = 1.5f * static_cast<float>(reduced.factor) + 3.0f;
    std::vector<std::optional<Quad>> quads;
    for (const Outline& outline : outlines) {
        const auto refined =
            refineOutline(picture, toPicture(outline, reduced, picture.size()), radius);
        if (refined && refined->edgeSupport >= kMinEdgeSupport &&
            mostlyInside(refined->quad, picture.size())) {
            quads.push_back(refined->quad);
        } else {
            quads.emplace_back();
        }
    }
    return quads;
}

// How far the search goes: straight edges only where the desk model's regions leave something
// unexplained, or always.
enum class Search { Quick, Whole };

std::vector<Quad> findDocumentsOn(const cv::Mat& picture, Search search) {
    const ReducedPicture reduced = reducePicture(picture, kSearchWidth);
    DocumentMasks masks = segmentDocuments(reduced.bgr);
    if (masks.desk.empty()) return {};
    const cv::Size small = masks.desk.size();
    const double minArea = kMinAreaShare * small.area();

    std::vector<Proposal> proposals;
    const std::vector<Contour> deskRegions = openedRegions(masks.desk);
    const int notWhole = addRegions(deskRegions, masks.skin, minArea, kRegionRules, proposals);
    std::vector<Scored> scored;
    // A page passes for desk where the desk has paper's colours; on a busy desk, its plain area
    // still shows it. Opened wider than the desk's stripes and tiles, the plain areas are pages of
    // the desk's own colours. A square does, pages being far wider than the stripes; `openMask`'s
    // disk costs ten times as much.
    std::optional<bool> busy;
    if (!masks.unlikePaper) busy = busyDesk(reduced.bgr);
    const bool busyPaperDesk = busy.value_or(false);
    cv::Mat plain, plainAreas;
    if (busyPaperDesk) {
        plain = plainMask(reduced.bgr);
        const int width = 2 * static_cast<int>(kStripeShare * small.width) + 1;
        cv::morphologyEx(plain, plainAreas, cv::MORPH_OPEN,
                         cv::getStructuringElement(cv::MORPH_RECT, cv::Size(width, width)));
    }
    // The paper mask holds pages and the desk's paper-coloured stripes and tiles alike; opened, it
    // keeps the pages, and what the opening takes is where paper meets desk of its colour. So is
    // what the desk model matches to the desk's own paper colours, however wide the stripe, except
    // where plain areas show pages.
    cv::Mat blind;
    if (!masks.paper.empty()) {
        cv::Mat wide = masks.paper.clone();
        openMask(wide, kStripeShare * small.width);
        blind = masks.paper & ~wide;
        cv::Mat paperOfDesk = masks.paper & ~masks.desk & ~blind;
        if (busyPaperDesk) paperOfDesk &= ~plainAreas;
        blind.setTo(LineSampler::kBlindNear, paperOfDesk);
        masks.paper = wide;
    }
    LineSampler sampler(reduced.bgr, blind, busy);
    scoreProposals(sampler, proposals, scored);
    // Where the desk has paper's colours, the inside of a page is desk too, and a bar of a chart
    // printed on it would pass for a card's band.
    std::vector<Proposal> cards;
    if (masks.paper.empty())
        addCards(sampler, masks.desk, deskRegions, masks.skin, minArea, scored, cards);
    std::vector<Scored> cardsShown;
    scoreProposals(sampler, cards, cardsShown);
    // Whole regions of a plain desk, each outlined clearly, no card shown by its band alone and
    // no other foreground to speak of (a pale card on a light desk shows as its print alone)
    // leave nothing for the straight edges to explain: the common case of the preview, at a
    // third of the cost.
    const bool explained = search == Search::Quick && masks.paper.empty() && notWhole == 0 &&
                           cardsShown.empty() && !proposals.empty() &&
                           scored.size() == proposals.size() &&
                           std::all_of(scored.begin(), scored.end(),
                                       [](const Scored& s) { return clearlyDocument(s.score); }) &&
                           unexplained(masks.desk, scored) < kMaxUnexplained * minArea;
    // The grid's lines point into these.
    std::vector<EdgeLine> lines, deskLines;
    std::optional<DeskGrid> grid;
    cv::Mat foreground;
    if (!explained) {
        proposals.clear();
        scored.insert(scored.end(), cardsShown.begin(), cardsShown.end());
        if (!masks.paper.empty()) {
            addRegions(openedRegions(masks.paper), masks.skin, minArea, kStrictRules, proposals);
        }
        if (!masks.unlikePaper && !sampler.busyDesk()) addFaintCutPages(masks, minArea, proposals);
        const float minSide = static_cast<float>(std::sqrt(minArea) * 0.5);
        lines = findEdgeLines(reduced.bgr, masks.deskContrast, minSide, kMaxLines,
                              sampler.busyDesk(), &deskLines);
        const auto addAreas = [&](const cv::Mat& areas) {
            for (const Outline& area : plainOutlines(reduced.bgr, areas, minArea, &masks.skin)) {
                for (const Outline& o : alongEdges(area, lines))
                    proposals.push_back({o, &kPlainRules});
                proposals.push_back(
                    {snapSides(sampler, area, kSnapReach, SnapDirection::Either), &kPlainRules});
            }
        };
        const bool patternedDesk = sampler.busyDesk();
        if (busyPaperDesk) addAreas(plain);
        // The pages of the paper mask too: the stripes and tiles of a page's colour that the
        // opening leaves joined to it bend its region's outline.
        if (!masks.paper.empty()) addAreas(masks.paper);
        std::vector<Outline> closedAtTheirEnds;
        for (const Outline& o :
             lineCandidates(lines, small, minArea, kMaxCandidates, &closedAtTheirEnds))
            proposals.push_back({o, rulesFor(o, kStrictRules)});
        // A patterned desk's lines meet and run into the frame everywhere.
        if (!patternedDesk && deskLines.empty()) {
            for (const Outline& o : cornerCandidates(lines, small, minArea))
                proposals.push_back({o, rulesFor(o, kStrictRules)});
        }
        // Where no paper passes for desk, desk inside is the desk's own pattern: on a busy desk,
        // most of the edge outlines, cheaper to tell than to score. On a plain desk it may be a
        // page in a shadow the desk model takes for desk, which its clear edges tell.
        if (masks.unlikePaper && patternedDesk) {
            std::erase_if(scored, [&](const Scored& s) { return deskInside(s.quad, masks.desk); });
            std::erase_if(proposals, [&](const Proposal& p) {
                const auto quad = outlineCorners(p.outline);
                return quad && deskInside(*quad, masks.desk);
            });
        }
        scoreProposals(sampler, proposals, scored);
        addUncovered(sampler, closedAtTheirEnds, small, scored);
        if (masks.unlikePaper && !patternedDesk) {
            std::erase_if(scored, [&](const Scored& s) {
                return deskInside(s.quad, masks.desk) && !clearlyDocument(s.score);
            });
        }
        foreground = masks.desk;
        if (!masks.paper.empty()) foreground = masks.desk | masks.paper;
        grid.emplace(lines, deskLines, reduced.bgr);
        // On a plain desk, clear edges outweigh a desk model misled by the light. Where the frame
        // cuts the outline, so do clear edges on any desk with no lines of its pattern, and a
        // plain area out to the frame on a busy one: a page of the desk's own colours.
        const auto pageShown = [&](const Scored& s) {
            const bool clearEdges = deskLines.empty() && clearlyDocument(s.score);
            if (clearEdges && !patternedDesk) return PageShown::Clearly;
            return clearEdges || plainPageToFrame(s.outline, s.quad, plainAreas, masks.skin)
                       ? PageShown::Partly
                       : PageShown::No;
        };
        // Where paper passes for desk, a document beside a page differs little from the desk.
        const cv::Mat contrastBeside = masks.paper.empty() ? masks.deskContrast : cv::Mat();
        std::erase_if(scored, [&](const Scored& s) {
            return sliverAtACorner(s.outline, minSide) || onDeskLines(s.outline, deskLines) ||
                   grid->holdsTiles(s.outline, s.quad) ||
                   armFromFrame(s.outline, s.quad, masks.skin) ||
                   handOutline(s.quad, masks.skin, s.score.support >= kClearSupport) ||
                   // Where paper passes for desk, the desk's texture inside (tiles closed by
                   // grout lines).
                   (!plain.empty() && texturedInside(s.quad, plain)) ||
                   // Where a busy desk's white tiles pass for paper, its other colours inside:
                   // larger than a card, whose own bold colours may be the desk's.
                   (patternedDesk && s.area > kMaxCardShare * small.area() &&
                    boldDeskInside(s.quad, reduced.bgr, masks.desk)) ||
                   notADocument(s.outline, s.quad, masks.desk, foreground, contrastBeside,
                                pageShown(s));
        });
    }
    // An outline that does not hold on the full picture (the soft edge of a shadow or of a patch
    // of light, sharp only at the reduced size) hides nothing: what it covered is chosen among
    // again without it and its near-equal readings.
    const OvershootMasks overshootMasks =
        masks.skin.empty()
            ? OvershootMasks{}
            : OvershootMasks{masks.skin & masks.desk, masks.desk & ~masks.skin, masks.unlikePaper};
    std::vector<Quad> found;
    for (int round = 0; round <= kMaxRechoices; ++round) {
        const std::vector<Scored> chosen = bestOutlines(scored, reduced.bgr, masks.desk, plain,
                                                        grid ? &*grid : nullptr, deskLines.empty());
        std::vector<Outline> outlines;
        for (const Scored& c : chosen) outlines.push_back(c.outline);
        if (!lines.empty()) growToOuterEdges(outlines, lines, foreground);
        snapWeakSides(sampler, outlines);
        completeCards(sampler, outlines, kMaxCardShare * small.area());
        if (!masks.unlikePaper) takeInPaleMargins(sampler, outlines);
        if (!masks.skin.empty()) trimOvershoots(sampler, outlines, overshootMasks);
        const std::vector<std::optional<Quad>> refined =
            refineOnPicture(picture, reduced, outlines);
        found.clear();
        std::vector<Quad> failed;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (refined[i]) {
                found.push_back(*refined[i]);
            } else {
                failed.push_back(chosen[i].quad);
            }
        }
        if (failed.empty()) break;
        // A region that seemed to explain all (a patch of light closed by the frame) held
        // nothing: the straight edges may show what lies in it.
        if (explained) return findDocumentsOn(picture, Search::Whole);
        std::erase_if(scored, [&](const Scored& s) {
            return std::any_of(failed.begin(), failed.end(), [&](const Quad& f) {
                return jaccard(f, s.quad, small) > kSameDocument;
            });
        });
    }
    // What lies across a document and splits it (an arm, a ruler) differs from the desk.
    joinPiecesAcrossOccluders(found, picture.size(), [&](const Quad& gap) {
        Quad small = gap;
        for (cv::Point2f& c : small.corners) c = reduced.fromPicture(c);
        return !deskInside(small, masks.desk);
    });
    joinSpreadHalves(found, picture);
    return eachOnce(found, picture.size());
}

}  // namespace

std::vector<Quad> findDocuments(const cv::Mat& picture, int /*thresholdHint*/) {
    if (picture.empty() || picture.depth() != CV_8U || picture.dims != 2 || picture.cols < 16 ||
        picture.rows < 16) {
        return {};
    }
    const int channels = picture.channels();
    if (channels != 1 && channels != 3 && channels != 4) return {};
    return findDocumentsOn(picture, Search::Quick);
}

}  // namespace kv::analysis
