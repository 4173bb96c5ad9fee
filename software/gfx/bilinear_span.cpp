// The spans of bilinear_span.h in 128-bit vectors (the baseline) and
// plain code, and the choice of them or the wider ones of
// bilinear_span_avx512.cpp and bilinear_span_avx2.cpp.
#include "software/gfx/bilinear_span.h"

#include "software/gfx/bilinear_span_isa.h"
#include "software/gfx/blend_rows.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QEL_GFX_AVX2 1
#endif

namespace qel::px {

namespace {

// Each stage is (a x (256 - f) + b x f + 128) >> 8 per 16-bit word, taken
// as (a x 256 + (b - a) x f + 128) >> 8: the true value is below 2^16, so
// the wrapping word arithmetic gives it exactly.

#if defined(__SSE2__)
inline __m128i lerpWords(__m128i a, __m128i b, __m128i f) {
    const __m128i x = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_set1_epi16(128)), 8);
}

// Two pixels in 16-bit words: their texel pairs are regrouped as
// (t00, t00' | t10, t10') so each stage's a and b are whole registers.
inline __m128i twoPixels(const std::uint64_t* top, const std::uint64_t* bottom,
                         const std::uint64_t* fx, const std::uint64_t* fy, __m128i alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_shuffle_epi32(
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)), alpha), 0xD8);
    const __m128i b = _mm_shuffle_epi32(
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom)), alpha), 0xD8);
    const __m128i wx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx));
    const __m128i upper = lerpWords(_mm_unpacklo_epi8(t, zero), _mm_unpackhi_epi8(t, zero), wx);
    const __m128i lower = lerpWords(_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero), wx);
    return lerpWords(upper, lower, _mm_loadu_si128(reinterpret_cast<const __m128i*>(fy)));
}
#endif

#if defined(QEL_GFX_AVX2)
// Where the vector unit's exact arithmetic holds a span: remainders and
// their products stay below 2^51, positions within +-2^30, texel offsets
// within 31 bits.
bool vectorSpanFits(int w, int h, const ExactStep& u, const ExactStep& v, int count) {
    constexpr std::int64_t kMaxDenominator = std::int64_t{1} << 44;
    return count >= 1 && count <= 64 && u.d == v.d && u.d <= kMaxDenominator &&
           std::int64_t{w} * h <= 0x7FFFFFFF;
}
#endif

}  // namespace

void bilinearSpan(std::uint32_t* out, const std::uint64_t* top, const std::uint64_t* bottom,
                  const std::uint64_t* fx, const std::uint64_t* fy, std::size_t n,
                  std::uint32_t salpha) {
    std::size_t k = 0;
#if defined(QEL_GFX_AVX2)
    const int bits = vectorBits();
    if (bits >= 512) {
        bilinearSpanAvx512(out, top, bottom, fx, fy, n, salpha);
        return;
    }
    if (bits >= 256) k = bilinearSpanAvx2(out, top, bottom, fx, fy, n, salpha);
#endif
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(salpha));
    for (; k + 4 <= n; k += 4) {
        const __m128i lo = twoPixels(top + k, bottom + k, fx + k, fy + k, alpha);
        const __m128i hi = twoPixels(top + k + 2, bottom + k + 2, fx + k + 2, fy + k + 2, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < n; ++k) {
        const auto t0 = static_cast<std::uint32_t>(top[k]) | salpha;
        const auto t1 = static_cast<std::uint32_t>(top[k] >> 32) | salpha;
        const auto b0 = static_cast<std::uint32_t>(bottom[k]) | salpha;
        const auto b1 = static_cast<std::uint32_t>(bottom[k] >> 32) | salpha;
        out[k] = bilinear(t0, t1, b0, b1, static_cast<std::uint32_t>(fx[k] & 0xFF),
                          static_cast<std::uint32_t>(fy[k] & 0xFF));
    }
}

#if defined(QEL_GFX_AVX2)
namespace {
// Runs a span in the widest vectors that take it (512 bits, or AVX2 with
// FMA), then steps u and v past it where more is set; false, with nothing
// done, where none does.
template <typename Wide, typename Narrow>
bool inVectors(int w, int h, ExactStep& u, ExactStep& v, int count, bool more, Wide&& wide,
               Narrow&& narrow) {
    if (!vectorSpanFits(w, h, u, v, count)) return false;
    static const bool fma = __builtin_cpu_supports("fma");
    const int bits = vectorBits();
    if (bits >= 512) {
        wide();
    } else if (bits >= 256 && fma) {
        narrow();
    } else {
        return false;
    }
    if (more) {
        u.advance(count);
        v.advance(count);
    }
    return true;
}
}  // namespace
#endif

bool samplePointSpan(std::uint32_t* out, const std::uint32_t* pixels, int w, int h, bool wrap,
                     ExactStep& u, ExactStep& v, int count, bool more, std::uint32_t salpha) {
#if defined(QEL_GFX_AVX2)
    return inVectors(
        w, h, u, v, count, more,
        [&] { samplePointSpanAvx512(out, pixels, w, h, wrap, u, v, count, salpha); },
        [&] { samplePointSpanAvx2(out, pixels, w, h, wrap, u, v, count, salpha); });
#else
    (void)out, (void)pixels, (void)w, (void)h, (void)wrap, (void)u, (void)v, (void)count,
        (void)more, (void)salpha;
    return false;
#endif
}

bool sampleLinearSpan(std::uint32_t* out, bool blend, std::uint32_t dalpha,
                      const std::uint32_t* pixels, int w, int h, bool wrap, ExactStep& u,
                      ExactStep& v, int count, bool more, std::uint32_t salpha) {
#if defined(QEL_GFX_AVX2)
    return inVectors(
        w, h, u, v, count, more,
        [&] {
            if (blend) {
                sampleLinearSpanAvx512<true>(out, pixels, w, h, wrap, u, v, count, salpha, dalpha);
            } else {
                sampleLinearSpanAvx512<false>(out, pixels, w, h, wrap, u, v, count, salpha, dalpha);
            }
        },
        [&] {
            if (blend) {
                sampleLinearSpanAvx2<true>(out, pixels, w, h, wrap, u, v, count, salpha, dalpha);
            } else {
                sampleLinearSpanAvx2<false>(out, pixels, w, h, wrap, u, v, count, salpha, dalpha);
            }
        });
#else
    (void)out, (void)blend, (void)dalpha, (void)pixels, (void)w, (void)h, (void)wrap, (void)u,
        (void)v, (void)count, (void)more, (void)salpha;
    return false;
#endif
}

}  // namespace qel::px
