/*
 * Finds a black-and-white threshold by Otsu's method: pixels are counted into 256 grey levels,
 * then the level that best separates dark from light is chosen. The choice needs only the counts,
 * so a histogram sampled with a step can stand in for a full one. The grey formula appears twice,
 * in the histogram's lookup tables and in greyLevels; the two must stay equal, or a threshold
 * would be applied to other greys than it was computed from.
 */
#include "preview/otsu_threshold.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Weighted channel values, so a pixel costs three loads and one constant division.
struct Weights {
    std::array<std::uint32_t, 256> blue{};
    std::array<std::uint32_t, 256> green{};
    std::array<std::uint32_t, 256> red{};
    constexpr Weights() {
        for (std::uint32_t v = 0; v < 256; ++v) {
            blue[v] = 114 * v;
            green[v] = 587 * v;
            red[v] = 299 * v;
        }
    }
};
constexpr Weights kWeights;

// The weights add up to 1000, so the result stays within 0..255 and can index a histogram
// unchecked: white gives 255, pure green 149685 / 1000 = 149.
inline std::uint32_t bin(const std::uint8_t* bgr) {
    return (kWeights.blue[bgr[0]] + kWeights.green[bgr[1]] + kWeights.red[bgr[2]]) / 1000u;
}

// Four partial histograms break the dependency between neighbouring pixels of equal grey.
GreyHistogram histogramBgr(const cv::Mat& image, int step) {
    std::array<std::array<std::uint32_t, 256>, 4> parts{};
    const std::size_t pixelStep = 3 * static_cast<std::size_t>(step);
    const int cols = image.cols;
    for (int y = 0; y < image.rows; y += step) {
        const std::uint8_t* p = image.ptr<std::uint8_t>(y);
        int x = 0;
        // Runs only while the fourth sample is still inside the row; the loop after it takes the
        // rest. With 10 columns and step 2, this one takes 0, 2, 4 and 6, and the other takes 8.
        for (; x + 3 * step < cols; x += 4 * step, p += 4 * pixelStep) {
            ++parts[0][bin(p)];
            ++parts[1][bin(p + pixelStep)];
            ++parts[2][bin(p + 2 * pixelStep)];
            ++parts[3][bin(p + 3 * pixelStep)];
        }
        for (; x < cols; x += step, p += pixelStep) ++parts[0][bin(p)];
    }
    GreyHistogram histogram{};
    for (std::size_t i = 0; i < 256; ++i)
        histogram[i] = parts[0][i] + parts[1][i] + parts[2][i] + parts[3][i];
    return histogram;
}

GreyHistogram histogramGrey(const cv::Mat& image, int step) {
    std::array<std::array<std::uint32_t, 256>, 4> parts{};
    const int cols = image.cols;
    for (int y = 0; y < image.rows; y += step) {
        const std::uint8_t* p = image.ptr<std::uint8_t>(y);
        int x = 0;
        for (; x + 3 * step < cols; x += 4 * step) {
            ++parts[0][p[x]];
            ++parts[1][p[x + step]];
            ++parts[2][p[x + 2 * step]];
            ++parts[3][p[x + 3 * step]];
        }
        for (; x < cols; x += step) ++parts[0][p[x]];
    }
    GreyHistogram histogram{};
    for (std::size_t i = 0; i < 256; ++i)
        histogram[i] = parts[0][i] + parts[1][i] + parts[2][i] + parts[3][i];
    return histogram;
}

}  // namespace

GreyHistogram greyHistogram(const cv::Mat& image, int step) {
    // A step of 0 would keep the row loop from ever advancing.
    step = std::max(step, 1);
    if (image.empty()) return {};
    if (image.type() == CV_8UC3) return histogramBgr(image, step);
    if (image.type() == CV_8UC1) return histogramGrey(image, step);
    return {};
}

int otsuFromHistogram(const GreyHistogram& histogram) {
    std::uint64_t totalCount = 0;
    std::uint64_t totalSum = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        totalCount += histogram[i];
        totalSum += i * histogram[i];
    }
    // Level 0 counts towards the dark side's pixels but adds nothing to its sum, so the loop can
    // start at 1.
    std::uint64_t count0 = histogram[0];
    std::uint64_t sum0 = 0;
    int best = 0;
    float bestScore = 0.0f;
    for (std::size_t t = 1; t <= 254; ++t) {
        count0 += histogram[t];
        sum0 += t * histogram[t];
        const float w0 = static_cast<float>(count0);
        const float w1 = static_cast<float>(totalCount - count0);
        const float m0 = static_cast<float>(sum0);
        const float m1 = static_cast<float>(totalSum - sum0);
        // Equals w0 * w1 times the difference of the two means, so the score below is w0 * w1 *
        // difference squared, without dividing for each mean. Ten pixels at 50 and ten at 200
        // give, at t = 50, 10 * 500 - 10 * 2000 = -15000 and a score of 2250000, which is 100 *
        // 150 * 150.
        const float spread = w1 * m0 - w0 * m1;
        float weight = w0 * w1;
        // With one side empty the spread is 0 too; dividing by 1 gives a score of 0 instead of
        // NaN.
        if (weight == 0.0f) weight = 1.0f;
        const float score = spread * spread / weight;
        // Strictly greater keeps the lowest of equal levels: in the example above 50 to 199 tie
        // and 50 wins. An image of a single grey never scores above 0 and answers 0.
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(t);
        }
    }
    return best;
}

int otsuThreshold(const cv::Mat& image) {
    return otsuFromHistogram(greyHistogram(image));
}

int previewHistogramStep(cv::Size size) {
    // Every other row and column: wider steps start to beat with the weave of cloth and the
    // grain of wood and miss the threshold by ten levels and more.
    constexpr double kSampleAbovePixels = 1.5e6;
    // 1920x1080 is 2073600 pixels, so the step is 2 and a quarter of them are counted. Multiplying
    // as double keeps large sizes from overflowing an int.
    return static_cast<double>(size.width) * size.height > kSampleAbovePixels ? 2 : 1;
}

void greyLevels(const cv::Mat& bgr, cv::Mat& grey) {
    CV_Assert(bgr.type() == CV_8UC3);
    grey.create(bgr.size(), CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* p = bgr.ptr<std::uint8_t>(y);
        std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, p += 3)
            g[x] = static_cast<std::uint8_t>((114u * p[0] + 587u * p[1] + 299u * p[2]) / 1000u);
    }
}

}  // namespace kv
