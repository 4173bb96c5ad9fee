// Glyph masks are nearly all 0 and 255, and a glyph row is narrower than a
// vector: each row is one compare of its coverage bytes and one store of
// the colour under the mask of full bytes, with partial bytes (rare)
// blended one pixel at a time. Every width here reads mask bytes only
// inside the rectangle and writes only pixels whose coverage is not 0.
#include "software/gfx/coverage_rows.h"

#include <cstring>

#include "software/gfx/blend_rows.h"
#include "software/gfx/coverage_groups.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QEL_GFX_AVX2 1
#endif

namespace qel::px {

namespace {

#if defined(QEL_GFX_AVX2)
// The 512-bit limit's path needs AVX-512VL beside what vectorBits checks
// (every processor with AVX-512BW so far has it).
bool haveAvx512Vl() {
    static const bool have = __builtin_cpu_supports("avx512vl");
    return have;
}
#endif

void coverOpaqueRectBaseline(std::uint32_t* dst, std::size_t dstPitch, const std::uint8_t* mask,
                             std::size_t maskPitch, std::size_t width, std::size_t rows,
                             std::uint32_t argb, std::uint32_t dalpha) {
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint32_t* d = dst + y * dstPitch;
        const std::uint8_t* m = mask + y * maskPitch;
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
        const __m128i colour = _mm_set1_epi32(static_cast<int>(argb | dalpha));
        for (; i + 4 <= width; i += 4) {
            std::uint32_t bytes;
            std::memcpy(&bytes, m + i, 4);
            if (bytes == 0) continue;
            const __m128i cov = _mm_cvtsi32_si128(static_cast<int>(bytes));
            const int plain = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(cov, zero), _mm_cmpeq_epi8(cov, full)));
            if ((plain & 0xF) != 0xF) {
                for (std::size_t k = i; k < i + 4; ++k) coverOpaquePixel(d[k], m[k], argb, dalpha);
                continue;
            }
            // Each coverage byte spread over its pixel's four bytes.
            __m128i lanes = _mm_unpacklo_epi8(cov, cov);
            lanes = _mm_unpacklo_epi16(lanes, lanes);
            auto* p = reinterpret_cast<__m128i*>(d + i);
            _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(lanes, colour),
                                             _mm_andnot_si128(lanes, _mm_loadu_si128(p))));
        }
#endif
        for (; i < width; ++i) coverOpaquePixel(d[i], m[i], argb, dalpha);
    }
}

}  // namespace

CoverOpaqueRectFn coverOpaqueRectPath() {
#if defined(QEL_GFX_AVX2)
    const int bits = vectorBits();
    if (bits >= 512 && haveAvx512Vl()) return coverOpaqueRectAvx512;
    if (bits >= 256) return coverOpaqueRectAvx2;
#endif
    return coverOpaqueRectBaseline;
}

void coverOpaqueRect(std::uint32_t* dst, std::size_t dstPitch, const std::uint8_t* mask,
                     std::size_t maskPitch, std::size_t width, std::size_t rows, std::uint32_t argb,
                     std::uint32_t dalpha) {
    if (width == 0 || rows == 0) return;
    coverOpaqueRectPath()(dst, dstPitch, mask, maskPitch, width, rows, argb, dalpha);
}

}  // namespace qel::px
