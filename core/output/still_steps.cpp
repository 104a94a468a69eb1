/*
 * Holds the picture operations that a still capture strings together: resizing, turning, cropping,
 * grey and bilevel conversion, calibrated scaling and stacking two sides. Most give the StillImage
 * a new Mat instead of changing pixels where they lie, so borrowed frame memory stays untouched; a
 * step that does write in place needs makeWritable() first. A target size that isHoldableSize()
 * refuses leaves the picture as it was.
 */
#include "output/still_steps.h"

#include <algorithm>
#include <charconv>
#include <opencv2/imgproc.hpp>
#include <string>

#include "analysis/adaptive_threshold.h"
#include "platform/ini_file.h"
#include "preview/otsu_threshold.h"

namespace kv::output {

namespace {

// Like atoi: optional blanks and sign, then the leading digits; 0 when there are none or
// the number does not fit.
int leadingInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // from_chars accepts a minus sign but no plus, so the plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} ? value : 0;
}

cv::Mat blackCanvas(int width, int height) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(0));
}

cv::Mat asBgr(const cv::Mat& pixels) {
    if (pixels.channels() == 3) return pixels;
    cv::Mat bgr;
    cv::cvtColor(pixels, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

}  // namespace

// The sides are bounded before the product is formed, so huge arguments are refused without
// overflowing the multiplication.
bool isHoldableSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

// Clones only borrowed pixels, including a crop of them. A buffer owned by OpenCV is kept, even
// when another Mat shares it.
void makeWritable(StillImage& image) {
    // OpenCV's own buffers carry their allocation record; borrowed memory has none.
    if (image.pixels.u == nullptr && !image.pixels.empty()) image.pixels = image.pixels.clone();
}

void resampleNearest(StillImage& image, std::int64_t width, std::int64_t height) {
    if (!isHoldableSize(width, height)) return;
    const cv::Size size(static_cast<int>(width), static_cast<int>(height));
    if (size == image.pixels.size()) return;
    cv::Mat resized;
    cv::resize(image.pixels, resized, size, 0, 0, cv::INTER_NEAREST_EXACT);
    image.pixels = std::move(resized);
}

std::optional<cv::Size> resizedSize(cv::Size frame, bool resizeOn, float ratio) {
    // The negated comparison also refuses NaN. Ratios within 0.002 of 1 count as no resize.
    if (!resizeOn || !(ratio > 0.0f) || std::abs(ratio - 1.0f) <= 0.002f) return std::nullopt;
    const double width = static_cast<double>(static_cast<float>(frame.width) * ratio);
    const double height = static_cast<double>(static_cast<float>(frame.height) * ratio);
    // Tested as doubles, because converting an out-of-range value to int is undefined.
    if (!(width < static_cast<double>(kMaxSide + 1)) ||
        !(height < static_cast<double>(kMaxSide + 1)))
        return std::nullopt;
    // Fractions are cut off: 2592 at ratio 0.333 gives 863. A tiny ratio can give 0, which the
    // next check refuses.
    const cv::Size size(static_cast<int>(width), static_cast<int>(height));
    if (!isHoldableSize(size.width, size.height)) return std::nullopt;
    return size;
}

void orientImage(StillImage& image, const Orientation& orientation) {
    if (!orientation.hflip && !orientation.vflip && orientation.quarterTurns == 0) return;
    cv::Mat oriented;
    orient(image.pixels, oriented, orientation);
    image.pixels = std::move(oriented);
}

void cropClipped(StillImage& image, cv::Rect rect) {
    // A rectangle from x = -10 with width 100 keeps columns 0 to 89. One wholly outside, or
    // covering everything, changes nothing.
    const cv::Rect inside = rect & cv::Rect(0, 0, image.pixels.cols, image.pixels.rows);
    if (inside.empty() || inside.size() == image.pixels.size()) return;
    // This is a view: no pixels are copied, and rows keep the parent's stride, so they no longer
    // lie back to back.
    image.pixels = image.pixels(inside);
}

cv::Mat whitenSaturated(const cv::Mat& bgr) {
    cv::Mat out(bgr.size(), CV_8UC3);
    // Each row is written by one task only, so no lock is needed.
    cv::parallel_for_(cv::Range(0, bgr.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
            cv::Vec3b* to = out.ptr<cv::Vec3b>(y);
            for (int x = 0; x < bgr.cols; ++x) {
                const int b = in[x][0], g = in[x][1], r = in[x][2];
                // One channel must lead both others by more than 15: blue 100, green 80, red 84
                // turns white, but with red 85 the pixel is kept.
                const bool saturated = (b > g + 15 && b > r + 15) || (g > b + 15 && g > r + 15) ||
                                       (r > b + 15 && r > g + 15);
                to[x] = saturated ? cv::Vec3b(255, 255, 255) : in[x];
            }
        }
    });
    return out;
}

