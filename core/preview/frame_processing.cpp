/*
 * Turns a camera frame, or just the visible part of it, into window pixels. An orientation becomes
 * a 2x2 matrix of 0, 1 and -1 that serves both directions: the transpose and flip steps are read
 * off it, and its inverse maps a window rectangle back to the unturned picture. drawPicture uses
 * both, so the part it samples and the way it turns the pixels have to come from the same matrix.
 * No state is kept between calls; the one reused buffer belongs to the caller.
 */
#include "preview/frame_processing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "preview/otsu_threshold.h"
#include "preview/view_geometry.h"

namespace kv {
namespace {

// An orientation as a matrix on pixel coordinates centred in the picture (rows grow
// downwards): new = m * old.
using Matrix = std::array<std::array<int, 2>, 2>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
    return r;
}

// Flips come first and each turn multiplies from the left, because the order changes the result. A
// horizontal flip then one clockwise turn gives {0, -1; -1, 0}; the turn before the flip would
// give {0, 1; 1, 0}.
Matrix matrixOf(const Orientation& o) {
    Matrix m{{{o.hflip ? -1 : 1, 0}, {0, o.vflip ? -1 : 1}}};
    // With rows growing downwards this sends (x, y) to (-y, x): the point above the centre, (0,
    // -1), lands at (1, 0), to its right.
    const Matrix clockwise{{{0, -1}, {1, 0}}};
    for (int i = 0; i < o.quarterTurns; ++i) m = multiply(clockwise, m);
    return m;
}

// The matrix as a transpose (or not) followed by one flip.
struct Steps {
    bool transpose = false;
    bool flipX = false;
    bool flipY = false;
};

// A zero at m[0][1] means an even number of quarter turns, so flips alone are enough. Otherwise
// the signs of the two off-diagonal entries are the flips after the transpose: one clockwise turn
// is {0, -1; 1, 0}, which reads as transpose, then flip x.
Steps stepsOf(const Orientation& o) {
    const Matrix m = matrixOf(o);
    if (m[0][1] == 0) return {false, m[0][0] < 0, m[1][1] < 0};
    // m = flip * transpose, and transpose is its own inverse.
    return {true, m[0][1] < 0, m[1][0] < 0};
}

// cv::flip takes 1 for left-right, 0 for top-bottom and -1 for both. No flip at all also yields 0
// here, so callers must check that one is wanted first.
int flipCode(const Steps& s) {
    return s.flipX && s.flipY ? -1 : (s.flipX ? 1 : 0);
}

// Pixel centre x of a picture of extent n, doubled and centred so that it stays integral.
int centred(int x, int n) {
    // For n = 4 the pixels 0..3 become -3, -1, 1, 3, so a sign change alone mirrors the row: pixel
    // 0 turns into 3, which uncentred takes back to pixel 3.
    return 2 * x - (n - 1);
}
int uncentred(int c, int n) {
    return (c + n - 1) / 2;
}

cv::Rect toCv(ViewRect r) {
    return {r.left, r.top, r.width(), r.height()};
}

}  // namespace

Orientation orientationOf(const ViewState& state) {
    Orientation o{state.hflip, state.vflip, 0};
    if (state.rotation == 90) o.quarterTurns = 1;
    if (state.rotation == 180) o.quarterTurns = 2;
    if (state.rotation == 270 || state.rotation == -90) o.quarterTurns = 3;
    return o;
}

bool swapsAxes(const Orientation& orientation) {
    return orientation.quarterTurns % 2 == 1;
}

cv::Size orientedSize(cv::Size size, const Orientation& orientation) {
    return swapsAxes(orientation) ? cv::Size(size.height, size.width) : size;
}

void orient(const cv::Mat& src, cv::Mat& dst, const Orientation& orientation) {
    const Steps steps = stepsOf(orientation);
    const bool flips = steps.flipX || steps.flipY;
    if (steps.transpose) {
        cv::transpose(src, dst);
        if (flips) cv::flip(dst, dst, flipCode(steps));
    } else if (flips) {
        cv::flip(src, dst, flipCode(steps));
    } else {
        src.copyTo(dst);
    }
}

