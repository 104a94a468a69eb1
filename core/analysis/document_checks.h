#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "analysis/document_lines.h"
#include "analysis/document_outline.h"
#include "analysis/quad.h"

namespace kv::analysis {

// Tests that tell a document from what only looks like one: tiles and stripes of a busy desk, the
// gap between two documents, a sleeve or a pen, an arm or a finger. Outlines and quadrilaterals
// are in the reduced picture's pixels, except for mostlyInside, which takes any picture's.

// Share of `mask` set over the strip along [a, b] from `from` to `to` pixels off it towards
// `normal` (unit), sampled on a grid; 0 when the strip lies off the mask.
double stripShare(const cv::Mat& mask, cv::Point2f a, cv::Point2f b, cv::Point2f normal, float from,
                  float to);

// The share of the mask in the strip along side i of the outline (whose corners are `quad`), from
// `from` to `to` reduced pixels in from the side (negative: out).
double sideStripShare(const cv::Mat& mask, const Outline& outline, const Quad& quad, std::size_t i,
                      float from, float to);

// Thinner than any page or long receipt, by its sides or by its area against them: a pen, a
// ruler, a sleeve, or a pen outlined on a slant.
bool tooThin(const Quad& quad);

// Two sides on lines of the desk's pattern: a tile or a stripe, not a document. A side is on one
// when the line runs on past both its ends; a page's edge that happens to meet a line of the
// desk (a plank's joint) continues it at one end at most.
bool onDeskLines(const Outline& outline, const std::vector<EdgeLine>& deskLines);

// A band between two straight edges from one side of the frame to the other (a stripe of the
// desk): no document is that long. A page's corner cut by the frame has three sides on it.
bool crossesFrame(const Outline& outline);

// One side or more on the frame's edge.
bool cutByFrame(const Outline& outline);

// Cut at a corner of the frame: two neighbouring sides on its edges.
bool cutAtACorner(const Outline& outline);

// Cut at a corner, one of the two sides that meet inside the frame shorter than `minSide`: a
// wedge of a desk's stripe there. A page cut at a corner shows both.
bool sliverAtACorner(const Outline& outline, float minSide);

// A region's bounding box reaching the frame's edge.
bool touchesFrame(const cv::Rect& box, cv::Size frame);

// What shows a page where the desk model takes it for desk: nothing; enough against a band of desk
// closed by the frame (its clear edges, or its plain area on a busy desk); or clear edges all round
// on a plain desk, where the light misleads the model, enough against the model entirely.
enum class PageShown { No, Partly, Clearly };

// Desk inside and documents around (the gap between two documents, closed by their facing sides;
// not when a page shows `Clearly`), or, cut by the frame, something else along a whole side (a
// sleeve, which ends in a hand) or mostly desk inside (a band of desk closed by the frame's edge;
// not when a page shows at all). `desk` marks what differs from the desk; `foreground` also marks
// paper's colours where the desk has them too (a page on white tiles), which counts inside but not
// around. Along the sides of a page shown `Clearly`, only what `deskContrast` (when given) shows
// far from the desk counts: beside it, the light misleads the model as it does inside.
bool notADocument(const Outline& outline, const Quad& quad, const cv::Mat& desk,
                  const cv::Mat& foreground, const cv::Mat& deskContrast, PageShown shown);

// Cut by the frame and mostly one of `plainAreas`, the large plain areas of a busy desk, out to
// the frame along each side it cuts, with no hand just past the others: a page of the desk's own
// colours, which the desk model takes for desk. (A grey sleeve is plain out to the frame too,
// and ends in a hand.)
bool plainPageToFrame(const Outline& outline, const Quad& quad, const cv::Mat& plainAreas,
                      const cv::Mat& skin);

// Cut by the frame on one side (or with one side along the frame's edge or past it) and
// skin-coloured along the opposite one: an arm reaching in, its hand at the far end. A hand
// holding a page cut by the frame comes from the frame's side. `skin` is the reduced picture's.
bool armFromFrame(const Outline& outline, const Quad& quad, const cv::Mat& skin);

// Mostly desk inside, by the mask of what differs from it.
bool deskInside(const Quad& quad, const cv::Mat& desk);

// Mostly the desk's own bold colours inside, by the mask of what differs from the desk and the
// reduced BGR picture: a block of a mosaic's tiles, which passes for paper where the desk's white
// tiles do.
bool boldDeskInside(const Quad& quad, const cv::Mat& bgr, const cv::Mat& desk);

// The side of the outline closed on a side of the other quadrilateral, along at least half its
// length from outside it, if any.
std::optional<std::size_t> sideClosedOn(const Outline& outline, const Quad& quad,
                                        const Quad& other);

// Mostly texture inside, by the mask of plain areas: a block of a busy desk's tiles closed by
// its grout lines, not a document (paper, print closed over, a photo or a card's band is plain).
bool texturedInside(const Quad& quad, const cv::Mat& plain);

// What outer adds to inner, which lies in it, looks like what lies around inner rather than like
// inner itself: outer is inner with a strip of desk, closed by the frame or a line of the desk.
bool deskAdded(const cv::Mat& smallBgr, const Quad& inner, const Quad& outer);

// Share of what outer adds to inner, which lies in it, that differs from the desk by the mask.
double addedForeground(const cv::Mat& desk, const Quad& inner, const Quad& outer);

// Mostly desk between two outlines, along the line joining their centres, by the mask of what
// differs from the desk; true when nothing lies between them.
bool deskBetween(const cv::Mat& desk, const Quad& a, const Quad& b);

// Mostly skin-coloured inside.
bool mostlySkin(const Quad& quad, const cv::Mat& skin);

// Mostly skin-coloured, and long and thin (a finger lying over a document, or two side by side)
// or, where `clearlyOutlined` is false, of any shape (a hand outlined as a patch of skin).
bool handOutline(const Quad& quad, const cv::Mat& skin, bool clearlyOutlined);

// No corner far outside the picture and a good part of it inside: a page cut by the frame still
// shows a good part of itself, a sleeve reaching in from the frame has nearly parallel sides that
// meet far away.
bool mostlyInside(const Quad& quad, cv::Size frame);

}  // namespace kv::analysis
