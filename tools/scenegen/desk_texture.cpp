#include "desk_texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <span>

#include "texture_tools.h"

namespace kv::scenegen {
namespace {

// Integer division gives the working size, so 1920 × 1080 at factor 3 becomes 640 × 360. The floor
// of 8 keeps a tiny frame from producing an empty canvas.
cv::Size reduced(cv::Size frame, int factor) {
    return {std::max(frame.width / factor, 8), std::max(frame.height / factor, 8)};
}

cv::Mat upscale(const cv::Mat& low, cv::Size frame) {
    cv::Mat full;
    cv::resize(low, full, frame, 0, 0, cv::INTER_LINEAR);
    return full;
}

// The two ends of the colour ramp onto which the grey tone map of the wood is spread.
struct WoodTone {
    cv::Scalar dark, light;  // BGR
};

const std::array<WoodTone, 6> kWoods{{
    {{70, 120, 170}, {140, 190, 228}},   // oak
    {{28, 42, 66}, {62, 90, 122}},       // walnut
    {{90, 150, 200}, {160, 208, 240}},   // pine
    {{38, 58, 118}, {78, 108, 172}},     // cherry
    {{100, 110, 118}, {165, 172, 178}},  // grey-washed
    {{55, 85, 125}, {105, 140, 180}},    // teak
}};

// Planks along x, each with its own tone and grain phase; growth rings as a sharpened sine
// of the distorted row coordinate, looked up in a table.
cv::Mat renderWood(cv::Size frame, Random& random) {
    const bool alongY = random.chance(0.4);
    const cv::Size low = reduced(frame, 3);
    // Planks are drawn along x in either case. For planks along y the canvas has its sides
    // swapped, 360 × 640 instead of 640 × 360, and the transpose at the end restores the shape.
    const cv::Size size = alongY ? cv::Size(low.height, low.width) : low;
    const WoodTone& tone = random.pick(std::span<const WoodTone>(kWoods));

    const double plankWidth = size.height / random.uniform(2.0, 5.5);
    const double period = random.uniform(3.5, 9.0);
    // The bend is tied to the ring period, so wide and narrow rings are distorted in the same
    // proportion.
    const double wobble = random.uniform(0.6, 2.5) * period;

    // Row coordinate bent by a smooth field that changes along the grain far more than across
    // it, so the rings stay long and roughly parallel.
    cv::Mat rowCoordinate(size, CV_32F);
    for (int y = 0; y < size.height; ++y) rowCoordinate.row(y).setTo(static_cast<float>(y));
    cv::Mat bend = fractalNoise(size, 5, 2, 2, random);
    cv::Mat phase = rowCoordinate + bend * wobble;

    // One full sine cycle in 256 steps. The power of 2.5 narrows the peaks: entry 64 is 255, entry
    // 0 only 45 and entry 192 is 0. Since the table is later applied with a negative factor, these
    // narrow peaks become thin dark rings.
    cv::Mat tone8(size, CV_8U);
    std::array<std::uint8_t, 256> ringTable;
    for (int i = 0; i < 256; ++i) {
        const double s = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * i / 256.0);
        ringTable[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::lround(255 * std::pow(s, 2.5)));
    }
    // Only a header over ringTable, without a copy, so the array has to outlive the lookups below.
    const cv::Mat ring(1, 256, CV_8U, ringTable.data());

