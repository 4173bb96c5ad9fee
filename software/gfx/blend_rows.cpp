#include "software/gfx/blend_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QEL_GFX_AVX2 1
#endif

namespace qel::px {

#if defined(QEL_GFX_AVX2)
namespace {

// Four pixels' channels, each byte beside the destination's, weighed by
// alpha and 255 - alpha in one multiply-add of byte pairs. Both taken less
// 128 (signed bytes), the sum s x a + d x (255 - a) - 128 x 255 fits a
// 16-bit word exactly; adding 32768 gives s x a + d x (255 - a) + 128,
// divided by 255 as the scalar blend rounds: (v x 257) >> 16.
__attribute__((target("avx2"), always_inline)) inline __m256i weighPairs256(__m256i pairs,
                                                                            __m256i weights) {
    const __m256i v = _mm256_xor_si256(_mm256_maddubs_epi16(weights, pairs),
                                       _mm256_set1_epi16(static_cast<short>(0x8000)));
    return _mm256_mulhi_epu16(v, _mm256_set1_epi16(257));
}

__attribute__((target("avx2"), always_inline)) inline __m256i blendPixels256(__m256i s, __m256i d) {
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    // Alpha, 255 - alpha in each word of a pixel's channels, for the pixels
    // the low and the high unpacking take.
    const __m256i inverse = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i low = _mm256_xor_si256(
        _mm256_shuffle_epi8(s, _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7, 3,
                                                3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7)),
        inverse);
    const __m256i high = _mm256_xor_si256(
        _mm256_shuffle_epi8(
            s, _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15, 11,
                                11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15)),
        inverse);
    const __m256i sb = _mm256_xor_si256(s, bias);
    const __m256i db = _mm256_xor_si256(d, bias);
    return _mm256_packus_epi16(weighPairs256(_mm256_unpacklo_epi8(sb, db), low),
                               weighPairs256(_mm256_unpackhi_epi8(sb, db), high));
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

std::atomic<int> g_widest{512};

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have && g_widest.load(std::memory_order_relaxed) >= 256;
}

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
    const __m512i inverse = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i low = _mm512_xor_si512(
        _mm512_shuffle_epi8(s, _mm512_set4_epi32(0x07070707, 0x07070707, 0x03030303, 0x03030303)),
        inverse);
    const __m512i high = _mm512_xor_si512(
        _mm512_shuffle_epi8(s, _mm512_set4_epi32(0x0F0F0F0F, 0x0F0F0F0F, 0x0B0B0B0B, 0x0B0B0B0B)),
        inverse);
    const __m512i sb = _mm512_xor_si512(s, bias);
    const __m512i db = _mm512_xor_si512(d, bias);
    return _mm512_packus_epi16(weighPairs512(_mm512_unpacklo_epi8(sb, db), low),
                               weighPairs512(_mm512_unpackhi_epi8(sb, db), high));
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

// The rows of each width as the loops below take them: one row, or two
// side by side, of a colour (white leaves the source as it is). The loops
// are the same for both; the functions that run them are flattened, so
// that each width's rows are inlined into its own copy of the loops.
struct Rows512 {
    template <bool Pair, bool Tinted>
    __attribute__((target("avx512f,avx512bw"))) static void blend(
        std::uint32_t* dst0, std::uint32_t* dst1, const std::uint32_t* src0,
        const std::uint32_t* src1, std::size_t n, std::uint32_t salpha, std::uint32_t dalpha,
        std::uint32_t color) {
        blendRows512<Pair, Tinted>(dst0, dst1, src0, src1, n, salpha, dalpha, tint512(color));
    }
};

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

bool haveAvx512() {
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return have && g_widest.load(std::memory_order_relaxed) >= 512;
}

}  // namespace
#endif

int vectorBits() {
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) return 512;
    if (haveAvx2()) return 256;
#endif
    return 128;
}

