// Bilinear and point spans with AVX2 (and FMA) for processors without
// 512-bit vectors: eight pixels at a time, four in each 128-bit half,
// vector masks for mask registers.
// Compiled for the instructions by target attributes; bilinear_span.cpp
// calls them only where the processor has them.
#include "software/gfx/bilinear_span_isa.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel::px {

namespace {

// Each word becomes (a x 256 + (b - a) x f + 128) >> 8, a rounded step from a toward b by f/256;
// the wrapping 16-bit sum is exact because the true value stays below 2^16. For a = 10, b = 20, f
// = 128: 2560 + 1280 + 128 = 3968, shifted down to 15.
__attribute__((target("avx2"), always_inline)) inline __m256i lerpWords256(__m256i a, __m256i b,
                                                                           __m256i f) {
    const __m256i x =
        _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), 8);
}

// Four pixels, two in each 128-bit half, as twoPixels does them.
__attribute__((target("avx2"), always_inline)) inline __m256i fourPixels(
    const std::uint64_t* top, const std::uint64_t* bottom, const std::uint64_t* fx,
    const std::uint64_t* fy, __m256i alpha) {
    const __m256i zero = _mm256_setzero_si256();
    // Each 128-bit half holds two pixels as dwords t00, t10, t00', t10'; shuffle 0xD8 makes them
    // t00, t00', t10, t10', so the low unpack widens both t00s and the high unpack both t10s, in
    // line with the two pixels' weights in wx.
    const __m256i t = _mm256_shuffle_epi32(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)), alpha), 0xD8);
    const __m256i b = _mm256_shuffle_epi32(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)), alpha), 0xD8);
    // Each fx entry is one pixel's weight in four words, so two entries per half match the two
    // pixels' eight channel words.
    const __m256i wx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx));
    const __m256i upper =
        lerpWords256(_mm256_unpacklo_epi8(t, zero), _mm256_unpackhi_epi8(t, zero), wx);
    const __m256i lower =
        lerpWords256(_mm256_unpacklo_epi8(b, zero), _mm256_unpackhi_epi8(b, zero), wx);
    // The vertical stage blends the two rounded rows with fy; the result holds pixels k, k+1 in
    // the low half and k+2, k+3 in the high half.
    return lerpWords256(upper, lower, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fy)));
}

}  // namespace

// Handles only whole groups of eight and returns how many pixels it wrote; the 128-bit loop and
// plain code of bilinearSpan finish the rest, so for n = 13 it returns 8.
__attribute__((target("avx2"))) std::size_t bilinearSpanAvx2(
    std::uint32_t* out, const std::uint64_t* top, const std::uint64_t* bottom,
    const std::uint64_t* fx, const std::uint64_t* fy, std::size_t n, std::uint32_t salpha) {
    // salpha is OR'd into every texel before weighting, so the forced alpha bits are interpolated
    // like the other channels.
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(salpha));
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i lo = fourPixels(top + k, bottom + k, fx + k, fy + k, alpha);
        const __m256i hi = fourPixels(top + k + 4, bottom + k + 4, fx + k + 4, fy + k + 4, alpha);
        // packus works within halves: 0 1 4 5 | 2 3 6 7, put back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
    }
    return k;
}

