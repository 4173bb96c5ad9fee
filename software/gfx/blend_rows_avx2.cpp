// The source-over rows, gathers, fills and copies in 256-bit vectors. Compiled for the
// instructions by target attributes; blend_rows.cpp calls them only where
// vectorBits() says the processor has them.
#include <cstring>

#include "software/gfx/blend_loops.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel::px {

namespace {

// The constants of blendPixels256. A loop that blends in several places
// makes them once and hides their values from the compiler (opaque), which
// would otherwise build each again from a general register wherever it is
// used: three instructions each, a sixth of a sprite row's.
struct Blend256 {
    __m256i flip;        // 32768 in each word
    __m256i thirds;      // 257 in each word
    __m256i bias;        // 128 in each byte
    __m256i oddBytes;    // the high byte of each word
    __m256i alphaBytes;  // pshufb's spread of each pixel's alpha
};

__attribute__((target("avx2"), always_inline)) inline Blend256 blend256() {
    return {_mm256_set1_epi16(static_cast<short>(0x8000)), _mm256_set1_epi16(257),
            _mm256_set1_epi8(static_cast<char>(0x80)),
            _mm256_set1_epi16(static_cast<short>(0xFF00)),
            _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7,
                             7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15)};
}

__attribute__((target("avx2"), always_inline)) inline Blend256 opaque(Blend256 k) {
    asm("" : "+x"(k.flip), "+x"(k.thirds), "+x"(k.bias), "+x"(k.oddBytes), "+x"(k.alphaBytes));
    return k;
}

// Four pixels' channels, each byte beside the destination's, weighed by
// alpha and 255 - alpha in one multiply-add of byte pairs. Both taken less
// 128 (signed bytes), the sum s x a + d x (255 - a) - 128 x 255 fits a
// 16-bit word exactly; adding 32768 gives s x a + d x (255 - a) + 128,
// divided by 255 as the scalar blend rounds: (v x 257) >> 16.
__attribute__((target("avx2"), always_inline)) inline __m256i weighPairs256(__m256i pairs,
                                                                            __m256i weights,
                                                                            const Blend256& k) {
    const __m256i v = _mm256_xor_si256(_mm256_maddubs_epi16(weights, pairs), k.flip);
    return _mm256_mulhi_epu16(v, k.thirds);
}

// Each channel is paired with the destination's in place, without
// unpacking: the even channels (blue, red) take the destination's beside
// them in the high bytes of their words, the odd ones (green, alpha) the
// source's moved down beside the destination's. Only the alpha's spread over
// its pixel is a shuffle, and the results go back together by a shift, not
// a pack: eight pixels take one shuffle, not the five of unpacking and
// packing, and the shuffle unit is what a blended row waits on.
__attribute__((target("avx2"), always_inline)) inline __m256i blendPixels256(__m256i s, __m256i d,
                                                                             const Blend256& k) {
    // Alpha, 255 - alpha in each word of a pixel.
    const __m256i weights = _mm256_xor_si256(_mm256_shuffle_epi8(s, k.alphaBytes), k.oddBytes);
    const __m256i sb = _mm256_xor_si256(s, k.bias);
    const __m256i db = _mm256_xor_si256(d, k.bias);
    const __m256i even =
        _mm256_or_si256(_mm256_andnot_si256(k.oddBytes, sb), _mm256_slli_epi16(db, 8));
    const __m256i odd = _mm256_or_si256(_mm256_srli_epi16(sb, 8), _mm256_and_si256(db, k.oddBytes));
    return _mm256_or_si256(weighPairs256(even, weights, k),
                           _mm256_slli_epi16(weighPairs256(odd, weights, k), 8));
}

__attribute__((target("avx2"), always_inline)) inline __m256i blendPixels256(__m256i s, __m256i d) {
    return blendPixels256(s, d, blend256());
}

__attribute__((target("avx2"), always_inline)) inline __m256i div255Words256(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// A colour as modulate256 takes it: its even and odd channels in the high
// bytes of words.
struct Tint256 {
    __m256i even;
    __m256i odd;
};
__attribute__((target("avx2"), always_inline)) inline Tint256 tint256(std::uint32_t color) {
    const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
    return {_mm256_slli_epi16(c, 8),
            _mm256_and_si256(c, _mm256_set1_epi32(static_cast<int>(0xFF00FF00u)))};
}

// modulate() of eight pixels, as modulate128 in pixel_ops.h.
__attribute__((target("avx2"), always_inline)) inline __m256i modulate256(__m256i s,
                                                                          const Tint256& tint) {
    const __m256i e = div255Words256(_mm256_mulhi_epu16(_mm256_slli_epi16(s, 8), tint.even));
    const __m256i o = div255Words256(_mm256_mulhi_epu16(
        _mm256_and_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF00FF00u))), tint.odd));
    return _mm256_or_si256(e, _mm256_slli_epi16(o, 8));
}