void limitVectorBits(int bits) {
#if defined(QEL_GFX_AVX2)
    g_widest.store(bits, std::memory_order_relaxed);
#else
    (void)bits;
#endif
}

// Destination rows are fetched kAhead rows before they are blended:
// sprites land anywhere on a frame bigger than the nearest cache.
constexpr std::size_t kAhead = 8;

inline void prefetchRow(std::uint32_t* row, std::size_t width) {
    __builtin_prefetch(row, 1);
    __builtin_prefetch(row + width - 1, 1);
}

#if defined(QEL_GFX_AVX2)
// Rows in pairs; with FetchAhead each destination row is fetched kAhead
// rows before it is blended.
template <class Rows, bool FetchAhead, bool Tinted>
inline void blendRectWith(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                          std::size_t srcPitch, std::size_t width, std::size_t rows,
                          std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color) {
    if (FetchAhead) {
        for (std::size_t y = 0; y < std::min(rows, kAhead); ++y)
            prefetchRow(dst + y * dstPitch, width);
    }
    std::size_t y = 0;
    for (; y + 2 <= rows; y += 2) {
        if (FetchAhead && y + kAhead < rows) prefetchRow(dst + (y + kAhead) * dstPitch, width);
        if (FetchAhead && y + kAhead + 1 < rows)
            prefetchRow(dst + (y + kAhead + 1) * dstPitch, width);
        Rows::template blend<true, Tinted>(dst + y * dstPitch, dst + (y + 1) * dstPitch,
                                           src + y * srcPitch, src + (y + 1) * srcPitch, width,
                                           salpha, dalpha, color);
    }
    if (y < rows) {
        Rows::template blend<false, Tinted>(dst + y * dstPitch, nullptr, src + y * srcPitch,
                                            nullptr, width, salpha, dalpha, color);
    }
}

template <class Rows>
inline void blendRectWith(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                          std::size_t srcPitch, std::size_t width, std::size_t rows,
                          std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color) {
    if (color == 0xFFFFFFFFu) {
        blendRectWith<Rows, true, false>(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha,
                                         color);
    } else {
        blendRectWith<Rows, true, true>(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha,
                                        color);
    }
}

// Blits of up to this many rows have all their destination rows fetched
// kLead blits before they are blended; taller ones fetch theirs as they go.
constexpr std::size_t kLead = 2;
constexpr std::size_t kFetchedRows = 32;

inline void prefetchBlit(const RectBlit& b, std::size_t dstPitch) {
    if (b.rows > kFetchedRows) return;
    for (std::size_t y = 0; y < b.rows; ++y) prefetchRow(b.dst + y * dstPitch, b.width);
}

template <class Rows>
inline void blendBlitsWith(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                           std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha) {
    for (std::size_t k = 0; k < std::min(count, kLead); ++k) prefetchBlit(blits[k], dstPitch);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kLead < count) prefetchBlit(blits[k + kLead], dstPitch);
        const RectBlit& b = blits[k];
        if (b.rows > kFetchedRows) {
            blendRectWith<Rows, true, false>(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows,
                                             salpha, dalpha, 0xFFFFFFFFu);
        } else {
            blendRectWith<Rows, false, false>(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows,
                                              salpha, dalpha, 0xFFFFFFFFu);
        }
    }
}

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

__attribute__((target("avx2"), flatten)) void blendAlphaRectAvx2(
    std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src, std::size_t srcPitch,
    std::size_t width, std::size_t rows, std::uint32_t salpha, std::uint32_t dalpha,
    std::uint32_t color) {
    blendRectWith<Rows256>(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha, color);
}

__attribute__((target("avx2"), flatten)) void blendAlphaBlitsAvx2(
    const RectBlit* blits, std::size_t count, std::size_t dstPitch, std::size_t srcPitch,
    std::uint32_t salpha, std::uint32_t dalpha) {
    blendBlitsWith<Rows256>(blits, count, dstPitch, srcPitch, salpha, dalpha);
}
#endif

