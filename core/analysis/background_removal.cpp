// Background removal for captured pages.
//
//   picture --area reduce--> small --closing--> paper candidates (text and thin lines closed)
//   candidates --keep the bright, neutral ones--> paper mask
//   mask --push-pull fill--> paper level everywhere, also under photos and solid stamps
//   picture / paper level (upscaled row by row) --tone curve--> flat white paper
//
// The closing alone would take a photo or a filled stamp for paper and wash it out; such regions
// are told apart by being clearly darker or more coloured than the paper around them, and get the
// paper level interpolated from their surroundings instead, so dividing by it keeps their tones.

#include "analysis/background_removal.h"

#include "analysis/cell_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::analysis {
namespace {

// Cells of about 1/270 of the shorter side (4 px at 1080 rows).
constexpr int kCellsOnShortSide = 270;
// Dark things narrower than this (nominal cells) are ink on paper: characters, rules, stamp
// outlines.
constexpr int kInkCells = 15;
// The paper nearby is judged over about a third of the shorter side, wider than any photo
// that should keep its tones.
constexpr int kNeighbourhoodDivisor = 3;
// Paper is neutral (tint at most kMaxTint) and either nearly as bright as the paper nearby, or,
// in a shadow, darker but smooth over a wide window (kSmoothCells nominal cells) and inside a
// region, bounded by sharp steps (above kStepShare of the paper), that is at least kLitShare lit
// paper.
constexpr float kPaperShare = 0.72f;
constexpr float kShadowShare = 0.35f;
constexpr float kMaxTint = 0.22f;
constexpr int kSmoothCells = 9;
constexpr float kSmoothDeviation = 0.03f;  // of the paper nearby
constexpr float kStepShare = 0.15f;
constexpr double kLitShare = 0.3;
// The paper level never drops below this (grey levels), so a black picture cannot blow up.
constexpr int kMinPaper = 16;

// Tones up to the knee stay as they are; between the knee and the white point they are stretched
// so that paper, whose residual noise and shading land just below 255, becomes 255.
constexpr int kKnee = 170;
constexpr int kWhitePoint = 232;

float tint(const cv::Vec3f& c) {
    const float high = std::max({c[0], c[1], c[2]});
    const float low = std::min({c[0], c[1], c[2]});
    return high > 0.0f ? (high - low) / high : 0.0f;
}

cv::Mat paperMask(const cv::Mat& closed, const cells::Grid& grid) {
    cv::Mat grey;
    cv::cvtColor(closed, grey, cv::COLOR_BGR2GRAY);
    // The brightest paper nearby, taken on a further reduced copy: cheap at any kernel size.
    const int side = std::max(1, std::min(grey.cols, grey.rows) / kNeighbourhoodDivisor);
    constexpr int kCoarse = 4;
    cv::Mat coarse;
    cv::resize(grey, coarse,
               cv::Size(std::max(1, grey.cols / kCoarse), std::max(1, grey.rows / kCoarse)), 0, 0,
               cv::INTER_AREA);
    const int k = std::max(1, side / kCoarse) | 1;
    cv::dilate(coarse, coarse, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)),
               cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::blur(coarse, coarse, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::Mat nearby;
    cv::resize(coarse, nearby, grey.size(), 0, 0, cv::INTER_LINEAR);

    // Local deviation of the closed picture: text is gone from it, so what varies is a photo.
    cv::Mat mean, meanSquare;
    const cv::Size window(grid.span(kSmoothCells), grid.span(kSmoothCells));
    cv::boxFilter(grey, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::sqrBoxFilter(grey, meanSquare, CV_32F, window, cv::Point(-1, -1), true,
                     cv::BORDER_REPLICATE);

    cv::Mat bright(closed.size(), CV_8UC1);
    cv::Mat shadowed(closed.size(), CV_8UC1);
    for (int y = 0; y < closed.rows; ++y) {
        const cv::Vec3b* c = closed.ptr<cv::Vec3b>(y);
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        const std::uint8_t* n = nearby.ptr<std::uint8_t>(y);
        const float* m1 = mean.ptr<float>(y);
        const float* m2 = meanSquare.ptr<float>(y);
        std::uint8_t* b = bright.ptr<std::uint8_t>(y);
        std::uint8_t* s = shadowed.ptr<std::uint8_t>(y);
        for (int x = 0; x < closed.cols; ++x) {
            const float level = static_cast<float>(g[x]);
            const float paper = static_cast<float>(n[x]);
            const float deviation = std::sqrt(std::max(0.0f, m2[x] - m1[x] * m1[x]));
            const bool neutral = tint(cv::Vec3f(c[x][0], c[x][1], c[x][2])) <= kMaxTint;
            b[x] = neutral && level >= kPaperShare * paper ? 255 : 0;
            s[x] = neutral && !b[x] && level >= kShadowShare * paper &&
                           deviation <= kSmoothDeviation * paper
                       ? 255
                       : 0;
        }
    }
    // A shadow is paper that the light reaches less: its edge is soft, so it lies in the same
    // region as the lit paper once the picture is cut along its sharp steps (a photo's or a
    // card's border). A smooth patch inside a photo lies in a region with little lit paper.
    cv::Mat steps;
    cv::morphologyEx(grey, steps, cv::MORPH_GRADIENT, cv::Mat(), cv::Point(-1, -1), 1,
                     cv::BORDER_REPLICATE);
    cv::Mat walls(closed.size(), CV_8UC1);
    for (int y = 0; y < closed.rows; ++y) {
        const std::uint8_t* st = steps.ptr<std::uint8_t>(y);
        const std::uint8_t* n = nearby.ptr<std::uint8_t>(y);
        std::uint8_t* w = walls.ptr<std::uint8_t>(y);
        for (int x = 0; x < closed.cols; ++x) {
            w[x] = static_cast<float>(st[x]) > kStepShare * static_cast<float>(n[x]) ? 255 : 0;
        }
    }
    // Close small gaps where a photo's border happens to match the paper.
    cv::dilate(walls, walls, cv::Mat(), cv::Point(-1, -1), 2, cv::BORDER_REPLICATE);
    cv::Mat regions;
    const int count = cv::connectedComponents(~walls, regions, 4, CV_32S);
    std::vector<int> cellsIn(static_cast<std::size_t>(count), 0);
    std::vector<int> litIn(static_cast<std::size_t>(count), 0);
    for (int y = 0; y < closed.rows; ++y) {
        const int* r = regions.ptr<int>(y);
        const std::uint8_t* b = bright.ptr<std::uint8_t>(y);
        for (int x = 0; x < closed.cols; ++x) {
            ++cellsIn[static_cast<std::size_t>(r[x])];
            litIn[static_cast<std::size_t>(r[x])] += b[x] ? 1 : 0;
        }
    }
    std::vector<std::uint8_t> paperRegion(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 1; i < paperRegion.size(); ++i) {
        paperRegion[i] = litIn[i] >= kLitShare * cellsIn[i];
    }
    cv::Mat mask(closed.size(), CV_32F);
    for (int y = 0; y < closed.rows; ++y) {
        const std::uint8_t* b = bright.ptr<std::uint8_t>(y);
        const std::uint8_t* sh = shadowed.ptr<std::uint8_t>(y);
        const int* r = regions.ptr<int>(y);
        float* m = mask.ptr<float>(y);
        for (int x = 0; x < closed.cols; ++x) {
            m[x] = b[x] || (sh[x] && paperRegion[static_cast<std::size_t>(r[x])]) ? 1.0f : 0.0f;
        }
    }
    // Cells on the rim of a photo mix it with paper; they take the paper level from outside.
    cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return mask;
}

// Push-pull: averages of the known cells over ever coarser grids fill the unknown cells from
// their nearest surroundings, at whatever distance those are.
cv::Mat fillPaper(const cv::Mat& closed, const cv::Mat& mask) {
    // Level l holds sum(value * known) and the known share, both averaged over its cells.
    std::vector<cv::Mat> sums(1);
    std::vector<cv::Mat> shares(1);
    cv::merge(std::vector<cv::Mat>(3, mask), shares[0]);
    closed.convertTo(sums[0], CV_32FC3);
    sums[0] = sums[0].mul(shares[0]);
    while (sums.back().cols > 1 || sums.back().rows > 1) {
        const cv::Size next((sums.back().cols + 1) / 2, (sums.back().rows + 1) / 2);
        cv::Mat sum, share;
        cv::resize(sums.back(), sum, next, 0, 0, cv::INTER_AREA);
        cv::resize(shares.back(), share, next, 0, 0, cv::INTER_AREA);
        sums.push_back(sum);
        shares.push_back(share);
    }

    // Coarsest level: the mean of all paper, or white when none was seen.
    const cv::Vec3f total = sums.back().at<cv::Vec3f>(0, 0);
    const float known = shares.back().at<cv::Vec3f>(0, 0)[0];
    const cv::Scalar mean =
        known > 1e-6f ? cv::Scalar(total[0], total[1], total[2]) / known : cv::Scalar::all(255);
    cv::Mat estimate(1, 1, CV_32FC3, mean);
    for (auto level = static_cast<std::ptrdiff_t>(sums.size()) - 2; level >= 0; --level) {
        const cv::Mat& sum = sums[static_cast<std::size_t>(level)];
        const cv::Mat& share = shares[static_cast<std::size_t>(level)];
        cv::Mat up;
        cv::resize(estimate, up, sum.size(), 0, 0, cv::INTER_LINEAR);
        // The known share from this level's cells, the rest from the coarser estimate.
        estimate = sum + up.mul(cv::Scalar::all(1.0) - share);
    }
    cv::Mat paper;
    estimate.convertTo(paper, CV_8UC3);
    cv::max(paper, cv::Scalar::all(kMinPaper), paper);
    return paper;
}

// The tone curve past the knee: v * kSlope - kOffset, kSlope in 1/512 steps.
constexpr int kSlope = ((255 - kKnee) * 512 + (kWhitePoint - kKnee) / 2) / (kWhitePoint - kKnee);
constexpr int kOffset = (kKnee * (kSlope - 512) + 256) / 512;

// 255 * 256 / paper for each cell, so that value * 255 / paper is
// ((value << 8) * reciprocal) >> 16.
cv::Mat reciprocals(const cv::Mat& paper) {
    cv::Mat out(paper.size(), CV_16UC3);
    const cv::Mat flat = paper.reshape(1);
    cv::Mat outFlat = out.reshape(1);
    for (int y = 0; y < flat.rows; ++y) {
        const std::uint8_t* p = flat.ptr<std::uint8_t>(y);
        std::uint16_t* r = outFlat.ptr<std::uint16_t>(y);
        for (int x = 0; x < flat.cols; ++x) {
            const int divisor = std::max(static_cast<int>(p[x]), kMinPaper);
            r[x] = static_cast<std::uint16_t>((255 * 256 + divisor / 2) / divisor);
        }
    }
    return out;
}

// out = tone(in * 255 / paper), with the tone curve max(v, v * slope - offset) clipped to 255.
void flattenRow(const std::uint8_t* in, const std::uint16_t* reciprocal, std::uint8_t* out,
                int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i white = _mm_set1_epi16(255);
    const __m128i slope = _mm_set1_epi16(static_cast<short>(kSlope));
    const __m128i offset = _mm_set1_epi16(static_cast<short>(kOffset));
    const auto tone = [&](__m128i v, const std::uint16_t* r) {
        const __m128i q = _mm_min_epi16(
            _mm_mulhi_epu16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r))), white);
        const __m128i stretched =
            _mm_sub_epi16(_mm_mulhi_epu16(_mm_slli_epi16(q, 7), slope), offset);
        return _mm_max_epi16(q, stretched);
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i low = tone(_mm_unpacklo_epi8(zero, v), reciprocal + i);
        const __m128i high = tone(_mm_unpackhi_epi8(zero, v), reciprocal + i + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) {
        const int q = std::min(255, static_cast<int>((in[i] * 256u * reciprocal[i]) >> 16));
        const int stretched = ((q << 7) * kSlope >> 16) - kOffset;
        out[i] = static_cast<std::uint8_t>(std::min(255, std::max(q, stretched)));
    }
}