    const double ringDepth = random.uniform(0.25, 0.5);
    for (double top = 0; top < size.height; top += plankWidth) {
        // Both edges are truncated from the same running sum, so one plank's y1 is the next one's
        // y0 and no row is left unpainted between them.
        const int y0 = static_cast<int>(top);
        const int y1 = std::min(size.height, static_cast<int>(top + plankWidth));
        if (y1 <= y0) continue;
        const cv::Range rows(y0, y1);
        cv::Mat cycles;
        // One ring period becomes 256 table steps, with a random offset per plank so that rings do
        // not run on across a seam. With a period of 4 and no offset, coordinate 5 gives 320,
        // which the mask wraps to 64, the peak. Masking in 32-bit integers also wraps negative
        // coordinates (-1 becomes 255), whereas a direct conversion to bytes would clamp them.
        phase.rowRange(rows).convertTo(cycles, CV_32S, 256.0 / period, random.uniform(0, 256));
        cv::bitwise_and(cycles, 255, cycles);
        cv::Mat index8;
        cycles.convertTo(index8, CV_8U);
        cv::Mat rings;
        cv::LUT(index8, ring, rings);
        const double base = random.uniform(120, 200);
        // Writes straight into this plank's rows of tone8. The offset centres the swing on base:
        // with base 160 and ringDepth 0.4, table value 0 gives 211 and 255 gives 109.
        rings.convertTo(tone8.rowRange(rows), CV_8U, -ringDepth, base + 0.5 * ringDepth * 255);
        // A joint somewhere along the plank, and the seam to the next one.
        cv::Mat joint = tone8.rowRange(rows).col(random.integer(0, size.width - 1));
        // joint and seam are views into tone8, so scaling them darkens the tone map itself. This
        // must follow the conversion above, which overwrites the plank's rows.
        joint *= 0.55;
        cv::Mat seam = tone8.row(y0);
        seam *= 0.5;
    }
    // Fibres: noise stretched along the grain.
    cv::Mat streaks;
    // One noise value per 12 columns but one for each row: stretching it sideways gives long thin
    // streaks.
    cv::resize(pixelNoise({std::max(size.width / 12, 2), size.height}, random), streaks, size, 0, 0,
               cv::INTER_LINEAR);
    cv::Mat fibres;
    // The sum is made in float and clamped once, on the way back to bytes.
    tone8.convertTo(fibres, CV_32F);
    fibres += streaks * 14;
    fibres.convertTo(tone8, CV_8U);