void blendAlphaRect(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                    std::size_t srcPitch, std::size_t width, std::size_t rows, std::uint32_t salpha,
                    std::uint32_t dalpha, std::uint32_t color) {
    if (width == 0 || rows == 0) return;
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) {
        blendAlphaRectAvx512(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha, color);
        return;
    }
    if (haveAvx2()) {
        blendAlphaRectAvx2(dst, dstPitch, src, srcPitch, width, rows, salpha, dalpha, color);
        return;
    }
#endif
    for (std::size_t y = 0; y < std::min(rows, kAhead); ++y) prefetchRow(dst + y * dstPitch, width);
    for (std::size_t y = 0; y < rows; ++y) {
        if (y + kAhead < rows) prefetchRow(dst + (y + kAhead) * dstPitch, width);
        blendAlphaRow(dst + y * dstPitch, src + y * srcPitch, width, salpha, dalpha, color);
    }
}

void blendAlphaBlits(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                     std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha) {
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) {
        blendAlphaBlitsAvx512(blits, count, dstPitch, srcPitch, salpha, dalpha);
        return;
    }
    if (haveAvx2()) {
        blendAlphaBlitsAvx2(blits, count, dstPitch, srcPitch, salpha, dalpha);
        return;
    }
#endif
    for (std::size_t k = 0; k < count; ++k) {
        const RectBlit& b = blits[k];
        blendAlphaRect(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows, salpha, dalpha);
    }
}

void blendAlphaSpan(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                    std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color) {
    const bool tinted = color != 0xFFFFFFFFu;
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) {
        if (tinted) {
            Rows512::blend<false, true>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
        } else {
            Rows512::blend<false, false>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
        }
        return;
    }
    if (haveAvx2()) {
        if (tinted) {
            Rows256::blend<false, true>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
        } else {
            Rows256::blend<false, false>(dst, nullptr, src, nullptr, n, salpha, dalpha, color);
        }
        return;
    }
#endif
    blendAlphaRow(dst, src, n, salpha, dalpha, color);
}

void planGather(GatherPlan& plan, const std::uint32_t* columns, std::size_t n) {
    plan.lanes = 0;
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) {
        plan.lanes = 16;
    } else if (haveAvx2()) {
        plan.lanes = 8;
    }
#endif
    if (plan.lanes == 0) return;
    const auto lanes = static_cast<std::size_t>(plan.lanes);
    const std::size_t pieces = (n + lanes - 1) / lanes;
    plan.offsets.assign(pieces * lanes, 0);
    plan.first.resize(pieces);
    plan.loaded.resize(pieces);
    for (std::size_t p = 0; p < pieces; ++p) {
        const std::uint32_t* c = columns + p * lanes;
        const std::size_t m = std::min(lanes, n - p * lanes);
        const std::uint32_t lo = *std::min_element(c, c + m);
        const std::uint32_t hi = *std::max_element(c, c + m);
        plan.first[p] = lo;
        plan.loaded[p] = hi - lo < lanes ? hi - lo + 1 : 0;
        if (plan.loaded[p] == 0) continue;
        for (std::size_t i = 0; i < m; ++i) plan.offsets[p * lanes + i] = c[i] - lo;
    }
}