namespace {

// The same with AVX2 (and FMA) for processors without 512-bit vectors: eight
// pixels at a time, four in each 128-bit half, vector masks for mask
// registers.
#define QEL_GFX_AVX2_FMA __attribute__((target("avx2,fma"), always_inline)) inline

// floor((r0 + k x rs) / d) per lane, as the 512-bit carries takes it: inv is slightly below 1/d,
// so the floored product is the quotient or one less, and a remainder of at least d adds the one
// back. With d = 4 and t = 12, 12 x inv is just under 3, floors to 2, leaves 4, and becomes 3.
QEL_GFX_AVX2_FMA __m256d carries256(__m256d kd, __m256d r0, __m256d rs, __m256d d, __m256d inv) {
    const __m256d t = _mm256_fmadd_pd(kd, rs, r0);
    const __m256d c = _mm256_floor_pd(_mm256_mul_pd(t, inv));
    const __m256d rem = _mm256_fnmadd_pd(c, d, t);
    return _mm256_add_pd(c, _mm256_and_pd(_mm256_cmp_pd(rem, d, _CMP_GE_OQ), _mm256_set1_pd(1.0)));
}

// Each ExactStep field broadcast to four double lanes; pixel k's position is q0 + k x qs plus the
// carries of r0 + k x rs over d.
struct LaneSteps256 {
    __m256d q0, qs, r0, rs, d, inv;
};

QEL_GFX_AVX2_FMA LaneSteps256 laneSteps256(const ExactStep& s, __m256d inv, std::int64_t less) {
    return LaneSteps256{
        _mm256_set1_pd(static_cast<double>(s.q - less)), _mm256_set1_pd(static_cast<double>(s.qs)),
        _mm256_set1_pd(static_cast<double>(s.r)),        _mm256_set1_pd(static_cast<double>(s.rs)),
        _mm256_set1_pd(static_cast<double>(s.d)),        inv};
}

// Every term is an integer held exactly in a double, so truncating to 32 bits loses nothing, even
// for negative positions. The low 128 bits take pixels 0..3 (k0), the high ones 4..7 (k1).
QEL_GFX_AVX2_FMA __m256i positions256(const LaneSteps256& s, __m256d k0, __m256d k1, bool upper) {
    const __m256d q0 =
        _mm256_add_pd(_mm256_fmadd_pd(k0, s.qs, s.q0), carries256(k0, s.r0, s.rs, s.d, s.inv));
    const __m128i low = _mm256_cvttpd_epi32(q0);
    // With four or fewer pixels wanted, the second division is skipped and the upper lanes read as
    // 0; every later fetch and store masks them off.
    if (!upper) return _mm256_set_m128i(_mm_setzero_si128(), low);
    const __m256d q1 =
        _mm256_add_pd(_mm256_fmadd_pd(k1, s.qs, s.q0), carries256(k1, s.r0, s.rs, s.d, s.inv));
    return _mm256_set_m128i(_mm256_cvttpd_epi32(q1), low);
}

// SpanWalk's steps, eight pixels a step.
struct SpanWalk256 {
    LaneSteps256 u, v;
    __m256d k0, k1;

    QEL_GFX_AVX2_FMA SpanWalk256(const ExactStep& su, const ExactStep& sv, std::int64_t less) {
        // One reciprocal serves both axes because vectorSpanFits lets a span through only when u.d
        // equals v.d.
        const __m256d inv = _mm256_set1_pd(1.0 / static_cast<double>(su.d) * (1.0 - 0x1p-40));
        u = laneSteps256(su, inv, less);
        v = laneSteps256(sv, inv, less);
        // Lane indices of the pixels in the current group of eight; next adds 8 to them each step.
        k0 = _mm256_setr_pd(0, 1, 2, 3);
        k1 = _mm256_setr_pd(4, 5, 6, 7);
    }
    // The next eight, of which left are wanted; returns their lanes.
    QEL_GFX_AVX2_FMA __m256i next(int left, __m256i& qu, __m256i& qv) {
        const bool upper = left > 4;
        qu = positions256(u, k0, k1, upper);
        qv = positions256(v, k0, k1, upper);
        k0 = _mm256_add_pd(k0, _mm256_set1_pd(8.0));
        k1 = _mm256_add_pd(k1, _mm256_set1_pd(8.0));
        // All-ones in each lane whose index is below left: left = 3 gives lanes 0, 1 and 2, and
        // any left of 8 or more gives all eight.
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(left),
                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
};

// Clamped: i and i + 1 are both limited to 0..size-1, so with size 4, i = -1 gives 0, 0 and i = 3
// gives 3, 3. Wrapped: i is taken modulo size, then i1 is i0 + 1, or 0 past the end.
QEL_GFX_AVX2_FMA void neighbours256(__m256i i, int size, bool wrap, __m256i lanes, __m256i& i0,
                                    __m256i& i1) {
    const __m256i n = _mm256_set1_epi32(size);
    const __m256i top = _mm256_set1_epi32(size - 1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    if (!wrap) {
        i0 = _mm256_min_epi32(_mm256_max_epi32(i, zero), top);
        i1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(i, one), zero), top);
        return;
    }
    i0 = i;
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi32(zero, i), _mm256_cmpgt_epi32(i, top));
    // The modulo is done only when a wanted lane lies outside 0..size-1; unwanted lanes may hold
    // anything, since they are masked in every gather and store.
    if (_mm256_movemask_epi8(_mm256_and_si256(outside, lanes)) != 0) {
        // The float quotient may be one off; adding size to a negative m, or taking it from one
        // above size - 1, corrects either way. For size 4 and i = -1: floor(-0.25) = -1, m = 3,
        // and i1 = 4 turns into 0.
        const __m256 qf = _mm256_floor_ps(
            _mm256_mul_ps(_mm256_cvtepi32_ps(i), _mm256_set1_ps(1.0f / static_cast<float>(size))));
        __m256i m = _mm256_sub_epi32(i, _mm256_mullo_epi32(_mm256_cvttps_epi32(qf), n));
        m = _mm256_add_epi32(m, _mm256_and_si256(_mm256_cmpgt_epi32(zero, m), n));
        i0 = _mm256_sub_epi32(m, _mm256_and_si256(_mm256_cmpgt_epi32(m, top), n));
    }
    i1 = _mm256_add_epi32(i0, one);
    i1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(i1, n), i1);
}

