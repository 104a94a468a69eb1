// Cards of identity-card size: an identity card (guilloche background, photo, fields), a bank
// card (dark or vivid, chip, embossed number) or a membership card (white with a band).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "documents.h"
#include "texture_tools.h"

namespace kv::scenegen {
namespace {

cv::Scalar pastel(Random& random) {
    return {random.uniform(190, 245), random.uniform(190, 245), random.uniform(190, 245)};
}

// Left-to-right blend of two colours over the whole card.
void gradient(PageCanvas& page, const cv::Scalar& from, const cv::Scalar& to) {
    cv::Mat& pixels = page.pixels();
    cv::Mat ramp(1, pixels.cols, CV_8U);
    // Runs from 0 in the first column to 255 in the last: with 101 columns, column 50 gives 127.
    // The max avoids dividing by zero on an image one column wide.
    for (int x = 0; x < pixels.cols; ++x)
        ramp.at<std::uint8_t>(0, x) =
            static_cast<std::uint8_t>(255 * x / std::max(1, pixels.cols - 1));
    cv::Mat row = colorize(ramp, from, to);
    // One coloured row is copied down the page's own pixels. This covers whatever was there, so
    // the gradient has to come before other drawing.
    cv::repeat(row, pixels.rows, 1, pixels);
}

// Fine sine lines spread evenly over the height, sharing one period but each with its own
// amplitude and phase, so neighbours can cross. Eight waves on a 54 mm card lie 6.75 apart.
void guilloche(PageCanvas& page, const cv::Scalar& colour, Random& random) {
    const cv::Size2d size = page.sizeMm();
    const int waves = random.integer(6, 12);
    const double period = random.uniform(8, 20);
    for (int k = 0; k < waves; ++k) {
        const double base = size.height * (k + 0.5) / waves;
        const double amplitude = random.uniform(1.5, 4);
        const double phase = random.uniform(0, 2 * std::numbers::pi);
        std::vector<cv::Point2d> wave;
        // A point every 0.5 mm gives at least 16 per period, enough for the polyline to look
        // curved.
        for (double x = 0; x <= size.width; x += 0.5)
            wave.emplace_back(
                x, base + amplitude * std::sin(2 * std::numbers::pi * x / period + phase));
        page.polyline(wave, colour, 0.12);
    }
}

void identityCard(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    const cv::Scalar a = pastel(random), b = pastel(random);
    gradient(page, a, b);
    // 90 percent of the mean of the two background colours, so the lines are only a little darker:
    // 220 and 240 give 207 against a mean of 230.
    guilloche(page, (a + b) * 0.45, random);
    const cv::Scalar ink(45, 40, 35);
    page.fill(
        0, 0, size.width, 9,
        cv::Scalar(random.uniform(80, 170), random.uniform(60, 140), random.uniform(20, 120)));
    page.text(4, 2.5, size.width * 0.7, 4, TextStyle::Bold, cv::Scalar::all(245), Align::Left,
              random);
    page.photo(4, 13, 24, 31, true, random);
    double y = 13;
    // Label and value pairs start 4 mm right of the photo. At 6.2 mm apart the fifth begins at
    // 37.8 and its value ends at 42.4, just above the photo's lower edge at 44 and clear of the
    // number line at about 48.
    for (int i = 0; i < 5; ++i, y += 6.2) {
        page.text(32, y, 20, 1.6, TextStyle::Sans, cv::Scalar(110, 100, 90), Align::Left, random);
        page.text(32, y + 2, size.width - 36, 2.6, TextStyle::Bold, ink, Align::Left, random);
    }
    page.text(4, size.height - 6, size.width - 8, 3, TextStyle::Digits, ink, Align::Left, random);
}

void bankCard(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    const bool dark = random.chance(0.5);
    // Both ranges stay below the 235 of the lettering, so the text is lighter than either end of
    // the gradient.
    const double lo = dark ? 20 : 90, hi = dark ? 90 : 220;
    const cv::Scalar a(random.uniform(lo, hi), random.uniform(lo, hi), random.uniform(lo, hi));
    const cv::Scalar b(random.uniform(lo, hi), random.uniform(lo, hi), random.uniform(lo, hi));
    gradient(page, a, b);
    const cv::Scalar light = cv::Scalar::all(235);
    page.text(6, 5, size.width * 0.45, 4.5, TextStyle::Bold, light, Align::Left, random);
    // The chip: a gold square with contact lines.
    const cv::Scalar gold(70, 170, 215);
    page.fill(9, 19, 11, 8.5, gold);
    // The contact lines cross near the middle of the chip, which spans 9 to 20 across and 19 to
    // 27.5 down. They follow the fill, which would cover them.
    page.line(9, 23.2, 20, 23.2, gold * 0.6, 0.2);
    page.line(14.5, 19, 14.5, 27.5, gold * 0.6, 0.2);
    page.text(7, 32, size.width - 14, 4.2, TextStyle::Digits, light, Align::Left, random);
    page.text(7, 42, size.width * 0.55, 3, TextStyle::Mono, light, Align::Left, random);
    // Centres 6 mm apart with radii of 5 make the discs overlap by 4 mm, the second on top. They
    // are placed from the right and bottom edges.
    page.disc(size.width - 17, size.height - 9, 5, cv::Scalar(40, 40, 220));
    page.disc(size.width - 11, size.height - 9, 5, cv::Scalar(30, 160, 245));
}

void membershipCard(PageCanvas& page, Random& random) {
    const cv::Size2d size = page.sizeMm();
    page.fill(0, 0, size.width, size.height, cv::Scalar::all(random.uniform(238, 250)));
    const cv::Scalar band(random.uniform(40, 200), random.uniform(40, 200),
                          random.uniform(40, 200));
    // The band fills the card from 62 percent of its height to the bottom. The two lines placed at
    // 70 and 84 percent therefore use light lettering, and those above it dark.
    page.fill(0, size.height * 0.62, size.width, size.height * 0.38, band);
    page.disc(11, 11, 6, band);
    page.text(20, 7, size.width - 26, 5, TextStyle::Bold, cv::Scalar::all(40), Align::Left, random);
    page.text(6, 22, size.width * 0.7, 3, TextStyle::Sans, cv::Scalar::all(60), Align::Left,
              random);
    page.text(6, size.height * 0.7, size.width * 0.6, 3.5, TextStyle::Mono, cv::Scalar::all(245),
              Align::Left, random);
    page.text(6, size.height * 0.84, size.width * 0.4, 3, TextStyle::Digits, cv::Scalar::all(245),
              Align::Left, random);
}

}  // namespace

void drawIdCard(PageCanvas& page, Random& random) {
    // Half the cards are identity cards, three in ten bank cards, and the remaining index falls to
    // default.
    switch (random.weighted(std::array<double, 3>{0.5, 0.3, 0.2})) {
        case 0:
            identityCard(page, random);
            break;
        case 1:
            bankCard(page, random);
            break;
        default:
            membershipCard(page, random);
            break;
    }
}

}  // namespace kv::scenegen