// A piece of eight pixels is loaded and stored whole; a row's last, shorter
// piece under the mask of its lanes (all bits of a lane's word set).
template <bool Full>
__attribute__((target("avx2"), always_inline)) inline __m256i load256(const std::uint32_t* p,
                                                                      __m256i lanes) {
    return Full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
}

template <bool Full>
__attribute__((target("avx2"), always_inline)) inline void store256(std::uint32_t* p, __m256i lanes,
                                                                    __m256i v) {
    if (Full) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    } else {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, v);
    }
}

__attribute__((target("avx2"), always_inline)) inline __m256i lanesFrom256(std::size_t i,
                                                                           std::size_t n) {
    const auto left = static_cast<int>(std::min<std::size_t>(n - i, 8));
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// As blendPiece512: a piece of both rows opaque is copied; one of both
// clear is left alone, or only given the forced alpha.
template <bool Pair, bool Full, bool Tinted>
__attribute__((target("avx2"), always_inline)) inline void blendPiece256(
    std::uint32_t* dst0, std::uint32_t* dst1, const std::uint32_t* src0, const std::uint32_t* src1,
    __m256i lanes, __m256i sa, __m256i da, bool dclear, const Tint256& tint) {
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(kAlphaMask));
    __m256i s0 = _mm256_or_si256(load256<Full>(src0, lanes), sa);
    if (Tinted) s0 = modulate256(s0, tint);
    __m256i s1 = s0;
    if (Pair) {
        s1 = _mm256_or_si256(load256<Full>(src1, lanes), sa);
        if (Tinted) s1 = modulate256(s1, tint);
    }
    // Lanes outside the piece count as opaque for the first test and clear
    // for the second.
    const __m256i both = _mm256_and_si256(s0, s1);
    if (_mm256_testc_si256(
            Full ? both : _mm256_or_si256(both, _mm256_andnot_si256(lanes, alphaBits)),
            alphaBits)) {
        store256<Full>(dst0, lanes, _mm256_or_si256(s0, da));
        if (Pair) store256<Full>(dst1, lanes, _mm256_or_si256(s1, da));
        return;
    }
    const __m256i either = _mm256_or_si256(s0, s1);
    if (_mm256_testz_si256(Full ? either : _mm256_and_si256(either, lanes), alphaBits)) {
        // Nothing to draw: the destination only gains its forced alpha.
        if (dclear) return;
        store256<Full>(dst0, lanes, _mm256_or_si256(load256<Full>(dst0, lanes), da));
        if (Pair) store256<Full>(dst1, lanes, _mm256_or_si256(load256<Full>(dst1, lanes), da));
        return;
    }
    // The destination's alpha weighs into the result's alpha alone, which
    // takes the forced alpha after: it is not forced before.
    store256<Full>(dst0, lanes,
                   _mm256_or_si256(blendPixels256(s0, load256<Full>(dst0, lanes)), da));
    if (Pair) {
        store256<Full>(dst1, lanes,
                       _mm256_or_si256(blendPixels256(s1, load256<Full>(dst1, lanes)), da));
    }
}

// One row, or two rows side by side, as blendRows512: a sprite row of
// sixteen is two pieces of eight.
template <bool Pair, bool Tinted>
__attribute__((target("avx2"), always_inline)) inline void blendRows256(
    std::uint32_t* dst0, std::uint32_t* dst1, const std::uint32_t* src0, const std::uint32_t* src1,
    std::size_t n, std::uint32_t salpha, std::uint32_t dalpha, const Tint256& tint) {
    const __m256i sa = _mm256_set1_epi32(static_cast<int>(salpha));
    const __m256i da = _mm256_set1_epi32(static_cast<int>(dalpha));
    const __m256i all = _mm256_set1_epi32(-1);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        blendPiece256<Pair, true, Tinted>(dst0 + i, dst1 + i, src0 + i, src1 + i, all, sa, da,
                                          dalpha == 0, tint);
    }
    if (i < n) {
        blendPiece256<Pair, false, Tinted>(dst0 + i, dst1 + i, src0 + i, src1 + i,
                                           lanesFrom256(i, n), sa, da, dalpha == 0, tint);
    }
}

