// The source-over rows, gathers, fills and copies in 512-bit vectors. Compiled for the
// instructions by target attributes; blend_rows.cpp calls them only where
// vectorBits() says the processor has them.
#include <cstring>

#include "software/gfx/blend_loops.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel::px {

namespace {

// blendPixels256's steps on sixteen pixels, a sprite row of 16 in one step.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i weighPairs512(
    __m512i pairs, __m512i weights) {
    const __m512i v = _mm512_xor_si512(_mm512_maddubs_epi16(weights, pairs),
                                       _mm512_set1_epi16(static_cast<short>(0x8000)));
    return _mm512_mulhi_epu16(v, _mm512_set1_epi16(257));
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i blendPixels512(
    __m512i s, __m512i d) {
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i oddBytes = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i weights = _mm512_xor_si512(
        _mm512_shuffle_epi8(s, _mm512_set4_epi32(0x0F0F0F0F, 0x0B0B0B0B, 0x07070707, 0x03030303)),
        oddBytes);
    const __m512i sb = _mm512_xor_si512(s, bias);
    const __m512i db = _mm512_xor_si512(d, bias);
    const __m512i even =
        _mm512_or_si512(_mm512_and_si512(sb, _mm512_set1_epi16(0x00FF)), _mm512_slli_epi16(db, 8));
    const __m512i odd = _mm512_or_si512(_mm512_srli_epi16(sb, 8), _mm512_and_si512(db, oddBytes));
    return _mm512_or_si512(weighPairs512(even, weights),
                           _mm512_slli_epi16(weighPairs512(odd, weights), 8));
}

// modulate() of sixteen pixels, as modulate128 in pixel_ops.h: even and
// odd are the colour's even and odd channels in the high bytes of words.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i modulate512(__m512i s,
                                                                                      __m512i even,
                                                                                      __m512i odd) {
    const __m512i round = _mm512_set1_epi16(128);
    const __m512i by257 = _mm512_set1_epi16(257);
    const __m512i e = _mm512_mulhi_epu16(
        _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(s, 8), even), round), by257);
    const __m512i o = _mm512_mulhi_epu16(
        _mm512_add_epi16(
            _mm512_mulhi_epu16(
                _mm512_and_si512(s, _mm512_set1_epi32(static_cast<int>(0xFF00FF00u))), odd),
            round),
        by257);
    return _mm512_or_si512(e, _mm512_slli_epi16(o, 8));
}

// A colour as modulate512 takes it.
struct Tint512 {
    __m512i even;
    __m512i odd;
};
__attribute__((target("avx512f,avx512bw"), always_inline)) inline Tint512 tint512(
    std::uint32_t color) {
    const __m512i c = _mm512_set1_epi32(static_cast<int>(color));
    return {_mm512_slli_epi16(c, 8),
            _mm512_and_si512(c, _mm512_set1_epi32(static_cast<int>(0xFF00FF00u)))};
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __mmask16 lanesFrom(
    std::size_t i, std::size_t n) {
    return n - i >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1u);
}

// A piece of sixteen pixels is loaded and stored whole; a row's last,
// shorter piece under the mask of its lanes.
template <bool Full>
__attribute__((target("avx512f"), always_inline)) inline __m512i load512(const std::uint32_t* p,
                                                                         __mmask16 lanes) {
    return Full ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(lanes, p);
}

template <bool Full>
__attribute__((target("avx512f"), always_inline)) inline void store512(std::uint32_t* p,
                                                                       __mmask16 lanes, __m512i v) {
    if (Full) {
        _mm512_storeu_si512(p, v);
    } else {
        _mm512_mask_storeu_epi32(p, lanes, v);
    }
}

