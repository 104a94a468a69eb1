// The picture operations of a still capture, each on the working picture in place. Every
// resampling here is nearest-pixel: captures keep the camera's pixels, never blend them.
#pragma once

#include <filesystem>
#include <optional>

#include "output/still_image.h"
#include "preview/frame_processing.h"

namespace kv::output {

// Beyond this a picture could not be held or written by any format we write (their size
// fields stop at 65535 or below); resampling to more is refused.
inline constexpr std::int64_t kMaxSide = 65500;
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
bool isHoldableSize(std::int64_t width, std::int64_t height);

// A picture may borrow the pixels of a camera frame that others read too; steps that change
// pixels in place call this first, which copies borrowed pixels into a buffer of its own.
void makeWritable(StillImage& image);

// Nearest-pixel resample to size; nothing when size is not holdable.
void resampleNearest(StillImage& image, std::int64_t width, std::int64_t height);

// The size a frame is resized to before every other step: truncate(side x ratio), when
// resizing is on, ratio > 0 and differs from 1 by more than 0.002, and the size is holdable.
std::optional<cv::Size> resizedSize(cv::Size frame, bool resizeOn, float ratio);

// Flips, then the turn.
void orientImage(StillImage& image, const Orientation& orientation);

// Cut to rect clipped to the picture; nothing when nothing of it is inside.
void cropClipped(StillImage& image, cv::Rect rect);

// A copy of a BGR picture where every pixel whose blue, green or red value exceeds both others
// by more than 15 is white: coloured marks and desks do not count as page edges.
cv::Mat whitenSaturated(const cv::Mat& bgr);

// 8-bit grey (the preview's grey levels). Bilevel pictures stay as they are.
void toGrey(StillImage& image);
// Width rounded up to a multiple of 8, grey, local thresholds, then one bit per pixel (grey
// above 128 white); tagged with dpi.
void toBlackAndWhite(StillImage& image, int dpi);

// Red pixels made redder: red above both green and blue gains 20 (255 from 236 on). BGR only.
void redBoost(cv::Mat& bgr);

// The calibrated scale of dpi 255, from conf.ini's [Scale] section.
struct CalibratedScale {
    int width = 2132;
    int height = 1526;
    int magic = 0;
};
// Missing, unreadable or non-positive sizes keep their defaults; magic counts as 0 unless it
// is a number.
CalibratedScale readCalibratedScale(const std::filesystem::path& confIni);
// Resample to (width x W / 1775, height x H / 1262), then redBoost when magic is not 0.
void applyCalibratedScale(StillImage& image, const CalibratedScale& scale);

// Two sides one above the other on a black 24-bit canvas as wide as the wider, both against
// the left edge; tagged with dpi, quality of a fresh picture.
StillImage stackSides(const StillImage& first, const StillImage& second, int dpi);

}  // namespace kv::output