struct Rows256 {
    template <bool Pair, bool Tinted>
    __attribute__((target("avx2"))) static void blend(std::uint32_t* dst0, std::uint32_t* dst1,
                                                      const std::uint32_t* src0,
                                                      const std::uint32_t* src1, std::size_t n,
                                                      std::uint32_t salpha, std::uint32_t dalpha,
                                                      std::uint32_t color) {
        blendRows256<Pair, Tinted>(dst0, dst1, src0, src1, n, salpha, dalpha, tint256(color));
    }
};

}  // namespace

__attribute__((target("avx2"), flatten)) void blendAlphaRectAvx2(
    std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src, std::size_t srcPitch,
    std::size_t width, std::size_t rows, std::uint32_t salpha, std::uint32_t dalpha,
    std::uint32_t color) {
    blendRectWith<Rows256>(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha, color);
}

namespace {

// Two rows of sixteen, v their halves (first row's left and right, then
// the second's), whose pixels 2 to 13 are opaque: pixels 0, 1, 14 and 15
// of both rows blended in one vector, the rest copied. The ends are placed
// as the first row's left pair, the second's left pair, the second's right
// pair, the first's right pair, so that each row's pairs go back into its
// halves by a blend within 128-bit lanes.
__attribute__((target("avx2"), always_inline)) inline void blendEndsOf16(
    std::uint32_t* dst, std::size_t dstPitch, const __m256i* v, __m256i da, const Blend256& k) {
    std::uint32_t* row0 = dst;
    std::uint32_t* row1 = dst + dstPitch;
    const auto pairAt = [](const std::uint32_t* p) {
        return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    const auto second = [](const std::uint32_t* p, __m128d low) {
        return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(p)));
    };
    const __m256i under =
        _mm256_set_m128i(second(row0 + 14, pairAt(row1 + 14)), second(row1, pairAt(row0)));
    const __m256i first = _mm256_blend_epi32(v[0], v[1], 0xC0);
    const __m256i next =
        _mm256_shuffle_epi32(_mm256_blend_epi32(v[2], v[3], 0xC0), _MM_SHUFFLE(1, 0, 3, 2));
    // Only the blended pixels take the forced alpha: opaque ones have it.
    const __m256i out =
        _mm256_or_si256(blendPixels256(_mm256_blend_epi32(first, next, 0x3C), under, k), da);
    const __m256i outNext = _mm256_shuffle_epi32(out, _MM_SHUFFLE(1, 0, 3, 2));
    auto* d0 = reinterpret_cast<__m256i*>(row0);
    auto* d1 = reinterpret_cast<__m256i*>(row1);
    _mm256_storeu_si256(d0, _mm256_blend_epi32(v[0], out, 0x03));
    _mm256_storeu_si256(d0 + 1, _mm256_blend_epi32(v[1], out, 0xC0));
    _mm256_storeu_si256(d1, _mm256_blend_epi32(v[2], outNext, 0x03));
    _mm256_storeu_si256(d1 + 1, _mm256_blend_epi32(v[3], outNext, 0xC0));
}

