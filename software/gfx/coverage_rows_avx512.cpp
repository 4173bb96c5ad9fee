// Coverage rows in 512-bit vectors: a group of sixteen pixels at a time. Compiled for the
// instructions by target attributes; coverage_rows.cpp takes them only where the processor has
// them.
#include <cstring>

#include "software/gfx/coverage_groups.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel::px {

// Up to sixteen pixels of a row (up to eight when !upper): lanes marks
// those inside it. Two masked stores of eight: one of sixteen costs more.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void coverGroup(
    std::uint32_t* d, const std::uint8_t* m, __mmask16 lanes, bool upper, __m256i colour,
    std::uint32_t argb, std::uint32_t dalpha) {
    const __m128i cov = _mm_maskz_loadu_epi8(lanes, m);
    const std::uint32_t opaque = _mm_cmpeq_epi8_mask(cov, _mm_set1_epi8(-1)) & lanes;
    _mm256_mask_storeu_epi32(d, static_cast<__mmask8>(opaque), colour);
    if (upper) _mm256_mask_storeu_epi32(d + 8, static_cast<__mmask8>(opaque >> 8), colour);
    // Lanes outside the row read as 0 and are no partial coverage.
    const std::uint32_t partial = _mm_test_epi8_mask(cov, cov) & ~opaque;
    if (partial != 0) coverPartial(d, m, partial, argb, dalpha);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void coverOpaqueRectAvx512(
    std::uint32_t* dst, std::size_t dstPitch, const std::uint8_t* mask, std::size_t maskPitch,
    std::size_t width, std::size_t rows, std::uint32_t argb, std::uint32_t dalpha) {
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(argb | dalpha));
    const std::size_t whole = width & ~std::size_t{15};
    const auto rest = static_cast<__mmask16>((1u << (width - whole)) - 1u);
    if (whole == 0) {
        // A glyph: one group a row, the loops apart for the half widths.
        const bool upper = width > 8;
        for (std::size_t y = 0; y < rows; ++y, dst += dstPitch, mask += maskPitch) {
            if (upper) {
                coverGroup(dst, mask, rest, true, colour, argb, dalpha);
            } else {
                coverGroup(dst, mask, rest, false, colour, argb, dalpha);
            }
        }
        return;
    }
    for (std::size_t y = 0; y < rows; ++y, dst += dstPitch, mask += maskPitch) {
        for (std::size_t i = 0; i < whole; i += 16) {
            coverGroup(dst + i, mask + i, 0xFFFF, true, colour, argb, dalpha);
        }
        if (rest != 0) coverGroup(dst + whole, mask + whole, rest, true, colour, argb, dalpha);
    }
}

}  // namespace qel::px

#endif