template <bool Pair, bool Full, bool Tinted>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void blendPiece512(
    std::uint32_t* dst0, std::uint32_t* dst1, const std::uint32_t* src0, const std::uint32_t* src1,
    __mmask16 lanes, __m512i sa, __m512i da, bool dclear, const Tint512& tint) {
    const __m512i opaqueFrom = _mm512_set1_epi32(static_cast<int>(kAlphaMask));
    __m512i s0 = _mm512_or_si512(load512<Full>(src0, lanes), sa);
    if (Tinted) s0 = modulate512(s0, tint.even, tint.odd);
    __m512i s1 = s0;
    if (Pair) {
        s1 = _mm512_or_si512(load512<Full>(src1, lanes), sa);
        if (Tinted) s1 = modulate512(s1, tint.even, tint.odd);
    }
    const __mmask16 opaque =
        _mm512_cmpge_epu32_mask(s0, opaqueFrom) & _mm512_cmpge_epu32_mask(s1, opaqueFrom);
    if ((opaque & lanes) == lanes) {
        store512<Full>(dst0, lanes, _mm512_or_si512(s0, da));
        if (Pair) store512<Full>(dst1, lanes, _mm512_or_si512(s1, da));
        return;
    }
    // Nothing to draw: the destination would only gain its forced alpha.
    if (dclear && (_mm512_testn_epi32_mask(_mm512_or_si512(s0, s1), opaqueFrom) & lanes) == lanes) {
        return;
    }
    // The destination's alpha weighs into the result's alpha alone, which
    // takes the forced alpha after: it is not forced before.
    store512<Full>(dst0, lanes,
                   _mm512_or_si512(blendPixels512(s0, load512<Full>(dst0, lanes)), da));
    if (Pair) {
        store512<Full>(dst1, lanes,
                       _mm512_or_si512(blendPixels512(s1, load512<Full>(dst1, lanes)), da));
    }
}

// One row, or two rows side by side (their work interleaves in the
// processor); a piece of both opaque is copied, one of both clear onto a
// surface without forced alpha is left alone.
template <bool Pair, bool Tinted>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void blendRows512(
    std::uint32_t* dst0, std::uint32_t* dst1, const std::uint32_t* src0, const std::uint32_t* src1,
    std::size_t n, std::uint32_t salpha, std::uint32_t dalpha, const Tint512& tint) {
    const __m512i sa = _mm512_set1_epi32(static_cast<int>(salpha));
    const __m512i da = _mm512_set1_epi32(static_cast<int>(dalpha));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        blendPiece512<Pair, true, Tinted>(dst0 + i, dst1 + i, src0 + i, src1 + i, 0xFFFF, sa, da,
                                          dalpha == 0, tint);
    }
    if (i < n) {
        blendPiece512<Pair, false, Tinted>(dst0 + i, dst1 + i, src0 + i, src1 + i, lanesFrom(i, n),
                                           sa, da, dalpha == 0, tint);
    }
}

// One row, or two side by side, of a colour (white leaves the source as it
// is), as the loops of blend_loops.h take them.
struct Rows512 {
    template <bool Pair, bool Tinted>
    __attribute__((target("avx512f,avx512bw"))) static void blend(
        std::uint32_t* dst0, std::uint32_t* dst1, const std::uint32_t* src0,
        const std::uint32_t* src1, std::size_t n, std::uint32_t salpha, std::uint32_t dalpha,
        std::uint32_t color) {
        blendRows512<Pair, Tinted>(dst0, dst1, src0, src1, n, salpha, dalpha, tint512(color));
    }
};

}  // namespace

__attribute__((target("avx512f,avx512bw"), flatten)) void blendAlphaRectAvx512(
    std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src, std::size_t srcPitch,
    std::size_t width, std::size_t rows, std::uint32_t salpha, std::uint32_t dalpha,
    std::uint32_t color) {
    blendRectWith<Rows512>(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha, color);
}

__attribute__((target("avx512f,avx512bw"), flatten)) void blendAlphaBlitsAvx512(
    const RectBlit* blits, std::size_t count, std::size_t dstPitch, std::size_t srcPitch,
    std::uint32_t salpha, std::uint32_t dalpha) {
    blendBlitsWith<Rows512>(blits, count, dstPitch, srcPitch, salpha, dalpha);
}

__attribute__((target("avx512f,avx512bw"), flatten)) void blendAlphaSpanAvx512(
    std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t salpha,
    std::uint32_t dalpha, std::uint32_t color) {
    if (color != 0xFFFFFFFFu) {
        Rows512::blend<false, true>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
    } else {
        Rows512::blend<false, false>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
    }
}

