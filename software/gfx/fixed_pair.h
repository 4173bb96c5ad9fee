// Two numbers snapped to 1/256 at once with the baseline's vectors (SSE2),
// taking toFixed's steps (rasterizer.cpp) in the same order, so each rounds
// as toFixed rounds: clamp to +-limit, times 256, plus a half, floor
// (truncation less one where it rounded up); NaN counts as 0. Every result
// lies within +-2^30, so 32-bit lanes hold it: the results stand in lanes 0
// and 1. A quad snapped here by the sprite runs and one snapped vertex by
// vertex must land on the same pixels, so both take this one function.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace qel::px {

inline __m128i fixedPair(__m128d v, double limit) {
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));  // NaN counts as 0
    v = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-limit)), _mm_set1_pd(limit));
    const __m128d t = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(256.0)), _mm_set1_pd(0.5));
    const __m128i i = _mm_cvttpd_epi32(t);
    const __m128i up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), t));
    return _mm_add_epi32(i, _mm_shuffle_epi32(up, 0x08));
}

}  // namespace qel::px
#endif
