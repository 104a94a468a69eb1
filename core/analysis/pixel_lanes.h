#pragma once

// Four pixels at a time, one in each lane of a vector, each lane doing what one pixel alone would:
// the same arithmetic in the same order, so the results are those of the plain loop.

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace kv::analysis {

constexpr int kLanes = 4;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
using LaneMask = std::int32_t __attribute__((vector_size(kLanes * sizeof(float))));

inline bool noneSet(LaneMask m) {
#ifdef __SSE2__
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0;
#else
    for (int k = 0; k < kLanes; ++k)
        if (m[k] != 0) return false;
    return true;
#endif
}

inline Lanes squareRoot(Lanes v) {
#ifdef __SSE2__
    return reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    for (int k = 0; k < kLanes; ++k) v[k] = std::sqrt(v[k]);
    return v;
#endif
}

// Four values of a row: at the given columns, or from x0 on (past the row's end of w, its last
// value again).
inline Lanes gatherLanes(const float* row, const std::array<int, kLanes>& xs) {
    static_assert(kLanes == 4);
    return Lanes{row[xs[0]], row[xs[1]], row[xs[2]], row[xs[3]]};
}

inline Lanes loadLanes(const float* row, int x0, int w) {
    if (x0 + kLanes > w)
        return gatherLanes(row, {x0, std::min(x0 + 1, w - 1), std::min(x0 + 2, w - 1), w - 1});
    Lanes v;
    std::memcpy(&v, row + x0, sizeof v);
    return v;
}

// Four bytes as four values.
inline Lanes loadByteLanes(const std::uint8_t* bytes) {
#ifdef __SSE2__
    std::int32_t word;
    std::memcpy(&word, bytes, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return reinterpret_cast<Lanes>(_mm_cvtepi32_ps(wide));
#else
    return Lanes{bytes[0] * 1.0f, bytes[1] * 1.0f, bytes[2] * 1.0f, bytes[3] * 1.0f};
#endif
}

inline void storeLanes(float* to, Lanes v) {
    std::memcpy(to, &v, sizeof v);
}

// The first `count` of four values stored as bytes, rounded and saturated as
// cv::saturate_cast does.
inline void storeByteLanes(std::uint8_t* to, Lanes v, int count) {
#ifdef __SSE2__
    const __m128i words = _mm_cvtps_epi32(reinterpret_cast<__m128>(v));
    const __m128i shorts = _mm_packs_epi32(words, words);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts));
    // A copy of fixed size is one store; only a row's last few bytes need the general one.
    if (count >= kLanes)
        std::memcpy(to, &bytes, sizeof bytes);
    else
        std::memcpy(to, &bytes, static_cast<std::size_t>(count));
#else
    for (int k = 0; k < std::min(count, kLanes); ++k) to[k] = cv::saturate_cast<std::uint8_t>(v[k]);
#endif
}

}  // namespace kv::analysis