template <bool Tinted>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void gatherRowAvx512(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    const __m512i sa = _mm512_set1_epi32(static_cast<int>(salpha));
    const Tint512 tint = tint512(color);
    const std::uint32_t* first = plan.first.data();
    const std::uint32_t* loadedOf = plan.loaded.data();
    const std::uint32_t* offsets = plan.offsets.data();
    for (std::size_t i = 0, p = 0; i < n; i += 16, ++p) {
        const __mmask16 lanes = lanesFrom(i, n);
        __m512i texels;
        if (const std::uint32_t loaded = loadedOf[p]; loaded != 0) {
            // The texels the plan loads: a whole vector, or only those the
            // piece reads where a whole one would pass the row's end.
            const __m512i near = _mm512_maskz_loadu_epi32(
                static_cast<__mmask16>((1u << loaded) - 1u), row + first[p]);
            // The masked form, as the gather's below.
            texels = _mm512_maskz_permutexvar_epi32(lanes, _mm512_loadu_si512(offsets + i), near);
        } else {
            // The masked form: the plain one leaves GCC seeing an unset
            // register.
            const __m512i at = _mm512_maskz_loadu_epi32(lanes, columns + i);
            texels = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, at, row, 4);
        }
        texels = _mm512_or_si512(texels, sa);
        if (Tinted) texels = modulate512(texels, tint.even, tint.odd);
        _mm512_mask_storeu_epi32(out + i, lanes, texels);
    }
}

__attribute__((target("avx512f,avx512bw"), flatten)) void gatherRowsAvx512(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    if (color == 0xFFFFFFFFu) {
        gatherRowAvx512<false>(out, row, columns, n, salpha, plan, color);
    } else {
        gatherRowAvx512<true>(out, row, columns, n, salpha, plan, color);
    }
}

// Stores of 64 bytes on 64-byte boundaries, the ragged ends under masks.
__attribute__((target("avx512f"))) void fillWordsAvx512(std::uint32_t* dst, std::size_t n,
                                                        std::uint32_t word) {
    const __m512i w = _mm512_set1_epi32(static_cast<int>(word));
    std::size_t i = (64 - (reinterpret_cast<std::uintptr_t>(dst) & 63)) / 4 & 15;
    if (i > n) i = n;
    if (i > 0) _mm512_mask_storeu_epi32(dst, static_cast<__mmask16>((1u << i) - 1u), w);
    for (; i + 64 <= n; i += 64) {
        _mm512_store_si512(dst + i, w);
        _mm512_store_si512(dst + i + 16, w);
        _mm512_store_si512(dst + i + 32, w);
        _mm512_store_si512(dst + i + 48, w);
    }
    for (; i + 16 <= n; i += 16) _mm512_store_si512(dst + i, w);
    if (i < n) _mm512_mask_storeu_epi32(dst + i, static_cast<__mmask16>((1u << (n - i)) - 1u), w);
}

__attribute__((target("avx512f"))) void copyRowsForcedAvx512(
    std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src, std::size_t srcPitch,
    std::size_t width, std::size_t rows, std::uint32_t force) {
    const __m512i f = _mm512_set1_epi32(static_cast<int>(force));
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint32_t* d = dst + y * dstPitch;
        const std::uint32_t* s = src + y * srcPitch;
        std::size_t i = 0;
        for (; i + 32 <= width; i += 32) {
            const __m512i a = _mm512_loadu_si512(s + i);
            const __m512i b = _mm512_loadu_si512(s + i + 16);
            _mm512_storeu_si512(d + i, _mm512_or_si512(a, f));
            _mm512_storeu_si512(d + i + 16, _mm512_or_si512(b, f));
        }
        for (; i < width; i += 16) {
            const __mmask16 lanes = width - i >= 16
                                        ? __mmask16(0xFFFF)
                                        : static_cast<__mmask16>((1u << (width - i)) - 1u);
            _mm512_mask_storeu_epi32(d + i, lanes,
                                     _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, s + i), f));
        }
    }
}

}  // namespace qel::px

#endif