// Up to two rows of a blit sixteen wide, a vector per half row, decided
// together: a blend weighs an opaque source pixel to itself and a clear one
// to the destination exactly, so the rows are copied only when all of them
// are opaque, left alone only when all are clear and no alpha is forced,
// and otherwise blended
// whole, with one test where each half row took two. Opaque pixels are
// stored as they are (they have any forced alpha), and a source with an
// alpha of its own is not given one (ForceSource false).
template <std::size_t Rows, bool ForceSource>
__attribute__((target("avx2"), always_inline)) inline void blendRowsOf16(
    std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src, std::size_t srcPitch,
    __m256i sa, __m256i da, bool dclear, const Blend256& k) {
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(kAlphaMask));
    __m256i v[2 * Rows];
    for (std::size_t r = 0; r < Rows; ++r) {
        for (std::size_t h = 0; h < 2; ++h) {
            v[2 * r + h] =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + r * srcPitch + 8 * h));
            if (ForceSource) v[2 * r + h] = _mm256_or_si256(v[2 * r + h], sa);
        }
    }
    const auto at = [&](std::size_t i) {
        return reinterpret_cast<__m256i*>(dst + (i / 2) * dstPitch + 8 * (i % 2));
    };
    if constexpr (Rows == 2) {
        // Two of a sprite's middle rows, pixels 2 to 13 opaque in both: the
        // middles are copied and the two pixels at either end of both rows
        // blended as one vector, one blend where the rows took two. Tested
        // first: a sprite's rows are mostly these, and rows all opaque are
        // among them.
        const int a = static_cast<int>(kAlphaMask);
        const __m256i lows = _mm256_and_si256(v[0], v[2]);
        const __m256i highs = _mm256_and_si256(v[1], v[3]);
        if (_mm256_testc_si256(lows, _mm256_setr_epi32(0, 0, a, a, a, a, a, a)) &&
            _mm256_testc_si256(highs, _mm256_setr_epi32(a, a, a, a, a, a, 0, 0))) {
            if (_mm256_testc_si256(_mm256_and_si256(lows, highs), alphaBits)) {
                for (std::size_t i = 0; i < 4; ++i) _mm256_storeu_si256(at(i), v[i]);
            } else {
                blendEndsOf16(dst, dstPitch, v, da, k);
            }
            return;
        }
    } else if (_mm256_testc_si256(_mm256_and_si256(v[0], v[1]), alphaBits)) {
        for (std::size_t i = 0; i < 2; ++i) _mm256_storeu_si256(at(i), v[i]);
        return;
    }
    if (dclear) {
        __m256i any = v[0];
        for (std::size_t i = 1; i < 2 * Rows; ++i) any = _mm256_or_si256(any, v[i]);
        if (_mm256_testz_si256(any, alphaBits)) return;
    }
    for (std::size_t r = 0; r < Rows; ++r) {
        const __m256i left = v[2 * r];
        const __m256i right = v[2 * r + 1];
        std::uint32_t* row = dst + r * dstPitch;
        // A clear row (a sprite's border) leaves the destination as it is
        // but for the forced alpha.
        if (_mm256_testz_si256(_mm256_or_si256(left, right), alphaBits)) {
            if (dclear) continue;
            for (std::size_t h = 0; h < 2; ++h) {
                const std::size_t i = 2 * r + h;
                _mm256_storeu_si256(at(i), _mm256_or_si256(_mm256_loadu_si256(at(i)), da));
            }
            continue;
        }
        // A sprite's middle rows: an opaque middle between ragged edges.
        // The middle eight pixels are copied and the four at either end
        // blended together, one blend where the halves took two.
        const __m256i middle = _mm256_permute2x128_si256(left, right, 0x21);
        if (_mm256_testc_si256(middle, alphaBits)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4), middle);
            auto* lo = reinterpret_cast<__m128i*>(row);
            auto* hi = reinterpret_cast<__m128i*>(row + 12);
            const __m256i ends = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(lo)), _mm_loadu_si128(hi), 1);
            const __m256i out =
                _mm256_or_si256(blendPixels256(_mm256_blend_epi32(left, right, 0xF0), ends, k), da);
            _mm_storeu_si128(lo, _mm256_castsi256_si128(out));
            _mm_storeu_si128(hi, _mm256_extracti128_si256(out, 1));
            continue;
        }
        for (std::size_t h = 0; h < 2; ++h) {
            const std::size_t i = 2 * r + h;
            _mm256_storeu_si256(
                at(i), _mm256_or_si256(blendPixels256(v[i], _mm256_loadu_si256(at(i)), k), da));
        }
    }
}

template <bool ForceSource>
__attribute__((target("avx2"), always_inline)) inline void blendBlitOf16(
    const RectBlit& b, std::size_t dstPitch, std::size_t srcPitch, __m256i sa, __m256i da,
    bool dclear, const Blend256& k) {
    std::size_t y = 0;
    for (; y + 2 <= b.rows; y += 2) {
        blendRowsOf16<2, ForceSource>(b.dst + y * dstPitch, dstPitch, b.src + y * srcPitch,
                                      srcPitch, sa, da, dclear, k);
    }
    if (y < b.rows) {
        blendRowsOf16<1, ForceSource>(b.dst + y * dstPitch, dstPitch, b.src + y * srcPitch,
                                      srcPitch, sa, da, dclear, k);
    }
}