// Masked 32-bit gather at pixels + row + col; unwanted lanes are not read and stay 0 before the
// alpha bits go on.
QEL_GFX_AVX2_FMA __m256i fetchTexels256(const std::uint32_t* pixels, __m256i row, __m256i col,
                                        __m256i lanes, __m256i alpha) {
    return _mm256_or_si256(
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(pixels),
                                    _mm256_add_epi32(row, col), lanes, 4),
        alpha);
}

// Each 64-bit gather reads the texel at the offset and the one after it in one load; the caller
// takes this path only when every wanted lane has i1 = i0 + 1, so the second texel is the right
// neighbour. Lanes 0..3 come from a, and lanes 4..7 from b only when upper.
QEL_GFX_AVX2_FMA void fetchPairs256(const std::uint32_t* pixels, __m256i offsets, __m256i lanes,
                                    bool upper, __m256i alpha, __m256i& first, __m256i& second) {
    const auto* base = reinterpret_cast<const long long*>(pixels);
    const __m256i zero = _mm256_setzero_si256();
    // The mask is widened to 64 bits by sign extension, so an all-ones 32-bit lane stays all-ones
    // for the 64-bit gather.
    const __m256i a =
        _mm256_mask_i32gather_epi64(zero, base, _mm256_castsi256_si128(offsets),
                                    _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)), 4);
    const __m256i b = upper ? _mm256_mask_i32gather_epi64(
                                  zero, base, _mm256_extracti128_si256(offsets, 1),
                                  _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)), 4)
                            : zero;
    // Even and odd words of the pairs, which come out as 0 1 4 5 | 2 3 6 7.
    const __m256 pa = _mm256_castsi256_ps(a);
    const __m256 pb = _mm256_castsi256_ps(b);
    // Shuffle 0x88 keeps the even dwords (first texels) and 0xDD the odd ones (second texels);
    // permute 0xD8 puts the quadwords back in pixel order.
    first = _mm256_or_si256(
        _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(pa, pb, 0x88)), 0xD8),
        alpha);
    second = _mm256_or_si256(
        _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(pa, pb, 0xDD)), 0xD8),
        alpha);
}

// Within each 128-bit half, the low byte of a position (the weight, 0..255) is copied into four
// words, the 0x80 indices zeroing the high bytes: lo gets lanes 0 and 1 of the half, hi lanes 2
// and 3, matching what unpacklo and unpackhi of the texels hold.
QEL_GFX_AVX2_FMA void spreadWeights256(__m256i q, __m256i& lo, __m256i& hi) {
    const auto z = static_cast<char>(0x80);
    lo = _mm256_shuffle_epi8(q, _mm256_broadcastsi128_si256(
                                    _mm_setr_epi8(0, z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z)));
    hi = _mm256_shuffle_epi8(q, _mm256_broadcastsi128_si256(_mm_setr_epi8(
                                    8, z, 8, z, 8, z, 8, z, 12, z, 12, z, 12, z, 12, z)));
}

