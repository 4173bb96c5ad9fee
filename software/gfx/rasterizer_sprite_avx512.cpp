// The sprite runs' 512-bit row: a quad's six vertices compared in two
// 512-bit permutations, both corners snapped and placed in one vector of
// 64-bit lanes. Compiled for the instructions by target attributes, called
// only where vectorBits() says the processor has them.
#include "software/gfx/rasterizer.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel {

// Dword pairs of a quad's six vertices (x, y, colour, u, v each) that are
// equal in a sprite quad, as spriteRect (rasterizer.cpp) checks them: the fifth and sixth
// vertices repeat the third and second, and the corners line up.
namespace {
alignas(64) constexpr std::int32_t kSpriteLeft[32] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 1,
                                                      11, 0,  5,  4,  14, 3,  8,  2,  2,  2};
alignas(64) constexpr std::int32_t kSpriteRight[32] = {10, 11, 12, 13, 14, 5,  6,  7, 8,  9, 6,
                                                       16, 10, 15, 9,  19, 13, 18, 7, 12, 17};
// Of the pairs above, those holding colours, compared as words (the rest
// as numbers, as spriteRect does).
constexpr std::uint32_t kSpriteColourPairs =
    (1u << 2) | (1u << 7) | (1u << 18) | (1u << 19) | (1u << 20);
constexpr std::uint32_t kSpritePairs = (1u << 21) - 1u;
}  // namespace

// GCC 12's 512-bit intrinsics start from a deliberately undefined vector,
// which its own uninitialised-use check then reports wherever they are
// inlined (GCC bug 105593).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define QEL_SPRITE_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), always_inline))