// The picture flattened by the paper level, whose reciprocal is upscaled bilinearly from cells
// of `cell` pixels row by row (never held at full size).
cv::Mat divideByPaper(const cv::Mat& picture, const cv::Mat& paper, int cell) {
    const cv::Mat wide = cells::widen(reciprocals(paper), cell, picture.cols);
    cv::Mat out(picture.size(), CV_8UC3);
    cv::Mat line;
    for (int y = 0; y < picture.rows; ++y) {
        const cells::RowBlend blend = cells::rowBlend(y, cell, paper.rows);
        cv::addWeighted(wide.row(blend.first), 1.0 - blend.weight, wide.row(blend.second),
                        blend.weight, 0.0, line);
        flattenRow(picture.ptr<std::uint8_t>(y), line.ptr<std::uint16_t>(),
                   out.ptr<std::uint8_t>(y), picture.cols * 3);
    }
    return out;
}

}  // namespace

cv::Mat removeBackground(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.depth() != CV_8U || bgr.dims != 2) return {};
    cv::Mat picture;
    switch (bgr.channels()) {
        case 1:
            cv::cvtColor(bgr, picture, cv::COLOR_GRAY2BGR);
            break;
        case 3:
            picture = bgr;
            break;
        case 4:
            cv::cvtColor(bgr, picture, cv::COLOR_BGRA2BGR);
            break;
        default:
            return {};
    }

    const cells::Grid grid = cells::grid(picture.size(), kCellsOnShortSide);
    const cv::Mat small = cells::reduce(picture, grid.cell);

    cv::Mat closed;
    cv::morphologyEx(small, closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(
                         cv::MORPH_RECT, cv::Size(grid.span(kInkCells), grid.span(kInkCells))),
                     cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    const cv::Mat paper = fillPaper(closed, paperMask(closed, grid));
    return divideByPaper(picture, paper, grid.cell);
}

}  // namespace kv::analysis