template <bool High>
QEL_GFX_AVX2_FMA __m256i bilinearHalf256(__m256i t00, __m256i t10, __m256i t01, __m256i t11,
                                         __m256i wx, __m256i wy) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i a0 = High ? _mm256_unpackhi_epi8(t00, zero) : _mm256_unpacklo_epi8(t00, zero);
    const __m256i b0 = High ? _mm256_unpackhi_epi8(t10, zero) : _mm256_unpacklo_epi8(t10, zero);
    const __m256i a1 = High ? _mm256_unpackhi_epi8(t01, zero) : _mm256_unpacklo_epi8(t01, zero);
    const __m256i b1 = High ? _mm256_unpackhi_epi8(t11, zero) : _mm256_unpacklo_epi8(t11, zero);
    // Interleaving 0x80 below each texel byte makes the word t x 256 + 128 with no multiply, the
    // first stage's starting sum.
    const __m256i a0h = High ? _mm256_unpackhi_epi8(half, t00) : _mm256_unpacklo_epi8(half, t00);
    const __m256i a1h = High ? _mm256_unpackhi_epi8(half, t01) : _mm256_unpacklo_epi8(half, t01);
    const __m256i upper = _mm256_add_epi16(a0h, _mm256_mullo_epi16(_mm256_sub_epi16(b0, a0), wx));
    const __m256i lower = _mm256_add_epi16(a1h, _mm256_mullo_epi16(_mm256_sub_epi16(b1, a1), wx));
    // Keeping the high byte and setting the low byte to 0x80 gives the first stage's rounded
    // result times 256, plus 128: with t00 = 10, t10 = 20 and wx = 128, upper is 3968 and this is
    // 15 x 256 + 128.
    const __m256i upperh =
        _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi16(static_cast<short>(0xFF00))),
                        _mm256_set1_epi16(0x80));
    const __m256i diff = _mm256_sub_epi16(_mm256_srli_epi16(lower, 8), _mm256_srli_epi16(upper, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(upperh, _mm256_mullo_epi16(diff, wy)), 8);
}