#if defined(QEL_GFX_AVX2)
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void gatherRowAvx512(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    const __m512i sa = _mm512_set1_epi32(static_cast<int>(salpha));
    const Tint512 tint = tint512(color);
    for (std::size_t i = 0, p = 0; i < n; i += 16, ++p) {
        const __mmask16 lanes = lanesFrom(i, n);
        __m512i texels;
        if (const std::uint32_t loaded = plan.loaded[p]; loaded != 0) {
            // Only the texels the piece reads: the last may end its row.
            const __m512i near = _mm512_maskz_loadu_epi32(
                static_cast<__mmask16>((1u << loaded) - 1u), row + plan.first[p]);
            // The masked form, as the gather's below.
            texels = _mm512_maskz_permutexvar_epi32(
                lanes, _mm512_loadu_si512(plan.offsets.data() + i), near);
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

template <bool Tinted>
__attribute__((target("avx2"), always_inline)) inline void gatherRowAvx2(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    const __m256i sa = _mm256_set1_epi32(static_cast<int>(salpha));
    const Tint256 tint = tint256(color);
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto* base = reinterpret_cast<const int*>(row);
    for (std::size_t i = 0, p = 0; i < n; i += 8, ++p) {
        const __m256i lanes = lanesFrom256(i, n);
        __m256i texels;
        if (const std::uint32_t loaded = plan.loaded[p]; loaded != 0) {
            // Only the texels the piece reads: the last may end its row.
            const __m256i near = _mm256_maskload_epi32(
                base + plan.first[p],
                _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(loaded)), index));
            texels = _mm256_permutevar8x32_epi32(
                near,
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.offsets.data() + i)));
        } else {
            const __m256i at =
                _mm256_maskload_epi32(reinterpret_cast<const int*>(columns + i), lanes);
            texels = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, at, lanes, 4);
        }
        texels = _mm256_or_si256(texels, sa);
        if (Tinted) texels = modulate256(texels, tint);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), lanes, texels);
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

__attribute__((target("avx2"), flatten)) void gatherRowsAvx2(
    std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns, std::size_t n,
    std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
    if (color == 0xFFFFFFFFu) {
        gatherRowAvx2<false>(out, row, columns, n, salpha, plan, color);
    } else {
        gatherRowAvx2<true>(out, row, columns, n, salpha, plan, color);
    }
}
#endif

void gatherRow(std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns,
               std::size_t n, std::uint32_t salpha, const GatherPlan& plan, std::uint32_t color) {
#if defined(QEL_GFX_AVX2)
    if (plan.lanes == 16) {
        gatherRowsAvx512(out, row, columns, n, salpha, plan, color);
        return;
    }
    if (plan.lanes == 8) {
        gatherRowsAvx2(out, row, columns, n, salpha, plan, color);
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = modulate(row[columns[i]] | salpha, color);
}

#if defined(QEL_GFX_AVX2)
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
#endif

// Words from which a fill takes the string store.
constexpr std::size_t kStringFill = 1024;

void fillWords(std::uint32_t* dst, std::size_t n, std::uint32_t word) {
    // A word of four equal bytes (black, white, clear) is memset's own case.
    if (word == (word & 0xFFu) * 0x01010101u) {
        std::memset(dst, static_cast<int>(word & 0xFFu), n * sizeof(std::uint32_t));
        return;
    }
#if defined(QEL_GFX_AVX2)
    // Large blocks by the processor's string store, memset's own way there.
    if (n >= kStringFill) {
        asm volatile("rep stosl" : "+D"(dst), "+c"(n) : "a"(word) : "memory");
        return;
    }
    if (haveAvx512()) {
        fillWordsAvx512(dst, n, word);
        return;
    }
    if (haveAvx2()) {
        fillWordsAvx2(dst, n, word);
        return;
    }
#endif
    std::fill(dst, dst + n, word);
}

#if defined(QEL_GFX_AVX2)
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
#endif

void copyRowsForced(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                    std::size_t srcPitch, std::size_t width, std::size_t rows,
                    std::uint32_t force) {
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) {
        copyRowsForcedAvx512(dst, dstPitch, src, srcPitch, width, rows, force);
        return;
    }
    if (force != 0 && haveAvx2()) {
        copyRowsForcedAvx2(dst, dstPitch, src, srcPitch, width, rows, force);
        return;
    }
#endif
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint32_t* d = dst + y * dstPitch;
        const std::uint32_t* s = src + y * srcPitch;
        if (force == 0) {
            std::memcpy(d, s, width * sizeof(std::uint32_t));
        } else {
            for (std::size_t i = 0; i < width; ++i) d[i] = s[i] | force;
        }
    }
}

}  // namespace qel::px