void toGrey(StillImage& image) {
    if (image.pixels.channels() == 1) return;
    cv::Mat grey;
    greyLevels(image.pixels, grey);
    image.pixels = std::move(grey);
}

void toBlackAndWhite(StillImage& image, int dpi) {
    const int width = image.pixels.cols;
    // Rounds the width up so that one-bit rows fill whole bytes: 1001 becomes 1008.
    if (width % 8 != 0) resampleNearest(image, (width + 7) / 8 * 8, image.pixels.rows);
    toGrey(image);
    analysis::adaptiveThreshold(image.pixels);
    // Leaves only 0 and 255, as bilevel demands; 128 itself becomes black.
    cv::threshold(image.pixels, image.pixels, 128, 255, cv::THRESH_BINARY);
    image.bilevel = true;
    image.dpi = dpi;
}

void redBoost(cv::Mat& bgr) {
    if (bgr.type() != CV_8UC3) return;
    bgr.forEach<cv::Vec3b>([](cv::Vec3b& p, const int*) {
        // Red 235 becomes 255 by the addition; from 236 on the sum would wrap past 255, so it is
        // clamped.
        if (p[2] > p[1] && p[2] > p[0]) p[2] = p[2] >= 236 ? 255 : static_cast<uchar>(p[2] + 20);
    });
}

CalibratedScale readCalibratedScale(const std::filesystem::path& confIni) {
    CalibratedScale scale;
    if (confIni.empty()) return scale;
    const auto read = [&](std::string_view key, std::string_view fallback) {
        return leadingInteger(readProfileString(confIni, "Scale", key, fallback, 60));
    };
    // A zero, negative or unreadable value keeps the default of CalibratedScale.
    if (const int width = read("width", "2132"); width > 0) scale.width = width;
    if (const int height = read("height", "1526"); height > 0) scale.height = height;
    scale.magic = read("magic", "0");
    return scale;
}

void applyCalibratedScale(StillImage& image, const CalibratedScale& scale) {
    // Multiplies in 64 bits before dividing: a scale width of 2132 on 3550 columns gives 4264.
    resampleNearest(image, std::int64_t{scale.width} * image.pixels.cols / 1775,
                    std::int64_t{scale.height} * image.pixels.rows / 1262);
    if (scale.magic != 0) {
        // The resample may have changed nothing and left borrowed pixels, which redBoost() would
        // overwrite.
        makeWritable(image);
        redBoost(image.pixels);
    }
}

// Sides of 800x600 and 1000x500 give a 1000x1100 canvas, the narrower one at the left with black
// beside it. The result is a colour picture even when both sides are bilevel.
StillImage stackSides(const StillImage& first, const StillImage& second, int dpi) {
    const cv::Mat top = asBgr(first.pixels);
    const cv::Mat bottom = asBgr(second.pixels);
    StillImage canvas;
    canvas.pixels = blackCanvas(std::max(top.cols, bottom.cols), top.rows + bottom.rows);
    top.copyTo(canvas.pixels(cv::Rect(0, 0, top.cols, top.rows)));
    bottom.copyTo(canvas.pixels(cv::Rect(0, top.rows, bottom.cols, bottom.rows)));
    canvas.dpi = dpi;
    return canvas;
}

}  // namespace kv::output
