/*
 * Chooses a document's physical size in millimetres and draws it flat as a BGRA image at a given
 * scale. A caller first gets the size from documentSizeMm and passes it, with the same kind, to
 * renderDocument, which fills an opaque page through the drawing function of that kind and then
 * adds alpha. Cards alone go through a further step that cuts their corners round.
 */
#include "documents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "workspace.h"

namespace kv::scenegen {
namespace {

const cv::Size2d kA4{210, 297};
const cv::Size2d kLetter{215.9, 279.4};
const cv::Size2d kA5{148, 210};
const cv::Size2d kCard{85.6, 53.98};
constexpr double kCardCornerMm = 3.18;

// Makes the card's corners round: alpha follows a quarter circle there, and the colour is
// premultiplied by it so the warp blends the edge like any other.
void roundCorners(cv::Mat& bgra, double radiusPx) {
    // The patch holds the quarter circle plus a pixel: a radius of 31.8 gives 33. Half the card's
    // sides is the limit, so the four patches cannot overlap and be multiplied twice. Below 2
    // pixels the corners stay square.
    const int n =
        std::min({static_cast<int>(std::ceil(radiusPx)) + 1, bgra.cols / 2, bgra.rows / 2});
    if (n < 2) return;
    cv::Mat patch(n, n, CV_8U, cv::Scalar(0));
    constexpr int kShift = 4;
    // Whole coordinates are pixel centres, so a centre at radius minus 0.5 puts the circle's edge
    // on the outer border of pixel 0.
    const double centre = radiusPx - 0.5;
    cv::circle(patch, cv::Point(cv::Point2d(centre, centre) * 16.0),
               static_cast<int>(std::lround(radiusPx * 16)), cv::Scalar(255), cv::FILLED,
               cv::LINE_AA, kShift);
    // The codes are those of cv::flip, except 2, a local mark for no flip. cv::flip would treat it
    // like any positive code and mirror the patch, so it is tested first.
    const std::array<std::pair<cv::Point, int>, 4> corners{{
        {{0, 0}, 2},                           // top-left: as drawn
        {{bgra.cols - n, 0}, 1},               // top-right: mirrored left-right
        {{bgra.cols - n, bgra.rows - n}, -1},  // bottom-right: both
        {{0, bgra.rows - n}, 0},               // bottom-left: mirrored top-bottom
    }};
    for (const auto& [origin, flipCode] : corners) {
        cv::Mat alpha;
        if (flipCode == 2) {
            alpha = patch;
        } else {
            cv::flip(patch, alpha, flipCode);
        }
        cv::Mat region = bgra(cv::Rect(origin, cv::Size(n, n)));
        cv::Mat alpha4;
        cv::Mat channels[] = {alpha, alpha, alpha, alpha};
        cv::merge(channels, 4, alpha4);
        // region is a view, so the card is changed in place. The colours are scaled by coverage,
        // then alpha is replaced rather than combined, which relies on the image being opaque
        // beforehand.
        cv::multiply(region, alpha4, region, 1.0 / 255);
        cv::insertChannel(alpha, region, 3);
    }
}

}  // namespace

cv::Size2d documentSizeMm(DocumentKind kind, Random& random) {
    switch (kind) {
        case DocumentKind::TextPage: {
            const int pick = random.weighted(std::array<double, 3>{0.5, 0.3, 0.2});
            return pick == 0 ? kA4 : pick == 1 ? kLetter : kA5;
        }
        case DocumentKind::Form:
            return random.chance(0.6) ? kA4 : kLetter;
        case DocumentKind::Receipt:
            return {random.chance(0.6) ? 80.0 : 57.0, random.uniform(110, 260)};
        case DocumentKind::IdCard:
            return kCard;
        case DocumentKind::BookSpread: {
            // Width of a single page; the spread is twice as wide, so 140 gives 280 mm across and
            // 196 to 217 mm high.
            const double width = random.uniform(125, 155);
            return {2 * width, width * random.uniform(1.4, 1.55)};
        }
    }
    return kA4;
}

void renderDocument(DocumentKind kind, cv::Size2d sizeMm, double pxPerMm, Random& random,
                    cv::Mat& bgra) {
    PageCanvas page(sizeMm, pxPerMm, cv::Scalar::all(255), workspace().page);
    switch (kind) {
        case DocumentKind::TextPage:
            drawTextPage(page, random);
            break;
        case DocumentKind::Form:
            drawForm(page, random);
            break;
        case DocumentKind::Receipt:
            drawReceipt(page, random);
            break;
        case DocumentKind::IdCard:
            drawIdCard(page, random);
            break;
        case DocumentKind::BookSpread:
            drawBookSpread(page, random);
            break;
    }
    // The conversion sets alpha to 255 everywhere, so the corners can only be cut after it.
    cv::cvtColor(page.pixels(), bgra, cv::COLOR_BGR2BGRA);
    if (kind == DocumentKind::IdCard) roundCorners(bgra, kCardCornerMm * pxPerMm);
}

}  // namespace kv::scenegen