    cv::Mat bgr = colorize(tone8, tone.dark, tone.light);
    if (alongY) cv::transpose(bgr, bgr);
    return upscale(bgr, frame);
}

const std::array<cv::Vec3b, 7> kCloths{{
    {92, 48, 30},     // navy
    {62, 112, 64},    // green
    {150, 186, 206},  // beige
    {52, 42, 124},    // burgundy
    {118, 120, 122},  // grey
    {122, 118, 44},   // teal
    {40, 40, 44},     // charcoal
}};

// A plain or twill weave tile repeated over the frame, tinted by a slowly varying colour
// and soft wrinkles.
cv::Mat renderCloth(cv::Size frame, Random& random) {
    const int thread = random.integer(3, 6);
    const bool twill = random.chance(0.4);
    // The weave repeats after 2 threads for plain cloth and 4 for twill. Thread width is in frame
    // pixels, so a twill with threads of 5 gives a 20 × 20 tile.
    const int cells = twill ? 4 : 2;
    cv::Mat tile(cells * thread, cells * thread, CV_8UC3);
    for (int y = 0; y < tile.rows; ++y) {
        for (int x = 0; x < tile.cols; ++x) {
            const int cx = x / thread, cy = y / thread;
            // Plain weave is a checkerboard. In twill two of four threads lie on top and the pair
            // moves one thread per row: columns 0 and 1 in row 0, 1 and 2 in row 1, which makes
            // the diagonal. Adding cells keeps the left side of % from going negative.
            const bool warpOnTop = twill ? ((cx - cy + cells) % cells) < 2 : ((cx + cy) % 2) == 0;
            const int across = warpOnTop ? x % thread : y % thread;
            // Rounds the thread: brightest along its middle, darker at its edges. Sampling at
            // pixel centres keeps it symmetric; a thread of 3 gives 219, 255, 219.
            const double profile = std::sin(std::numbers::pi * (across + 0.5) / thread);
            const auto v = static_cast<std::uint8_t>(std::lround(255 * (0.72 + 0.28 * profile)));
            const std::uint8_t tint = warpOnTop ? v : static_cast<std::uint8_t>(v * 0.93);
            tile.at<cv::Vec3b>(y, x) = {tint, tint, tint};
        }
    }
    const cv::Size low = reduced(frame, 8);
    const cv::Vec3b base = random.pick(std::span<const cv::Vec3b>(kCloths));
    cv::Mat wrinkles = fractalNoise(low, 4, 3, 3, random);
    cv::Mat shade = toBytes(wrinkles, 40, 128);
    cv::Mat colour = colorize(shade, cv::Scalar(base) * 0.75, cv::Scalar(base) * 1.25);

    // The weave applied one band of tile rows at a time: no frame-sized copy of it.
    cv::Mat out = upscale(colour, frame);
    cv::Mat strip;
    // One repeat more than the division gives, so the strip covers the width even with a
    // remainder; the excess is cropped.
    cv::repeat(tile, 1, frame.width / tile.cols + 1, strip);
    strip = strip.colRange(0, frame.width);
    // Each band is a view into out, so the product lands in the result. A strip value of 255
    // leaves the colour as it is. The last band may be shorter: 1080 rows with a 16-row tile leave
    // 8, hence the cropped strip.
    for (int y = 0; y < frame.height; y += tile.rows) {
        cv::Mat band = out.rowRange(y, std::min(frame.height, y + tile.rows));
        cv::multiply(band, strip.rowRange(0, band.rows), band, 1.0 / 255);
    }
    return out;
}

const std::array<cv::Vec3b, 10> kBold{{
    {245, 245, 245},  // white
    {30, 30, 30},     // black
    {40, 40, 200},    // red
    {40, 200, 240},   // yellow
    {180, 90, 30},    // blue
    {60, 150, 40},    // green
    {30, 120, 240},   // orange
    {140, 60, 140},   // purple
    {200, 200, 120},  // light blue
    {180, 220, 245},  // cream
}};

cv::Scalar boldColour(Random& random) {
    return cv::Scalar(random.pick(std::span<const cv::Vec3b>(kBold)));
}

// Bands of colour at an angle, each polygon spanning the whole canvas.
void drawStripes(cv::Mat& canvas, double angle, double width, std::span<const cv::Scalar> colours) {
    const cv::Point2d centre(canvas.cols / 2.0, canvas.rows / 2.0);
    const cv::Point2d along(std::cos(angle), std::sin(angle));
    const cv::Point2d across(-along.y, along.x);
    const double reach = std::hypot(canvas.cols, canvas.rows);
    // Enough bands to cover the diagonal at any angle. For a 960 × 540 canvas and width 50, reach
    // is about 1101, bands is 24 and k runs from -13 to 13. Adding bands to k keeps the colour
    // index from going negative. Width must be positive and colours not empty.
    const int bands = static_cast<int>(reach / width) + 2;
    for (int k = -bands / 2 - 1; k <= bands / 2 + 1; ++k) {
        const cv::Point2d a = centre + across * (k * width);
        const cv::Point2d b = a + across * width;
        const std::array<cv::Point, 4> band{
            cv::Point(a - along * reach), cv::Point(a + along * reach),
            cv::Point(b + along * reach), cv::Point(b - along * reach)};
        const auto& colour = colours[static_cast<std::size_t>(k + bands) % colours.size()];
        cv::fillConvexPoly(canvas, band.data(), 4, colour, cv::LINE_AA);
    }
}

DeskPicture renderPatterned(cv::Size frame, Random& random) {
    const cv::Size low = reduced(frame, 2);
    const double unit = std::min(low.width, low.height) / random.uniform(6, 22);
    std::array<cv::Scalar, 3> colours{boldColour(random), boldColour(random), boldColour(random)};
    if (colours[0] == colours[1]) colours[1] = cv::Scalar(255, 255, 255) - colours[0];
    cv::Mat canvas(low, CV_8UC3, colours[0]);

    std::string pattern;
    switch (random.integer(0, 3)) {
        case 0: {
            pattern = "stripes";
            const int n = random.integer(2, 3);
            drawStripes(canvas, random.uniform(0, std::numbers::pi), unit,
                        std::span<const cv::Scalar>(colours.data(), static_cast<std::size_t>(n)));
            break;
        }
        case 1: {  // two stripe layers blended
            pattern = "gingham";
            const double angle = random.uniform(0, std::numbers::pi / 2);
            const std::array<cv::Scalar, 2> pair{colours[0], colours[1]};
            cv::Mat other = canvas.clone();
            drawStripes(canvas, angle, unit, pair);
            drawStripes(other, angle + std::numbers::pi / 2, unit, pair);
            cv::addWeighted(canvas, 0.5, other, 0.5, 0, canvas);
            break;
        }
        case 2: {  // polka dots in offset rows
            pattern = "dots";
            const double radius = unit * random.uniform(0.2, 0.45);
            int row = 0;
            for (double y = 0; y < low.height + unit; y += unit, ++row) {
                for (double x = (row % 2) * unit / 2; x < low.width + unit; x += unit) {
                    cv::circle(canvas, cv::Point(cv::Point2d(x, y) * 16.0),
                               static_cast<int>(radius * 16), colours[1 + (row % 2)], cv::FILLED,
                               cv::LINE_AA, 4);
                }
            }
            break;
        }
        default: {  // tiles with grout lines
            pattern = "mosaic";
            const double tile = unit * 0.8;
            for (double y = 0; y < low.height; y += tile) {
                for (double x = 0; x < low.width; x += tile) {
                    const cv::Scalar c = random.chance(0.3) ? colours[0] : boldColour(random);
                    cv::rectangle(canvas, cv::Rect(cv::Point2d(x, y), cv::Size2d(tile, tile)), c,
                                  cv::FILLED);
                    if (random.chance(0.35)) {
                        const std::array<cv::Point, 3> half{
                            cv::Point2d(x, y), cv::Point2d(x + tile, y), cv::Point2d(x, y + tile)};
                        cv::fillConvexPoly(canvas, half.data(), 3, boldColour(random), cv::LINE_AA);
                    }
                }
            }
            const cv::Scalar grout =
                random.chance(0.5) ? cv::Scalar(225, 225, 225) : cv::Scalar(50, 50, 50);
            // A pixel on the canvas of a 1920-wide frame, and as wide a share of the desk in larger
            // frames.
            const int width = std::max(1, static_cast<int>(std::lround(low.width / 960.0)));
            for (double y = 0; y < low.height; y += tile) {
                cv::line(canvas, {0, static_cast<int>(y)}, {low.width, static_cast<int>(y)}, grout,
                         width);
            }
            for (double x = 0; x < low.width; x += tile) {
                cv::line(canvas, {static_cast<int>(x), 0}, {static_cast<int>(x), low.height}, grout,
                         width);
            }
            break;
        }
    }
    return {upscale(canvas, frame), pattern};
}

// Nearly paper-white: the low-contrast case. Faint blotches and grain only.
cv::Mat renderPlainLightGrey(cv::Size frame, Random& random) {
    const cv::Size low = reduced(frame, 4);
    const double level = random.uniform(198, 222);
    const double tint = random.uniform(-4, 4);
    cv::Mat field = fractalNoise(low, 3, 2, 3, random) * 4 + pixelNoise(low, random) * 2.5;
    cv::Mat shade = toBytes(field, 1, 128);
    // Blue and red move in opposite directions around an unchanged green, so the grey turns
    // slightly cool or warm: level 210 with tint 4 gives 214, 210, 206.
    const cv::Scalar centre(level + tint, level, level - tint);
    // The ramp is 255 levels long, so one step of shade is one step of colour and 128 falls on
    // centre. Its ends may lie outside the byte range, which the doubles in a Scalar can hold.
    cv::Mat bgr = colorize(shade, centre - cv::Scalar::all(128), centre + cv::Scalar::all(127));
    return upscale(bgr, frame);
}

const std::array<cv::Vec3b, 5> kDarks{{
    {26, 26, 28},  // black
    {50, 50, 52},  // dark grey
    {56, 32, 22},  // navy
    {24, 34, 50},  // dark brown
    {30, 46, 30},  // dark green
}};

cv::Mat renderDark(cv::Size frame, Random& random) {
    const cv::Size low = reduced(frame, 2);
    const cv::Vec3b base = random.pick(std::span<const cv::Vec3b>(kDarks));
    // Stronger noise than on the light grey desk, at a finer working scale, around a much darker
    // centre.
    cv::Mat field = fractalNoise(low, 8, 5, 3, random) * 6 + pixelNoise(low, random) * 4;
    cv::Mat shade = toBytes(field, 1, 128);
    const cv::Scalar centre(base);
    cv::Mat bgr = colorize(shade, centre - cv::Scalar::all(128), centre + cv::Scalar::all(127));
    return upscale(bgr, frame);
}

}  // namespace

DeskPicture renderDesk(Desk desk, cv::Size frame, Random& random) {
    switch (desk) {
        case Desk::Wood:
            return {renderWood(frame, random), {}};
        case Desk::Cloth:
            return {renderCloth(frame, random), {}};
        case Desk::Patterned:
            return renderPatterned(frame, random);
        case Desk::PlainLightGrey:
            return {renderPlainLightGrey(frame, random), {}};
        case Desk::Dark:
            return {renderDark(frame, random), {}};
    }
    return {cv::Mat(frame, CV_8UC3, cv::Scalar::all(128)), {}};
}

}  // namespace kv::scenegen
