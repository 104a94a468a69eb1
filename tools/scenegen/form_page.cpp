// Forms (a letterhead, labelled boxes, check boxes, a table, a signature, sometimes a stamp)
// and till receipts (narrow thermal paper, centred header, items and prices, a bar code).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "documents.h"

namespace kv::scenegen {
namespace {

const cv::Scalar kInk(40, 40, 40);
const cv::Scalar kRule(90, 90, 90);

// The braces fix the order of evaluation: blue, green, then red are drawn from the stream.
cv::Scalar randomColour(Random& random, double low, double high) {
    return {random.uniform(low, high), random.uniform(low, high), random.uniform(low, high)};
}

// Blue ink more often than near-black, in BGR order. The pen is drawn anew on each call, so marks
// on one form may differ in colour.
cv::Scalar handwriting(Random& random) {
    return random.chance(0.6) ? cv::Scalar(140, 50, 20) : cv::Scalar(40, 30, 30);
}

// Two rings, a star and a line of text, all scaled from one radius around the centre (x, y).
void stamp(PageCanvas& page, double x, double y, Random& random) {
    const double radius = random.uniform(12, 18);
    const cv::Scalar red(random.uniform(60, 120), random.uniform(60, 110),
                         random.uniform(200, 240));
    page.ring(x, y, radius, red, 0.7);
    page.ring(x, y, radius * 0.72, red, 0.35);
    for (int i = 0; i < 5; ++i) {  // a star in the middle
        // Starts at the top, since y grows downwards, and each stroke advances 144 degrees,
        // joining every second point of a pentagon. Five strokes make two full turns and close the
        // star.
        const double a0 = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        const double a1 = a0 + 4 * std::numbers::pi / 5;
        const double r = radius * 0.35;
        page.line(x + r * std::cos(a0), y + r * std::sin(a0), x + r * std::cos(a1),
                  y + r * std::sin(a1), red, 0.5);
    }
    // The text box is centred on x and sits between the star and the inner ring. For a radius of
    // 15 it starts 6 mm below the centre, while the star's lowest points are at about 4.2 and the
    // inner ring at 10.8.
    page.text(x - radius * 0.6, y + radius * 0.4, radius * 1.2, radius * 0.22, TextStyle::Bold, red,
              Align::Centre, random);
}

}  // namespace

void drawForm(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    page.fill(0, 0, size.width, size.height, cv::Scalar::all(random.uniform(243, 252)));
    const double margin = random.uniform(14, 22);
    const double width = size.width - 2 * margin;
    const cv::Scalar brand = randomColour(random, 30, 200);

    // Letterhead.
    double y = margin;
    // Disc and square fill the same 14 mm box, so the heading beside them needs no case of its
    // own.
    if (random.chance(0.5)) {
        page.disc(margin + 7, y + 7, 7, brand);
    } else {
        page.fill(margin, y, 14, 14, brand);
    }
    page.text(margin + 19, y + 1, width * random.uniform(0.3, 0.6), 5.5, TextStyle::Bold, kInk,
              Align::Left, random);
    page.text(margin + 19, y + 9, width * random.uniform(0.3, 0.5), 2.2, TextStyle::Sans, kRule,
              Align::Left, random);
    y += 19;
    page.fill(margin, y, width, 0.8, brand);
    y += 6;
    page.text(margin, y, width * random.uniform(0.4, 0.7), 4, TextStyle::Bold, kInk, Align::Left,
              random);
    y += 9;

    // Labelled fields, one or two to a row, some filled in by hand.
    const int columns = random.integer(1, 2);
    // Columns are separated by 6 mm and a single column has no gap. With a width of 170, two
    // columns are 82 each; the second starts 88 further right and ends exactly at the margin.
    const double fieldWidth = (width - (columns - 1) * 6) / columns;
    const int rows = random.integer(3, 7);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double x = margin + c * (fieldWidth + 6);
            page.text(x, y, fieldWidth * 0.6, 2.2, TextStyle::Sans, kInk, Align::Left, random);
            // The box covers 3.5 to 10.5 mm of the 14 mm row, leaving 3.5 before the next label.
            // Handwriting 5 mm high starts 1 mm inside it.
            page.frame(x, y + 3.5, fieldWidth, 7, kRule, 0.25);
            if (random.chance(0.6)) {
                page.text(x + 2, y + 4.5, fieldWidth * random.uniform(0.3, 0.9), 5,
                          TextStyle::Script, handwriting(random), Align::Left, random);
            }
        }
        y += 14;
    }

    // Check boxes.
    y += 2;
    const int boxes = random.integer(2, 5);
    for (int i = 0; i < boxes; ++i) {
        // Boxes share the width evenly. Five on 170 mm are 34 apart, and a label of 27 starting 5
        // in leaves 2 before the next box.
        const double x = margin + i * width / boxes;
        page.frame(x, y, 3.5, 3.5, kInk, 0.3);
        if (random.chance(0.4)) {
            page.line(x + 0.5, y + 0.5, x + 3, y + 3, handwriting(random), 0.4);
            page.line(x + 3, y + 0.5, x + 0.5, y + 3, handwriting(random), 0.4);
        }
        page.text(x + 5, y + 0.5, width / boxes - 7, 2.5, TextStyle::Sans, kInk, Align::Left,
                  random);
    }
    y += 10;

    // A table with a shaded header row, as long as the page allows.
    const double signatureSpace = 30;
    const int tableColumns = random.integer(3, 5);
    const double rowHeight = random.uniform(6, 8);
    // The drawn row count is cut to what fits above the signature. On a 297 mm page with y at 150,
    // margin 20 and rows of 7, 97 mm remain, so at most 13 rows. The minimum of 2 also absorbs a
    // negative remainder; the test below then drops the table if even that is too tall.
    const int tableRows = std::max(
        2, std::min(random.integer(4, 14),
                    static_cast<int>((size.height - y - signatureSpace - margin) / rowHeight)));
    const double tableHeight = tableRows * rowHeight;
    if (y + tableHeight + signatureSpace < size.height) {
        // Shading goes first, because the header text and the rules are drawn over it.
        page.fill(margin, y, width, rowHeight, cv::Scalar::all(random.uniform(200, 228)));
        const double cell = width / tableColumns;
        for (int r = 0; r < tableRows; ++r) {
            for (int c = 0; c < tableColumns; ++c) {
                const TextStyle style =
                    r == 0 ? TextStyle::Bold : (c == 0 ? TextStyle::Sans : TextStyle::Digits);
                page.text(margin + c * cell + 1.5, y + r * rowHeight + rowHeight * 0.3,
                          cell * random.uniform(0.3, 0.85), rowHeight * 0.42, style, kInk,
                          c == 0 ? Align::Left : Align::Right, random);
            }
        }
        // One more rule than there are rows, and likewise for columns, to close the outer frame.
        for (int r = 0; r <= tableRows; ++r)
            page.line(margin, y + r * rowHeight, margin + width, y + r * rowHeight, kRule, 0.25);
        for (int c = 0; c <= tableColumns; ++c)
            page.line(margin + c * cell, y, margin + c * cell, y + tableHeight, kRule, 0.25);
        y += tableHeight + 8;
    }

    // Signature and date at the foot.
    const double foot = std::min(size.height - margin - 10, std::max(y + 8, size.height - 45));
    page.line(margin, foot + 8, margin + width * 0.45, foot + 8, kInk, 0.25);
    page.text(margin, foot + 9.5, width * 0.25, 2.2, TextStyle::Sans, kRule, Align::Left, random);
    if (random.chance(0.7)) {
        page.text(margin + 3, foot, width * random.uniform(0.2, 0.4), 8, TextStyle::Script,
                  handwriting(random), Align::Left, random);
    }
    // Centred at three quarters of the width, to the right of the signature line, which ends at 45
    // percent.
    if (random.chance(0.3)) stamp(page, margin + width * 0.75, foot, random);
}

