#include "analysis/document_reduce.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace kv::analysis {
namespace {

// The one or two picture rows (or columns) at the centre of reduced row i's block: the middle one
// for an odd factor, the middle two for an even one, the last of n where the block passes the end.
struct CentreLines {
    int first;
    int second;
};

CentreLines centreLines(int i, int k, int n) {
    return {std::min(k * i + (k - 1) / 2, n - 1), std::min(k * i + k / 2, n - 1)};
}

void reducePixel(const std::uint8_t* top, const std::uint8_t* bottom, CentreLines columns,
                 std::uint8_t* to) {
    const int left = 3 * columns.first;
    const int right = 3 * columns.second;
    for (int c = 0; c < 3; ++c)
        to[c] = static_cast<std::uint8_t>(
            (top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) >> 2);
}

#ifdef __SSE2__
constexpr int kPixelsPerStep = 4;

// Four neighbouring pixel pairs of a row, the first pixel of each in one register's 32-bit lanes
// and the second in another's (a byte of the next pixel in each lane's top): the pairs begin at
// from, from + step, from + 2 step and from + 3 step.
struct PixelPairs {
    __m128i first;
    __m128i second;
};

PixelPairs loadPixelPairs(const std::uint8_t* from, int step) {
    const auto twoPairs = [&](int i) {
        const auto pair = [&](int j) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + j * step));
        };
        return _mm_unpacklo_epi64(pair(i), pair(i + 1));
    };
    const auto lowLanes = [](__m128i low, __m128i high) {
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    const __m128i low = twoPairs(0);
    const __m128i high = twoPairs(2);
    constexpr int kPixelBits = 24;
    return {lowLanes(low, high),
            lowLanes(_mm_srli_epi64(low, kPixelBits), _mm_srli_epi64(high, kPixelBits))};
}

// (a + b + c + d + 2) >> 2 per byte, without widening: the rounded mean of two rounded means,
// less the one that rounding twice adds when the pairs' halves and the means' parities disagree.
__m128i roundedMeanOfFour(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_avg_epu8(a, b);
    const __m128i cd = _mm_avg_epu8(c, d);
    const __m128i halves = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
    const __m128i excess =
        _mm_and_si128(_mm_and_si128(_mm_xor_si128(ab, cd), halves), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(ab, cd), excess);
}

// Four pixels held in 32-bit lanes, stored as twelve bytes without the lanes' top bytes.
void storePixelLanes(__m128i lanes, std::uint8_t* to) {
    const __m128i firstOfPair = _mm_set1_epi64x(0xFFFFFF);
    const __m128i secondOfPair = _mm_set1_epi64x(0xFFFFFF000000);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(lanes, firstOfPair),
                                       _mm_and_si128(_mm_srli_epi64(lanes, 8), secondOfPair));
    const __m128i packed =
        _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
    const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(to + 8, &last, sizeof last);
}

// Four reduced pixels from x on, for an even factor k: each pixel's two centre columns are
// neighbours, so one 8-byte load of a row holds both.
void reduceFourPixels(const std::uint8_t* top, const std::uint8_t* bottom, int x, int k,
                      std::uint8_t* to) {
    const int from = 3 * (k * x + k / 2 - 1);
    const int step = 3 * k;
    const PixelPairs upper = loadPixelPairs(top + from, step);
    const PixelPairs lower = loadPixelPairs(bottom + from, step);
    const __m128i mean = roundedMeanOfFour(upper.first, upper.second, lower.first, lower.second);
    storePixelLanes(mean, to + 3 * x);
}

// Reduced pixels below this read their 8 bytes inside a row of cols pixels: pixel x reads from
// column k * x + k / 2 - 1 on, so needs k * x + k / 2 + 2 <= cols. Only an even k has its two
// centre columns side by side.
int pixelsWithinLoads(int k, int cols) {
    if (k % 2 != 0) return 0;
    return std::max(0, (cols - k / 2 - 2) / k + 1);
}
#endif

void reduceRow(const std::uint8_t* top, const std::uint8_t* bottom, int k, int cols,
               int reducedCols, std::uint8_t* to) {
    int x = 0;
#ifdef __SSE2__
    const int end = std::min(reducedCols, pixelsWithinLoads(k, cols));
    for (; x + kPixelsPerStep <= end; x += kPixelsPerStep) reduceFourPixels(top, bottom, x, k, to);
#endif
    for (; x < reducedCols; ++x) reducePixel(top, bottom, centreLines(x, k, cols), to + 3 * x);
}

// What cv::resize gives with INTER_LINEAR at a scale of 1 / k (k > 2, 8-bit BGR): the sides
// rounded, and in each pixel the mean of the 2 x 2 centre samples of its block (their weights
// are exact halves, or one and zero for odd k), rounded to nearest.
cv::Mat reduceByCentres(const cv::Mat& bgr, int k) {
    const double scale = 1.0 / k;
    cv::Mat out(cv::saturate_cast<int>(bgr.rows * scale), cv::saturate_cast<int>(bgr.cols * scale),
                CV_8UC3);
    for (int y = 0; y < out.rows; ++y) {
        const CentreLines rows = centreLines(y, k, bgr.rows);
        reduceRow(bgr.ptr<std::uint8_t>(rows.first), bgr.ptr<std::uint8_t>(rows.second), k,
                  bgr.cols, out.cols, out.ptr<std::uint8_t>(y));
    }
    return out;
}

}  // namespace

ReducedPicture reducePicture(const cv::Mat& picture, int targetWidth) {
    ReducedPicture out;
    cv::Mat bgr = picture;
    if (picture.channels() == 1) cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    if (picture.channels() == 4) cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    const int k = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(bgr.cols) / std::max(1, targetWidth))));
    out.factor = k;
    if (k == 1 || bgr.cols / k < 8 || bgr.rows / k < 8) {
        out.factor = 1;
        out.bgr = bgr.data == picture.data ? bgr.clone() : bgr;
        return out;
    }
    // Linear interpolation at an exact whole factor samples the 2 x 2 pixels around each block's
    // centre: a third of the cost of a true block mean, and the finder smooths its features
    // afterwards anyway. OpenCV halves by a block mean instead, with its own rounding at the
    // border, so a factor of 2 (and any depth but 8 bits) stays with it.
    if (k > 2 && bgr.type() == CV_8UC3)
        out.bgr = reduceByCentres(bgr, k);
    else
        cv::resize(bgr, out.bgr, cv::Size(), 1.0 / k, 1.0 / k, cv::INTER_LINEAR);
    return out;
}

}  // namespace kv::analysis
