// The scaled rows in 256-bit vectors. Compiled for the instructions by
// target attributes; scaled_rows.cpp calls them only where vectorBits()
// says the processor has them.
#include "software/gfx/scaled_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel::px {

namespace {

// Works per sixteen-bit lane as (t x w0 + b x w1 + 128) >> 8 with w0 + w1 = 256, rounding to
// nearest, which is the same step the 128-bit loops take.
__attribute__((target("avx2"), always_inline)) inline __m256i lerpWords(__m256i t16, __m256i b16,
                                                                        __m256i w0, __m256i w1) {
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(t16, w0), _mm256_mullo_epi16(b16, w1));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), 8);
}

}  // namespace

// Pixels done eight at a time; returns how many.
__attribute__((target("avx2"))) std::size_t lerpRowsAvx2(std::uint32_t* out,
                                                         const std::uint32_t* top,
                                                         const std::uint32_t* bottom, std::size_t n,
                                                         std::uint32_t f, std::uint32_t force) {
    const __m256i bits = _mm256_set1_epi32(static_cast<int>(force));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w0 = _mm256_set1_epi16(static_cast<short>(256 - f));
    const __m256i w1 = _mm256_set1_epi16(static_cast<short>(f));
    std::size_t i = 0;
    // unpacklo and unpackhi work within each 128-bit half, so lo holds pixels 0, 1 and 4, 5 and hi
    // holds 2, 3 and 6, 7. packus, also working per half, puts 0 to 3 and 4 to 7 back in order, so
    // no permute is needed here, unlike in weighAvx2.
    for (; i + 8 <= n; i += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i lo =
            lerpWords(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), w0, w1);
        const __m256i hi =
            lerpWords(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), w0, w1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_packus_epi16(lo, hi), bits));
    }
    // Always a multiple of eight; lerpRows finishes the pixels from i onward.
    return i;
}

namespace {

// Four pixels in the two 128-bit halves (a, b below; c, d above), as the
// SSE2 loop does two.
__attribute__((target("avx2"), always_inline)) inline __m256i weighFour(const std::uint32_t* row,
                                                                        const std::int32_t* idx,
                                                                        const __m128i* lanes,
                                                                        bool pairs, __m256i alpha) {
    // pair(c) fills one 128-bit half with the texels of columns c and c + 1 (first, second, first,
    // second). It uses one 64-bit load per column when the group is flagged adjacent, otherwise
    // four single reads.
    auto pair = [&](int c) {
        if (pairs) {
            return _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + idx[2 * c])),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + idx[2 * c + 2])));
        }
        return _mm_set_epi32(
            static_cast<int>(row[idx[2 * c + 3]]), static_cast<int>(row[idx[2 * c + 2]]),
            static_cast<int>(row[idx[2 * c + 1]]), static_cast<int>(row[idx[2 * c]]));
    };
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x = _mm256_or_si256(_mm256_set_m128i(pair(2), pair(0)), alpha);
    // wa weighs the first column of each half (0 below, 2 above) and wb the second (1 and 3),
    // matching what unpacklo and unpackhi take from x.
    const __m256i wa = _mm256_set_m128i(_mm_loadu_si128(lanes + 2), _mm_loadu_si128(lanes));
    const __m256i wb = _mm256_set_m128i(_mm_loadu_si128(lanes + 3), _mm_loadu_si128(lanes + 1));
    const __m256i a = _mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), wa);
    const __m256i b = _mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), wb);
    // Each half adds its first-texel words to its second-texel words, leaving the channels of two
    // columns per half.
    const __m256i s = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
    return _mm256_srli_epi16(_mm256_add_epi16(s, _mm256_set1_epi16(128)), 8);
}

}  // namespace

// Columns done eight at a time; returns how many.
__attribute__((target("avx2"))) std::size_t weighAvx2(std::uint32_t* out, const std::uint32_t* row,
                                                      const std::int32_t* idx,
                                                      const std::uint16_t* lanes,
                                                      const std::uint8_t* adjacent, std::size_t n,
                                                      std::uint32_t salpha) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(salpha));
    const auto* w = reinterpret_cast<const __m128i*>(lanes);
    std::size_t k = 0;
    // Each weighFour call takes four columns, so its flag is adjacent[k / 4] and the next four use
    // adjacent[k / 4 + 1]. idx advances two entries per column, hence 2 x k + 8, and w advances
    // one register per column.
    for (; k + 8 <= n; k += 8) {
        const __m256i lo = weighFour(row, idx + 2 * k, w + k, adjacent[k / 4] != 0, alpha);
        // The permute immediate 0xD8 picks 64-bit quarters 0, 2, 1, 3, turning ab ef cd gh into ab
        // cd ef gh.
        const __m256i hi =
            weighFour(row, idx + 2 * k + 8, w + k + 4, adjacent[k / 4 + 1] != 0, alpha);
        // packus works within halves: a b e f | c d g h, put back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
    }
    // Always a multiple of eight, which keeps the group index k / 4 aligned for weigh's remaining
    // loops.
    return k;
}

}  // namespace qel::px

#endif
