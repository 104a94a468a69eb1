/*
 * Draws a line of text by copying a stretch of a ready-made strip instead of rendering glyphs each
 * time. The first call of drawTextLine makes stripOf build one strip per style: word invents the
 * text, fontOf picks the face, and renderStrip writes the words out and notes where each starts
 * and ends. After that the strips are only read: a call picks a starting word, cuts at a word end,
 * scales the piece and merges it into the canvas.
 */
#include "text_lines.h"

#include <algorithm>
#include <array>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "texture_tools.h"

namespace kv::scenegen {
namespace {

constexpr int kStripHeight = 40;
// Row of the text baseline in level 0; the rows below it leave room for descenders.
constexpr int kBaseline = 29;
constexpr int kStripWidth = 9000;
// Must match the number of TextStyle enumerators, whose values index the strips.
constexpr int kStyleCount = 6;
// Halvings of the strip kept ready: scaling a line down by more than two with area averaging
// costs forty times a bilinear scaling by less than two.
constexpr int kLevels = 4;

struct Strip {
    std::array<cv::Mat, kLevels> ink;  // CV_8UC1: 255 paper, 0 ink; level k is 2^k times smaller
    // The two lists grow in step, so starts[i] and ends[i] bound word i, and both ascend.
    std::vector<int> starts, ends;     // words, in pixels of level 0
};

struct Font {
    int face;
    double scale;
    int thickness;
};

Font fontOf(TextStyle style) {
    switch (style) {
        case TextStyle::Sans:
            return {cv::FONT_HERSHEY_SIMPLEX, 0.95, 1};
        case TextStyle::Serif:
            return {cv::FONT_HERSHEY_COMPLEX, 0.95, 1};
        case TextStyle::Bold:
            return {cv::FONT_HERSHEY_DUPLEX, 0.95, 3};
        case TextStyle::Mono:
            return {cv::FONT_HERSHEY_PLAIN, 1.7, 2};
        case TextStyle::Digits:
            return {cv::FONT_HERSHEY_PLAIN, 1.7, 2};
        case TextStyle::Script:
            return {cv::FONT_HERSHEY_SCRIPT_SIMPLEX, 0.95, 2};
    }
    return {cv::FONT_HERSHEY_SIMPLEX, 1.0, 1};
}

constexpr std::array<const char*, 36> kSyllables{
    "ka",  "lo",  "ren",  "di", "to", "man", "ver", "sa",  "el", "in",   "on",  "ter",
    "pro", "gra", "ment", "al", "is", "ex",  "cu",  "de",  "ra", "na",   "ti",  "mo",
    "po",  "li",  "st",   "ar", "qu", "be",  "the", "and", "of", "tion", "ing", "es"};

std::string word(TextStyle style, Random& random) {
    if (style == TextStyle::Digits) {
        switch (random.integer(0, 3)) {
            case 0:
                return std::to_string(random.integer(0, 99)) + "." +
                       std::to_string(random.integer(10, 99));
            case 1:
                return std::to_string(random.integer(1, 9)) + "x";
            case 2:
                return std::to_string(random.integer(1, 28)) + "/" +
                       std::to_string(random.integer(10, 12));
            default:
                return std::to_string(random.integer(100, 99999));
        }
    }
    if (random.chance(0.05)) return std::to_string(random.integer(1, 2024));
    std::string w;
    const int syllables = random.integer(1, 4);
    for (int i = 0; i < syllables; ++i)
        w += kSyllables[static_cast<std::size_t>(
            random.integer(0, static_cast<int>(kSyllables.size()) - 1))];
    // The shift to capitals works on lower-case letters only, so it has to come before a comma or
    // full stop is added.
    if (style == TextStyle::Mono) {
        for (char& c : w) c = static_cast<char>(c - 'a' + 'A');
    } else if (random.chance(0.12)) {
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
    }
    if (random.chance(0.08)) w += random.chance(0.5) ? "," : ".";
    return w;
}

Strip renderStrip(TextStyle style) {
    // A fixed stream: the strips are the same in every process.
    Random random(0x5eed0000ULL + static_cast<std::uint64_t>(style));
    const Font font = fontOf(style);
    Strip strip;
    cv::Mat& ink = strip.ink[0];
    ink = cv::Mat(kStripHeight, kStripWidth, CV_8U, cv::Scalar(255));
    int baseline = 0;
    const int space = cv::getTextSize(" ", font.face, font.scale, font.thickness, &baseline).width;
    int x = 2;
    while (true) {
        const std::string w = word(style, random);
        const int width =
            cv::getTextSize(w, font.face, font.scale, font.thickness, &baseline).width;
        // Stops at the first word that would come within 2 pixels of the right edge, so no word is
        // cut and the remainder stays blank paper.
        if (x + width + 2 >= kStripWidth) break;
        cv::putText(ink, w, {x, kBaseline}, font.face, font.scale, cv::Scalar(0), font.thickness,
                    cv::LINE_AA);
        strip.starts.push_back(x);
        strip.ends.push_back(x + width);
        x += width + space;
    }
    // Each level is averaged from the one before, giving heights of 40, 20, 10 and 5 rows.
    for (int k = 1; k < kLevels; ++k) {
        cv::resize(strip.ink[k - 1], strip.ink[k], cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    }
    return strip;
}

const Strip& stripOf(TextStyle style) {
    // The first call renders the strips of all styles, whatever style it asks for; threads
    // arriving meanwhile wait for it to finish.
    static const std::array<Strip, kStyleCount> strips = [] {
        std::array<Strip, kStyleCount> all;
        for (int i = 0; i < kStyleCount; ++i)
            all[static_cast<std::size_t>(i)] = renderStrip(static_cast<TextStyle>(i));
        return all;
    }();
    return strips[static_cast<std::size_t>(style)];
}

}  // namespace

int drawTextLine(cv::Mat& canvas, cv::Rect box, TextStyle style, const cv::Scalar& ink, Align align,
                 Random& random) {
    const Strip& strip = stripOf(style);
    // Drawn before the size check, so an empty box uses up the same draw as a visible one and what
    // follows in the stream does not shift.
    const int pick = random.integer(0, static_cast<int>(strip.starts.size()) - 1);
    if (box.width < 1 || box.height < 1) return 0;

    const double scale = static_cast<double>(box.height) / kStripHeight;
    // The box width in level 0 pixels: a box of 300 by 20 has scale 0.5 and wants 600. Capping it
    // at half the strip guarantees that word 0, which starts at pixel 2, has room, so the halving
    // below ends at a usable start.
    const int wanted = std::min(static_cast<int>(box.width / scale), kStripWidth / 2);
    // Start at a word that leaves room for the whole line.
    std::size_t first = static_cast<std::size_t>(pick);
    while (first > 0 && strip.starts[first] + wanted > kStripWidth) first /= 2;
    const int start = strip.starts[first];
    // This end stays if not even the first word fits, and that word is then cut off; otherwise the
    // loop moves it just past the last word that fits.
    int end = start + wanted;
    for (std::size_t i = first; i < strip.ends.size() && strip.ends[i] <= start + wanted; ++i)
        end = strip.ends[i] + 1;
    end = std::min(end, kStripWidth);

    const int width =
        std::clamp(static_cast<int>(std::lround((end - start) * scale)), 1, box.width);
    int x = box.x;
    if (align == Align::Centre) x += (box.width - width) / 2;
    if (align == Align::Right) x += box.width - width;

    // Only the part inside the canvas is drawn, but the width returned is that of the unclipped
    // line.
    const cv::Rect target =
        cv::Rect(x, box.y, width, box.height) & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (target.empty()) return width;
    // The smallest level still at least as tall as the line.
    int level = 0;
    while (level + 1 < kLevels && strip.ink[level + 1].rows >= box.height) ++level;
    const cv::Mat& source = strip.ink[level];
    // Shifting converts to the level's pixels: at level 2, start 101 and end 250 give the columns
    // 25 up to, not including, 63. The inner maximum keeps at least one column, as resize rejects
    // an empty source.
    const cv::Range columns(
        start >> level, std::min(source.cols, std::max((end >> level) + 1, (start >> level) + 1)));
    cv::Mat glyphs;
    cv::resize(source(cv::Range::all(), columns), glyphs, {width, box.height}, 0, 0,
               cv::INTER_LINEAR);
    // The whole line was scaled before clipping, so subtracting its origin turns the canvas
    // rectangle into the matching glyph rectangle.
    const cv::Mat visible = glyphs(target - cv::Point(x, box.y));
    cv::Mat roi = canvas(target);
    cv::min(roi, colorize(visible, ink, cv::Scalar::all(255)), roi);
    return width;
}

}  // namespace kv::scenegen