// The shuffle copies each pixel's alpha word (bytes 6, 7 or 14, 15 of its 64 bits) into its four
// words. s x a + d x (255 - a) is at most 65025, so with 128 added it still fits an unsigned word,
// and mulhi by 257 divides by about 255: a = 255, s = 100 gives (25500 + 128) x 257 >> 16 = 100.
QEL_GFX_AVX2_FMA __m256i overWords256(__m256i s16, __m256i d16) {
    const __m256i a =
        _mm256_shuffle_epi8(s16, _mm256_setr_epi32(0x07060706, 0x07060706, 0x0F0E0F0E, 0x0F0E0F0E,
                                                   0x07060706, 0x07060706, 0x0F0E0F0E, 0x0F0E0F0E));
    const __m256i x =
        _mm256_add_epi16(_mm256_mullo_epi16(s16, a),
                         _mm256_mullo_epi16(d16, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

}  // namespace

template <bool Blend>
__attribute__((target("avx2,fma"))) void sampleLinearSpanAvx2(
    std::uint32_t* out, const std::uint32_t* pixels, int w, int h, bool wrap, const ExactStep& u,
    const ExactStep& v, int count, std::uint32_t salpha, std::uint32_t dalpha) {
    const __m256i destinationAlpha = _mm256_set1_epi32(static_cast<int>(dalpha));
    // Positions less 128, half a texel, so the bits above the low 8 give the left or top
    // neighbour's index and the low 8 bits the weight.
    SpanWalk256 walk(u, v, 128);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(salpha));
    const __m256i width = _mm256_set1_epi32(w);
    const __m256i one = _mm256_set1_epi32(1);
    for (int b = 0; b < count; b += 8) {
        __m256i qu, qv;
        const __m256i lanes = walk.next(count - b, qu, qv);
        const bool upper = count - b > 4;
        __m256i i0, i1, j0, j1;
        // The arithmetic shift floors negative positions: q - 128 = -50 gives index -1 and weight
        // 206, as linearTexelRun takes them.
        neighbours256(_mm256_srai_epi32(qu, 8), w, wrap, lanes, i0, i1);
        neighbours256(_mm256_srai_epi32(qv, 8), h, wrap, lanes, j0, j1);
        const __m256i row0 = _mm256_mullo_epi32(j0, width);
        const __m256i row1 = _mm256_mullo_epi32(j1, width);
        __m256i t00, t10, t01, t11;
        // Wanted lanes whose neighbours are not side by side, as at a clamped or wrapped edge;
        // when there are none, two 64-bit gathers replace four 32-bit ones.
        const __m256i apart =
            _mm256_andnot_si256(_mm256_cmpeq_epi32(i1, _mm256_add_epi32(i0, one)), lanes);
        if (_mm256_movemask_epi8(apart) == 0) {
            fetchPairs256(pixels, _mm256_add_epi32(row0, i0), lanes, upper, alpha, t00, t10);
            fetchPairs256(pixels, _mm256_add_epi32(row1, i0), lanes, upper, alpha, t01, t11);
        } else {
            t00 = fetchTexels256(pixels, row0, i0, lanes, alpha);
            t10 = fetchTexels256(pixels, row0, i1, lanes, alpha);
            t01 = fetchTexels256(pixels, row1, i0, lanes, alpha);
            t11 = fetchTexels256(pixels, row1, i1, lanes, alpha);
        }
        __m256i wxl, wxh, wyl, wyh;
        spreadWeights256(qu, wxl, wxh);
        spreadWeights256(qv, wyl, wyh);
        const __m256i lo = bilinearHalf256<false>(t00, t10, t01, t11, wxl, wyl);
        const __m256i hi = bilinearHalf256<true>(t00, t10, t01, t11, wxh, wyh);
        auto* at = reinterpret_cast<int*>(out + b);
        if constexpr (Blend) {
            // Only the wanted lanes of the destination are loaded; dalpha is forced on before
            // blending and again on the stored result.
            const __m256i d = _mm256_or_si256(_mm256_maskload_epi32(at, lanes), destinationAlpha);
            const __m256i blended =
                _mm256_packus_epi16(overWords256(lo, _mm256_unpacklo_epi8(d, zero)),
                                    overWords256(hi, _mm256_unpackhi_epi8(d, zero)));
            _mm256_maskstore_epi32(at, lanes, _mm256_or_si256(blended, destinationAlpha));
        } else {
            // lo holds pixels 0, 1 | 4, 5 and hi holds 2, 3 | 6, 7, so packing within halves
            // already gives 0..3 | 4..7 and, unlike bilinearSpanAvx2, needs no permute.
            _mm256_maskstore_epi32(at, lanes, _mm256_packus_epi16(lo, hi));
        }
    }
}
__attribute__((target("avx2,fma"))) void samplePointSpanAvx2(std::uint32_t* out,
                                                             const std::uint32_t* pixels, int w,
                                                             int h, bool wrap, const ExactStep& u,
                                                             const ExactStep& v, int count,
                                                             std::uint32_t salpha) {
    // No half-texel offset: a point sample takes the texel at floor(q / 256), and only the first
    // neighbour index of each axis is used.
    SpanWalk256 walk(u, v, 0);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(salpha));
    const __m256i width = _mm256_set1_epi32(w);
    for (int b = 0; b < count; b += 8) {
        __m256i qu, qv;
        const __m256i lanes = walk.next(count - b, qu, qv);
        __m256i i, j, unused;
        neighbours256(_mm256_srai_epi32(qu, 8), w, wrap, lanes, i, unused);
        neighbours256(_mm256_srai_epi32(qv, 8), h, wrap, lanes, j, unused);
        _mm256_maskstore_epi32(
            reinterpret_cast<int*>(out + b), lanes,
            fetchTexels256(pixels, _mm256_mullo_epi32(j, width), i, lanes, alpha));
    }
}
#undef QEL_GFX_AVX2_FMA

// Both Blend forms are instantiated here, where their target attributes apply, so that
// sampleLinearSpan can call them.
template void sampleLinearSpanAvx2<true>(std::uint32_t*, const std::uint32_t*, int, int, bool,
                                         const ExactStep&, const ExactStep&, int, std::uint32_t,
                                         std::uint32_t);
template void sampleLinearSpanAvx2<false>(std::uint32_t*, const std::uint32_t*, int, int, bool,
                                          const ExactStep&, const ExactStep&, int, std::uint32_t,
                                          std::uint32_t);

}  // namespace qel::px

#endif
