// Text pages (a heading, paragraphs, sometimes two columns, a figure, a list, a highlighted line
// or a note in the margin) and book spreads (two such pages with a shadow in the gutter).
#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "documents.h"

namespace kv::scenegen {
namespace {

// Channels are in the order blue, green, red, so the warm paper has its highest value last.
const std::array<cv::Vec3b, 4> kPapers{{
    {250, 250, 250},  // bright white
    {236, 244, 249},  // warm
    {249, 247, 243},  // cool
    {226, 231, 233},  // recycled
}};

const cv::Scalar kBlack(35, 35, 35);
const cv::Scalar kBluePen(150, 60, 20);

// Left edge and width in millimetres on the page.
struct Column {
    double x, width;
};

// Paragraphs from y down to bottom; answers where it stopped.
double paragraphs(PageCanvas& page, Column column, double y, double bottom, double textMm,
                  double lineMm, TextStyle style, bool justified, Random& random) {
    // Each round is one paragraph. One that reaches bottom stops in the middle, and its final line
    // is then a full one, as if the text went on elsewhere.
    while (y + lineMm <= bottom) {
        const int lines = random.integer(2, 9);
        const bool indent = random.chance(0.5);
        for (int i = 0; i < lines && y + lineMm <= bottom; ++i) {
            const bool last = i == lines - 1;
            const double start = (indent && i == 0) ? textMm * 2.5 : 0.0;
            // An indented line is shortened by its indent so its right edge stays in the column:
            // with 2 mm text and a 160 mm justified column it starts 5 mm in and is 155 mm wide.
            // The last line needs no such correction, because a paragraph has at least two lines
            // and only the first is indented.
            const double width =
                last ? column.width * random.uniform(0.15, 0.9)
                     : column.width * (justified ? 1.0 : random.uniform(0.88, 1.0)) - start;
            page.text(column.x + start, y, width, textMm, style, kBlack, Align::Left, random);
            y += lineMm;
        }
        // The gap is added even after the final paragraph, so the returned y may lie beyond
        // bottom; callers test it again before drawing more.
        y += lineMm * random.uniform(0.3, 1.0);
    }
    return y;
}

// Fills a band of the column with either a photo or a bar chart, narrowed at random and centred in
// the column.
void figure(PageCanvas& page, Column column, double y, double height, Random& random) {
    const double width = column.width * random.uniform(0.6, 1.0);
    const double x = column.x + (column.width - width) / 2;
    if (random.chance(0.6)) {
        page.photo(x, y, width, height, false, random);
        return;
    }
    // A bar chart with axes.
    const cv::Scalar axis(60, 60, 60);
    page.line(x, y + height, x + width, y + height, axis, 0.3);
    page.line(x, y, x, y + height, axis, 0.3);
    const int bars = random.integer(4, 9);
    const cv::Scalar fill(random.uniform(60, 200), random.uniform(60, 200),
                          random.uniform(60, 200));
    // Bars take the middle 60% of their slot: 5 bars on 100 mm have slots of 20 mm, so the first
    // runs from 4 to 16 and the next begins at 24. Since y grows downwards, a bar's top is the
    // base line minus its height.
    const double slot = width / bars;
    for (int i = 0; i < bars; ++i) {
        const double h = height * random.uniform(0.15, 0.95);
        page.fill(x + slot * (i + 0.2), y + height - h, slot * 0.6, h, fill);
    }
}

// One page of text inside the given margins.
void textBody(PageCanvas& page, double left, double top, double right, double bottom,
              TextStyle style, bool justified, Random& random) {
    const double textMm = random.uniform(1.9, 2.7);
    const double lineMm = textMm * random.uniform(1.45, 1.8);
    const double width = right - left;
    double y = top;

    if (random.chance(0.75)) {  // heading
        const double headingMm = textMm * random.uniform(1.8, 2.8);
        const bool centred = random.chance(0.4);
        const double headingWidth = width * random.uniform(0.35, 0.8);
        // Centring applies to the heading's box; the words still start at the box's left edge.
        page.text(centred ? left + (width - headingWidth) / 2 : left, y, headingWidth, headingMm,
                  TextStyle::Bold, kBlack, Align::Left, random);
        y += headingMm * 1.8;
        if (random.chance(0.4)) {
            page.text(left, y, width * random.uniform(0.3, 0.6), textMm, style,
                      cv::Scalar(110, 110, 110), Align::Left, random);
            y += lineMm * 2;
        }
    }

    const bool twoColumns = random.chance(0.2);
    const double gap = 7;
    // With a width of 160 and the gap of 7, both columns are 76.5 wide and the second starts 83.5
    // from the left, ending exactly at the right margin.
    const std::vector<Column> columns =
        twoColumns ? std::vector<Column>{{left, (width - gap) / 2},
                                         {left + (width + gap) / 2, (width - gap) / 2}}
                   : std::vector<Column>{{left, width}};
    // Both columns start below the heading, so y returns to this height for the second one.
    const double bodyTop = y;
    for (const Column& column : columns) {
        y = bodyTop;
        // The test guarantees room for one line, and each branch below moves y down by at least
        // that much, so the loop ends.
        while (y + lineMm <= bottom) {
            const double roll = random.uniform(0, 1);
            // A roll below 0.12 with 60 mm or less remaining falls through to the list, which
            // makes lists likelier near the foot of a column.
            if (roll < 0.12 && bottom - y > 60) {
                // More than 60 mm remaining puts the upper limit above 36, so it cannot drop below
                // the lower limit of 30. At least 40% of the space is left over, enough for the
                // caption.
                const double h = random.uniform(30, std::min(70.0, (bottom - y) * 0.6));
                figure(page, column, y, h, random);
                y += h + lineMm * 0.6;
                page.text(column.x, y, column.width * random.uniform(0.4, 0.9), textMm * 0.85,
                          style, cv::Scalar(90, 90, 90), Align::Left, random);
                y += lineMm * 1.6;
            } else if (roll < 0.22) {  // bullet list
                const int items = random.integer(2, 6);
                for (int i = 0; i < items && y + lineMm <= bottom; ++i) {
                    page.disc(column.x + textMm * 0.6, y + textMm * 0.55, textMm * 0.22, kBlack);
                    page.text(column.x + textMm * 2, y,
                              (column.width - textMm * 2) * random.uniform(0.4, 1.0), textMm, style,
                              kBlack, Align::Left, random);
                    y += lineMm;
                }
                y += lineMm * 0.5;
            } else {
                // A block of 4 to 14 lines, after which the kind of content is rolled again.
                const double stop = std::min(bottom, y + lineMm * random.integer(4, 14));
                y = paragraphs(page, column, y, stop, textMm, lineMm, style, justified, random);
            }
        }
    }

    if (random.chance(0.12)) {  // a highlighted line
        // The height is not tied to a text line, so the band can lie anywhere in the lower part of
        // the body. It is tinted after the text is in place.
        const double hy = top + (bottom - top) * random.uniform(0.3, 0.9);
        page.tint(left, hy - textMm * 0.2, width * random.uniform(0.3, 0.9), textMm * 1.4,
                  cv::Scalar(120, 250, 255));
    }
}

}  // namespace

void drawTextPage(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    const cv::Scalar paper(random.pick(std::span<const cv::Vec3b>(kPapers)));
    page.fill(0, 0, size.width, size.height, paper);
    const double side = random.uniform(16, 28);
    const double top = random.uniform(15, 28);
    // The 20 to 30 mm kept free at the foot hold the page number and the handwritten note, both
    // placed below this limit.
    const double bottom = size.height - random.uniform(20, 30);
    const TextStyle style = random.chance(0.5) ? TextStyle::Sans : TextStyle::Serif;
    textBody(page, side, top, size.width - side, bottom, style, random.chance(0.5), random);

    // Page number, and sometimes a note written in the margin.
    page.text(size.width / 2 - 5, size.height - random.uniform(10, 15), 10, 2.2, style, kBlack,
              Align::Centre, random);
    if (random.chance(0.15)) {
        page.text(side, bottom + 3, (size.width - 2 * side) * random.uniform(0.3, 0.7), 5,
                  TextStyle::Script, kBluePen, Align::Left, random);
    }
}

// Fills both halves with paper and text first, then shades the finished pixels, so ink and paper
// darken together towards the binding.
void drawBookSpread(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    const double half = size.width / 2;
    // Cream: red above green above blue.
    const double red = random.uniform(238, 250);
    const double green = red - random.uniform(3, 10);
    // Built from red downwards: red 240, less 5, gives green 235, and less another 15 gives blue
    // 220. Blue never falls below 200.
    const cv::Scalar paper(green - random.uniform(8, 28), green, red);
    page.fill(0, 0, size.width, size.height, paper);

    const double outer = random.uniform(13, 20);
    const double inner = random.uniform(15, 22);
    const double top = random.uniform(15, 22);
    const double bottom = size.height - random.uniform(16, 24);
    const TextStyle style = random.chance(0.75) ? TextStyle::Serif : TextStyle::Sans;
    for (int side = 0; side < 2; ++side) {
        // The margins are mirrored about the middle: on a 300 mm spread with outer 15 and inner
        // 20, the pages run from 15 to 130 and from 170 to 285.
        const double left = side == 0 ? outer : half + inner;
        const double right = side == 0 ? half - inner : size.width - outer;
        page.text(left, top - 8, right - left, 2, style, cv::Scalar(100, 100, 100), Align::Centre,
                  random);  // running head
        textBody(page, left, top, right, bottom, style, true, random);
        // Page numbers sit at the outer corners, so side also decides the alignment.
        page.text(side == 0 ? left : right - 8, bottom + 6, 8, 2.2, style, kBlack,
                  side == 0 ? Align::Left : Align::Right, random);
    }

    // The gutter: pages curving down into the binding, darker towards the middle, and a
    // little shading along the outer edges.
    const double depth = random.uniform(0.25, 0.5);
    const double reachMm = random.uniform(4, 10);
    cv::Mat& pixels = page.pixels();
    // The shading depends on x alone, so one row is computed and then repeated down the page.
    cv::Mat profile(1, pixels.cols, CV_8UC3);
    for (int x = 0; x < pixels.cols; ++x) {
        // Measured at the pixel's centre, in the same millimetres as half and reachMm.
        const double mm = (x + 0.5) / page.pxPerMm();
        const double toGutter = std::abs(mm - half);
        const double toEdge = std::min(mm, size.width - mm);
        // With depth 0.4 and reach 5, the gain is about 0.6 at the gutter and 0.85 at 5 mm from
        // it. The second factor takes 8% off at the outer edges and fades over 3 mm.
        const double gain =
            (1 - depth * std::exp(-toGutter / reachMm)) * (1 - 0.08 * std::exp(-toEdge / 3));
        profile.at<cv::Vec3b>(0, x) = cv::Vec3b::all(cv::saturate_cast<std::uint8_t>(255 * gain));
    }
    cv::Mat gains;
    cv::repeat(profile, pixels.rows, 1, gains);
    // Dividing by 255 makes a stored gain of 255 leave a pixel unchanged; a gain of 217 turns 200
    // into 170. The result is written back into the page's own pixels.
    cv::multiply(pixels, gains, pixels, 1.0 / 255);
    // Drawn after the shading so that the fold keeps this exact colour.
    page.line(half, 0, half, size.height, cv::Scalar(70, 80, 90), 0.2);
}

}  // namespace kv::scenegen