void drawReceipt(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    page.fill(
        0, 0, size.width, size.height,
        cv::Scalar(random.uniform(236, 248), random.uniform(238, 250), random.uniform(238, 250)));
    // Thermal print fades: dark grey rather than black.
    const cv::Scalar ink = cv::Scalar::all(random.uniform(40, 95));
    const double margin = random.uniform(3, 6);
    const double width = size.width - 2 * margin;
    const double textMm = random.uniform(2.0, 2.6);
    const double lineMm = textMm * 1.5;

    double y = margin + 3;
    page.text(margin, y, width, textMm * 1.8, TextStyle::Bold, ink, Align::Centre, random);
    y += textMm * 3;
    // The number of lines is drawn once, in the initialiser, and y advances together with the
    // count.
    for (int i = random.integer(1, 3); i > 0; --i, y += lineMm)
        page.text(margin, y, width * random.uniform(0.5, 0.9), textMm, TextStyle::Mono, ink,
                  Align::Centre, random);

    auto dashes = [&](double at) {
        // Dashes of 1 mm every 2 mm; the condition keeps the last one inside the right margin.
        for (double x = margin; x + 1 < margin + width; x += 2)
            page.line(x, at, x + 1, at, ink, 0.25);
    };
    // Doubles as the flag for the bar code: zero means none is drawn and its space goes to the
    // items.
    const double barcodeSpace = random.chance(0.6) ? 16.0 : 0.0;
    // Six lines are held back for the closing dashes, the total and the last message. With height
    // 200, margin 5, a bar code and lines of 3.6 mm, items end before 157.4.
    const double itemsEnd = size.height - margin - barcodeSpace - lineMm * 6;
    y += lineMm * 0.5;
    dashes(y);
    y += lineMm;
    // The item count follows from the paper length. A line is added only if it ends before
    // itemsEnd, so the footer, under four lines tall, fits in the space held back.
    while (y + lineMm < itemsEnd) {
        page.text(margin, y, width * random.uniform(0.3, 0.65), textMm, TextStyle::Mono, ink,
                  Align::Left, random);
        page.text(margin + width * 0.7, y, width * 0.3, textMm, TextStyle::Digits, ink,
                  Align::Right, random);
        y += lineMm;
    }
    dashes(y);
    y += lineMm * 0.6;
    page.text(margin, y, width * 0.35, textMm * 1.4, TextStyle::Bold, ink, Align::Left, random);
    page.text(margin + width * 0.5, y, width * 0.5, textMm * 1.4, TextStyle::Digits, ink,
              Align::Right, random);
    y += lineMm * 2;
    page.text(margin, y, width * random.uniform(0.4, 0.8), textMm, TextStyle::Mono, ink,
              Align::Centre, random);

    if (barcodeSpace > 0) {
        // With the 16 mm reserved, bars start 2 mm into it and are 11 high, which leaves 3 above
        // the bottom margin.
        const double top = size.height - margin - barcodeSpace + 2;
        double x = margin + width * 0.15;
        // The last bar may run up to 0.9 mm past the 85 percent mark, well within the blank zone
        // beside it.
        while (x < margin + width * 0.85) {
            const double bar = random.uniform(0.25, 0.9);
            page.fill(x, top, bar, barcodeSpace - 5, ink);
            x += bar + random.uniform(0.25, 0.9);
        }
    }
}

}  // namespace kv::scenegen