// Maps two opposite corner pixels back and spans their bounding box, since a flip or turn may swap
// which one is top left. Example: a 200x100 picture turned clockwise is 100x200; its rectangle {0,
// 0, 10, 20} has corner pixels (0, 0) and (9, 19), which map to (0, 99) and (19, 90), giving {0,
// 90, 20, 10}.
cv::Rect unorientRect(cv::Rect rect, cv::Size orientedSize, const Orientation& orientation) {
    if (rect.empty()) return {};
    const Matrix m = matrixOf(orientation);
    const cv::Size source =
        swapsAxes(orientation) ? cv::Size(orientedSize.height, orientedSize.width) : orientedSize;
    int left = source.width;
    int top = source.height;
    int right = -1;
    int bottom = -1;
    for (const cv::Point corner : {rect.tl(), cv::Point(rect.br().x - 1, rect.br().y - 1)}) {
        const int cx = centred(corner.x, orientedSize.width);
        const int cy = centred(corner.y, orientedSize.height);
        // The inverse of an orthogonal matrix is its transpose.
        const int x = uncentred(m[0][0] * cx + m[1][0] * cy, source.width);
        const int y = uncentred(m[0][1] * cx + m[1][1] * cy, source.height);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

cv::Rect scanRectangle(const std::optional<ScanArea>& area, cv::Size frame) {
    if (!area) return {0, 0, frame.width, frame.height};
    const float w = static_cast<float>(frame.width);
    const float h = static_cast<float>(frame.height);
    const int left = static_cast<int>(area->fractionLeft * w);
    const int top = static_cast<int>(area->fractionTop * h);
    const int right = static_cast<int>(area->fractionRight * w);
    const int bottom = static_cast<int>(area->fractionBottom * h);
    // The size is the difference of the truncated edges, so areas that share a fraction meet on
    // the same pixel.
    return {left, top, right - left, bottom - top};
}

cv::Rect pictureCrop(cv::Size frame, std::optional<cv::Rect> scanCrop, const SubImage& roi) {
    const cv::Rect whole(0, 0, frame.width, frame.height);
    cv::Rect crop = whole;
    if (scanCrop) {
        const bool smaller = scanCrop->x > 0 || scanCrop->y > 0 || scanCrop->br().x < frame.width ||
                             scanCrop->br().y < frame.height;
        const cv::Rect inside = *scanCrop & whole;
        if (smaller && !inside.empty()) crop = inside;
    }
    // Checked against the whole frame, not the scan crop; a region that fits the frame but
    // overruns the crop is cut to it below.
    const bool roiValid = roi.x >= 0 && roi.y >= 0 && roi.width > 0 && roi.height > 0 &&
                          roi.x < frame.width && roi.width <= frame.width && roi.y < frame.height &&
                          roi.height <= frame.height;
    if (roiValid) {
        const cv::Rect inPicture =
            cv::Rect(roi.x, roi.y, roi.width, roi.height) & cv::Rect(0, 0, crop.width, crop.height);
        // The region counts from the corner of the crop, so that corner is added back. Example:
        // scan crop {100, 50, 800, 600} and region {700, 0, 200, 100} leave {700, 0, 100, 100},
        // which is {800, 50, 100, 100} in the frame.
        if (!inPicture.empty()) crop = inPicture + crop.tl();
    }
    return crop;
}

ColourMode colourModeOf(int devColor) {
    if (devColor == 1) return ColourMode::Grey;
    if (devColor == 2) return ColourMode::BlackAndWhite;
    return ColourMode::Colour;
}

void applyColour(cv::Mat& bgr, const ColourSettings& colour) {
    if (colour.mode == ColourMode::Colour || bgr.empty()) return;
    CV_Assert(bgr.type() == CV_8UC3);
    // The mode is settled once in this table, leaving one lookup per pixel. At level 128 a grey of
    // 128 turns black and 129 white.
    std::array<std::uint8_t, 256> shade{};
    for (int g = 0; g < 256; ++g) {
        shade[static_cast<std::size_t>(g)] = colour.mode == ColourMode::Grey
                                                 ? static_cast<std::uint8_t>(g)
                                                 : (g > colour.level ? 255 : 0);
    }
    for (int y = 0; y < bgr.rows; ++y) {
        std::uint8_t* p = bgr.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, p += 3) {
            const std::uint8_t v = shade[static_cast<std::size_t>(greyLevel(p[0], p[1], p[2]))];
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    }
}

ViewRect drawPicture(const cv::Mat& frame, cv::Rect crop, const Orientation& orientation,
                     ViewRect display, cv::Mat& canvas, PictureScratch& scratch) {
    const ViewRect visible = intersect(display, {0, 0, canvas.cols, canvas.rows});
    if (isEmpty(visible) || crop.empty()) return {};
    const cv::Size shown(display.width(), display.height());
    const cv::Size unorientedShown = orientedSize(shown, orientation);  // a swap is its own inverse
    const cv::Rect part = unorientRect(
        {visible.left - display.left, visible.top - display.top, visible.width(), visible.height()},
        shown, orientation);

    // Both are views on shared pixels, so writes to target land in the canvas. OpenCV throws if
    // crop reaches outside the frame.
    const cv::Mat source = frame(crop);
    cv::Mat target = canvas(toCv(visible));
    const Steps steps = stepsOf(orientation);
    const bool upright = !steps.transpose && !steps.flipX && !steps.flipY;
    // An upright picture is scaled straight into the canvas. That relies on OpenCV keeping a
    // destination that already has the right size and type, so frame and canvas must both be
    // CV_8UC3; otherwise it would allocate a new buffer and the canvas would stay unchanged.
    cv::Mat& unoriented = upright ? target : scratch.unoriented;
    if (!upright) unoriented.create(part.size(), CV_8UC3);

    if (part.size() == unorientedShown) {
        cv::resize(source, unoriented, unorientedShown, 0, 0, cv::INTER_LINEAR);
    } else {
        // Only part of the picture is visible: sample just that part, on the same pixel grid a
        // whole resize would use, so panning never shifts the picture by a fraction.
        const double sx = static_cast<double>(source.cols) / unorientedShown.width;
        const double sy = static_cast<double>(source.rows) / unorientedShown.height;
        // The halves line up pixel centres as cv::resize does. Example: 1000 source columns shown
        // over 2000 with part.x = 500 give sx = 0.5 and an offset of 249.75, which is where column
        // 500 of a whole resize samples.
        const cv::Matx23d toSource(sx, 0, (part.x + 0.5) * sx - 0.5, 0, sy,
                                   (part.y + 0.5) * sy - 0.5);
        // The matrix already leads from destination to source, so OpenCV must not invert it.
        // Replicating the border matters when enlarging: at sx = 0.5 the first column samples
        // -0.25 and would otherwise blend in black.
        cv::warpAffine(source, unoriented, toSource, part.size(),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    }
    if (!upright) orient(unoriented, target, orientation);
    return visible;
}

void drawSplitLine(cv::Mat& canvas, cv::Size picture, ViewRect display) {
    if (picture.width <= 0 || picture.height / 20 <= 0) return;
    const cv::Scalar green(0, 255, 0);
    const cv::Rect bounds(0, 0, canvas.cols, canvas.rows);
    // The product is taken in 64 bits because a zoomed display times a picture coordinate can
    // exceed an int.
    const auto toWindowX = [&](int x) {
        return display.left +
               static_cast<int>(static_cast<std::int64_t>(display.width()) * x / picture.width);
    };
    const auto toWindowY = [&](int y) {
        return display.top +
               static_cast<int>(static_cast<std::int64_t>(display.height()) * y / picture.height);
    };
    // A picture 1000 wide gets columns 499 to 501. When the picture is scaled down, the lower
    // bound of left + 1 keeps the line at least one pixel wide.
    const int left = toWindowX(picture.width / 2 - 1);
    const int right = std::max(toWindowX(picture.width / 2 + 2), left + 1);
    // Only whole groups of 20 rows get a dash: a height of 50 gives rows 34..49 and 14..29, and
    // the rows above 14 stay clear.
    for (int k = 0; k < picture.height / 20; ++k) {
        // Rows 20k .. 20k + 15 counted from the bottom.
        const int top = toWindowY(picture.height - 20 * k - 16);
        const int bottom = std::max(toWindowY(picture.height - 20 * k), top + 1);
        const cv::Rect dash = cv::Rect(left, top, right - left, bottom - top) & bounds;
        if (!dash.empty()) canvas(dash).setTo(green);
    }
}

}  // namespace kv
