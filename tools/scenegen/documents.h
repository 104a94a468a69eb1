// The documents themselves, drawn flat at real paper proportions before they are laid on the
// desk: text pages, forms, receipts, identity-card-sized cards and book spreads.
#pragma once

#include <opencv2/core.hpp>

#include "page_canvas.h"
#include "random.h"
#include "scene.h"

namespace kv::scenegen {

// The document's real size in millimetres, width × height as printed (A4, letter, A5, an
// 80 mm receipt, an 85.6 × 54 mm card, two book pages side by side).
cv::Size2d documentSizeMm(DocumentKind kind, Random& random);

// The document drawn flat at pxPerMm into bgra: premultiplied alpha, opaque except a card's
// rounded corners. The content depends only on the random stream, not on pxPerMm.
void renderDocument(DocumentKind kind, cv::Size2d sizeMm, double pxPerMm, Random& random,
                    cv::Mat& bgra);

// One per kind; each fills a canvas of the size documentSizeMm gave.
void drawTextPage(PageCanvas& page, Random& random);
void drawBookSpread(PageCanvas& page, Random& random);
void drawForm(PageCanvas& page, Random& random);
void drawReceipt(PageCanvas& page, Random& random);
void drawIdCard(PageCanvas& page, Random& random);

}  // namespace kv::scenegen