// As blendBlitsWith, with the sprites sixteen wide (the common tile) taken
// by blendBlitOf16.
template <bool ForceSource>
__attribute__((target("avx2"), always_inline)) inline void blendBlits256(
    const RectBlit* blits, std::size_t count, std::size_t dstPitch, std::size_t srcPitch,
    std::uint32_t salpha, std::uint32_t dalpha) {
    const __m256i sa = _mm256_set1_epi32(static_cast<int>(salpha));
    const __m256i da = _mm256_set1_epi32(static_cast<int>(dalpha));
    const Blend256 constants = opaque(blend256());
    for (std::size_t k = 0; k < std::min(count, kLead); ++k)
        fetchBlitToL2(blits[k], dstPitch, srcPitch);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kLead < count) fetchBlitToL2(blits[k + kLead], dstPitch, srcPitch);
        const RectBlit& b = blits[k];
        if (b.rows > kFetchedRows) {
            blendRectWith<Rows256, true, false>(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows,
                                                salpha, dalpha, 0xFFFFFFFFu);
        } else if (b.width == 16) {
            blendBlitOf16<ForceSource>(b, dstPitch, srcPitch, sa, da, dalpha == 0, constants);
        } else {
            blendRectWith<Rows256, false, false>(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows,
                                                 salpha, dalpha, 0xFFFFFFFFu);
        }
    }
}

}  // namespace

__attribute__((target("avx2"), flatten)) void blendAlphaBlitsAvx2(
    const RectBlit* blits, std::size_t count, std::size_t dstPitch, std::size_t srcPitch,
    std::uint32_t salpha, std::uint32_t dalpha) {
    if (salpha != 0) {
        blendBlits256<true>(blits, count, dstPitch, srcPitch, salpha, dalpha);
    } else {
        blendBlits256<false>(blits, count, dstPitch, srcPitch, salpha, dalpha);
    }
}

__attribute__((target("avx2"), flatten)) void blendAlphaSpanAvx2(
    std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t salpha,
    std::uint32_t dalpha, std::uint32_t color) {
    if (color != 0xFFFFFFFFu) {
        Rows256::blend<false, true>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
    } else {
        Rows256::blend<false, false>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
    }
}

template <bool Tinted>
__attribute__((target("avx2"), always_inline)) inline void gatherRowAvx2(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    const __m256i sa = _mm256_set1_epi32(static_cast<int>(salpha));
    const Tint256 tint = tint256(color);
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto* base = reinterpret_cast<const int*>(row);
    // Held apart from the plan: the stores to out would have them read
    // again on every piece.
    const std::uint32_t* first = plan.first.data();
    const std::uint32_t* loadedOf = plan.loaded.data();
    const std::uint32_t* offsets = plan.offsets.data();
    for (std::size_t i = 0, p = 0; i < n; i += 8, ++p) {
        const __m256i lanes = lanesFrom256(i, n);
        __m256i texels;
        if (const std::uint32_t loaded = loadedOf[p]; loaded != 0) {
            // A whole vector, or only the texels the piece reads where a
            // whole one would pass the row's end.
            const __m256i near =
                loaded == 8
                    ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + first[p]))
                    : _mm256_maskload_epi32(
                          base + first[p],
                          _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(loaded)), index));
            texels = _mm256_permutevar8x32_epi32(
                near, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i)));
        } else {
            const __m256i at =
                _mm256_maskload_epi32(reinterpret_cast<const int*>(columns + i), lanes);
            texels = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, at, lanes, 4);
        }
        texels = _mm256_or_si256(texels, sa);
        if (Tinted) texels = modulate256(texels, tint);
        // A masked store costs several times a plain one on some
        // processors: only the row's ragged end takes it.
        if (i + 8 <= n) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), texels);
        } else {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), lanes, texels);
        }
    }
}

__attribute__((target("avx2"), flatten)) void gatherRowsAvx2(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    if (color == 0xFFFFFFFFu) {
        gatherRowAvx2<false>(out, row, columns, n, salpha, plan, color);
    } else {
        gatherRowAvx2<true>(out, row, columns, n, salpha, plan, color);
    }
}

__attribute__((target("avx2"))) void fillWordsAvx2(std::uint32_t* dst, std::size_t n,
                                                   std::uint32_t word) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(word));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 24), w);
    }
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
    for (; i < n; ++i) dst[i] = word;
}

__attribute__((target("avx2"))) void copyRowsForcedAvx2(std::uint32_t* dst, std::size_t dstPitch,
                                                        const std::uint32_t* src,
                                                        std::size_t srcPitch, std::size_t width,
                                                        std::size_t rows, std::uint32_t force) {
    const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint32_t* d = dst + y * dstPitch;
        const std::uint32_t* s = src + y * srcPitch;
        std::size_t i = 0;
        for (; i + 16 <= width; i += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(a, f));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8), _mm256_or_si256(b, f));
        }
        for (; i < width; ++i) d[i] = s[i] | force;
    }
}

}  // namespace qel::px

#endif