namespace {

// What stays the same for every quad of a run.
struct Run512 {
    __m512i left0, right0, left1, right1;  // the pairs compared
    __m512i corners;                       // the corners' x, y, u, v
    __m512d scale, limit, negLimit;
    __m512i clipFirst, clipLast, size;
    bool linear;
};

QEL_SPRITE_AVX512 inline Run512 run512(const Rect& clip, const Surface& tex, bool linear) {
    const double tw = tex.width();
    const double th = tex.height();
    constexpr double px = Rasterizer::kMaxPixel;
    constexpr double tx = Rasterizer::kMaxTexel;
    const __m512d limit = _mm512_setr_pd(px, px, tx, tx, px, px, tx, tx);
    return {_mm512_load_si512(kSpriteLeft),
            _mm512_load_si512(kSpriteRight),
            _mm512_load_si512(kSpriteLeft + 16),
            _mm512_load_si512(kSpriteRight + 16),
            _mm512_setr_epi32(0, 1, 3, 4, 15, 16, 18, 19, 0, 0, 0, 0, 0, 0, 0, 0),
            _mm512_setr_pd(1.0, 1.0, tw, th, 1.0, 1.0, tw, th),
            limit,
            _mm512_sub_pd(_mm512_setzero_pd(), limit),
            _mm512_setr_epi64(clip.left, clip.top, 0, 0, 0, 0, 0, 0),
            _mm512_setr_epi64(clip.right, clip.bottom, 0, 0, 0, 0, 0, 0),
            _mm512_setr_epi64(tex.width(), tex.height(), 0, 0, 0, 0, 0, 0),
            linear};
}

// spriteRect's test on the quad's words lo (0 to 15) and hi (16 to 29):
// the pairs equal as numbers, the colours as words.
QEL_SPRITE_AVX512 inline bool spriteWords512(const Run512& r, __m512i lo, __m512i hi) {
    const __m512i a0 = _mm512_permutex2var_epi32(lo, r.left0, hi);
    const __m512i b0 = _mm512_permutex2var_epi32(lo, r.right0, hi);
    const __m512i a1 = _mm512_permutex2var_epi32(lo, r.left1, hi);
    const __m512i b1 = _mm512_permutex2var_epi32(lo, r.right1, hi);
    const std::uint32_t numbers =
        static_cast<std::uint32_t>(
            _mm512_cmp_ps_mask(_mm512_castsi512_ps(a0), _mm512_castsi512_ps(b0), _CMP_EQ_OQ)) |
        static_cast<std::uint32_t>(
            _mm512_cmp_ps_mask(_mm512_castsi512_ps(a1), _mm512_castsi512_ps(b1), _CMP_EQ_OQ))
            << 16;
    const std::uint32_t wordsEqual = static_cast<std::uint32_t>(_mm512_cmpeq_epi32_mask(a0, b0)) |
                                     static_cast<std::uint32_t>(_mm512_cmpeq_epi32_mask(a1, b1))
                                         << 16;
    const std::uint32_t equal = (numbers & ~kSpriteColourPairs) | (wordsEqual & kSpriteColourPairs);
    return (equal & kSpritePairs) == kSpritePairs;
}

// Both corners snapped as snapVertexAvx does, into f: x, y, u, v of the
// top-left, then of the bottom-right. False when a position is not a
// finite number: not a sprite.
QEL_SPRITE_AVX512 inline bool snapCorners512(const Run512& r, __m512i lo, __m512i hi, __m512i& f) {
    __m512d p = _mm512_cvtps_pd(
        _mm256_castsi256_ps(_mm512_castsi512_si256(_mm512_permutex2var_epi32(lo, r.corners, hi))));
    if ((_mm512_fpclass_pd_mask(p, 0x99) & 0x33) != 0) return false;
    p = _mm512_mul_pd(p, r.scale);
    p = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(p, p, _CMP_ORD_Q), p);  // NaN counts as 0
    p = _mm512_min_pd(_mm512_max_pd(p, r.negLimit), r.limit);
    const __m512d t = _mm512_add_pd(_mm512_mul_pd(p, _mm512_set1_pd(256.0)), _mm512_set1_pd(0.5));
    f = _mm512_cvttpd_epi64(_mm512_roundscale_pd(t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    return true;
}

enum class Placed { Blit, Nothing, NotTaken };

// The queued blit's steps on the snapped corners f, x and y side by side in
// lanes 0 and 1: the first pixel, its texel and the extent, or that the
// sprite covers no pixel, or that it is not read texel for texel from
// inside the texture.
QEL_SPRITE_AVX512 inline Placed place512(const Run512& r, __m512i f, __m512i& first, __m512i& texel,
                                         __m512i& count) {
    // g holds f with the corners swapped.
    const __m512i g = _mm512_shuffle_i64x2(f, f, _MM_SHUFFLE(1, 0, 3, 2));
    const __m512i d = _mm512_sub_epi64(g, f);
    // Texel for texel: the steps of u and v (lanes 2, 3) are those of x and y.
    if ((_mm512_cmpeq_epi64_mask(d, _mm512_permutex_epi64(d, _MM_SHUFFLE(1, 0, 3, 2))) & 0x0C) !=
        0x0C) {
        return Placed::NotTaken;
    }
    if ((_mm512_cmpeq_epi64_mask(d, _mm512_setzero_si512()) & 0x03) != 0) return Placed::Nothing;
    const __m512i below = _mm512_set1_epi64(255);
    first = _mm512_max_epi64(r.clipFirst,
                             _mm512_srai_epi64(_mm512_add_epi64(_mm512_min_epi64(f, g), below), 8));
    const __m512i last = _mm512_min_epi64(
        r.clipLast, _mm512_srai_epi64(_mm512_add_epi64(_mm512_max_epi64(f, g), below), 8));
    if ((_mm512_cmplt_epi64_mask(first, last) & 0x03) != 0x03) return Placed::Nothing;
    // The sample positions of the first column and row.
    const __m512i pos =
        _mm512_sub_epi64(_mm512_add_epi64(_mm512_permutex_epi64(f, _MM_SHUFFLE(1, 0, 3, 2)),
                                          _mm512_slli_epi64(first, 8)),
                         f);
    texel = _mm512_srai_epi64(pos, 8);
    count = _mm512_sub_epi64(last, first);
    const bool between =
        r.linear &&
        (_mm512_test_epi64_mask(_mm512_sub_epi64(pos, _mm512_set1_epi64(128)), below) & 0x03) != 0;
    const bool outside = ((_mm512_cmplt_epi64_mask(texel, _mm512_setzero_si512()) |
                           _mm512_cmpgt_epi64_mask(_mm512_add_epi64(texel, count), r.size)) &
                          0x03) != 0;
    return between || outside ? Placed::NotTaken : Placed::Blit;
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::size_t
Rasterizer::queueSpriteRun512(Surface& target, const Rect& clip, const Surface& tex,
                              const DrawState& state, const Vertex* v, std::size_t quads) {
    static_assert(sizeof(Vertex) == 20);
    const Run512 run = run512(clip, tex, state.filter == TextureFilter::Linear);
    std::size_t k = 0;
    for (; k < quads; ++k) {
        const Vertex* q = v + k * 6;
        if (q->color != 0xFFFFFFFFu) break;
        const auto* words = reinterpret_cast<const std::int32_t*>(q);
        const __m512i lo = _mm512_loadu_si512(words);
        const __m512i hi = _mm512_maskz_loadu_epi32(0x3FFF, words + 16);
        __m512i f;
        if (!spriteWords512(run, lo, hi) || !snapCorners512(run, lo, hi, f)) break;
        __m512i first, texel, count;
        const Placed placed = place512(run, f, first, texel, count);
        if (placed == Placed::NotTaken) break;
        ++counters_.fastQuads;
        if (placed == Placed::Nothing) continue;
        ++counters_.spriteRows[0];
        alignas(16) std::int64_t at[2];
        alignas(16) std::int64_t from[2];
        alignas(16) std::int64_t extent[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm512_castsi512_si128(first));
        _mm_store_si128(reinterpret_cast<__m128i*>(from), _mm512_castsi512_si128(texel));
        _mm_store_si128(reinterpret_cast<__m128i*>(extent), _mm512_castsi512_si128(count));
        blits_.push_back({target.row(static_cast<int>(at[1])) + at[0],
                          tex.row(static_cast<int>(from[1])) + from[0],
                          static_cast<std::uint32_t>(extent[0]),
                          static_cast<std::uint32_t>(extent[1])});
    }
    return k;
}
#undef QEL_SPRITE_AVX512
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace qel

#endif
