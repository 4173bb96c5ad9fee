// The sprite runs' 256-bit row: a quad's six vertices compared as loads at
// the offsets where the numbers to compare line up, both corners snapped and
// placed in 32-bit lanes. Compiled for the instructions by target
// attributes, called only where vectorBits() says the processor has them.
#include "software/gfx/rasterizer.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel {

namespace {
// The words of a quad as loaded from word at: lanes 0 to 4 of a load at
// word 5 k are vertex k's x, y, colour, u, v.
__attribute__((target("avx2"), always_inline)) inline __m256 quadWords(const std::int32_t* words,
                                                                       int at) {
    return _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + at)));
}

// Lanes equal as numbers; lanes set in anyway count as equal.
__attribute__((target("avx2"), always_inline)) inline __m256 sameNumbers(__m256 a, __m256 b,
                                                                         __m256 anyway) {
    return _mm256_or_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ), anyway);
}

// The lanes of the bits set in mask, all bits set in each.
__attribute__((target("avx2"), always_inline)) inline __m256 maskLanes(int mask) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(mask), bit), bit));
}

// snapVertexAvx's steps for the x, y, u, v of p.
__attribute__((target("avx2"), always_inline)) inline __m128i snapNumbers(__m128 p4, __m256d scale,
                                                                          __m256d limit) {
    __m256d p = _mm256_mul_pd(_mm256_cvtps_pd(p4), scale);
    p = _mm256_and_pd(p, _mm256_cmp_pd(p, p, _CMP_ORD_Q));  // NaN counts as 0
    p = _mm256_min_pd(_mm256_max_pd(p, _mm256_sub_pd(_mm256_setzero_pd(), limit)), limit);
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(p, _mm256_set1_pd(256.0)), _mm256_set1_pd(0.5));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(t));
}
#define QEL_SPRITE_AVX2 __attribute__((target("avx2"), always_inline))

// What stays the same for every quad of a run.
struct Run256 {
    // Lanes not compared: beside y and v of vertices side by side; beside x
    // and u of vertices one above the other; beside the numbers of a whole
    // vertex at lanes 0 to 4, or at lanes 3 to 7; beside the colours at
    // lane 2 (an AND of five vertices' colours) and lane 5 (the sixth's).
    __m256 besideRow, besideColumn, besideVertex, besideLastVertex, besideColours;
    __m256i cornerLanes;  // the corners' x, y, u, v
    __m256d scale, limit;
    __m256i clipFirst, clipLast, size;
    bool linear;
};

QEL_SPRITE_AVX2 inline Run256 run256(const Rect& clip, const Surface& tex, bool linear) {
    constexpr double px = Rasterizer::kMaxPixel;
    constexpr double tx = Rasterizer::kMaxTexel;
    return {maskLanes(~0x12),
            maskLanes(~0x09),
            maskLanes(~0x1B),
            maskLanes(~0xD8),
            maskLanes(~0x24),
            _mm256_setr_epi32(0, 1, 3, 4, 0, 1, 3, 4),
            _mm256_setr_pd(1.0, 1.0, tex.width(), tex.height()),
            _mm256_setr_pd(px, px, tx, tx),
            _mm256_setr_epi32(clip.left, clip.top, 0, 0, 0, 0, 0, 0),
            _mm256_setr_epi32(clip.right, clip.bottom, 0, 0, 0, 0, 0, 0),
            _mm256_setr_epi32(tex.width(), tex.height(), 0, 0, 0, 0, 0, 0),
            linear};
}

// spriteRect's test on the quad's words: the pairs compared between loads
// at the vertex offsets where they line up, several in one compare, and
// the six colours as words, all white. corners gets the top-left's and the
// bottom-right's x, y, u, v.
QEL_SPRITE_AVX2 inline bool spriteWords256(const Run256& r, const std::int32_t* words,
                                           __m256& corners) {
    const __m256 tl = quadWords(words, 0);
    const __m256 tr = quadWords(words, 5);
    const __m256 bl = quadWords(words, 10);
    const __m256 br = quadWords(words, 15);
    const __m256 fifth = quadWords(words, 20);
    // The sixth vertex's words 25 to 29 at lanes 3 to 7, against the second's.
    const __m256 sixth = quadWords(words, 22);
    __m256 same = _mm256_and_ps(sameNumbers(fifth, bl, r.besideVertex),
                                sameNumbers(sixth, quadWords(words, 2), r.besideLastVertex));
    same = _mm256_and_ps(
        same, _mm256_and_ps(sameNumbers(tl, tr, r.besideRow), sameNumbers(bl, br, r.besideRow)));
    same = _mm256_and_ps(same, _mm256_and_ps(sameNumbers(tl, bl, r.besideColumn),
                                             sameNumbers(tr, br, r.besideColumn)));
    const __m256 colours = _mm256_blend_ps(
        _mm256_and_ps(_mm256_and_ps(_mm256_and_ps(tl, tr), _mm256_and_ps(bl, br)), fifth), sixth,
        0x20);
    const __m256i white = _mm256_set1_epi32(-1);
    same = _mm256_and_ps(
        same,
        _mm256_or_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(colours), white)),
                     r.besideColours));
    corners = _mm256_blend_ps(_mm256_permutevar8x32_ps(tl, r.cornerLanes),
                              _mm256_permutevar8x32_ps(br, r.cornerLanes), 0xF0);
    return _mm256_movemask_ps(same) == 0xFF;
}

// Both corners snapped as snapVertexAvx does, into f: x, y, u, v of the
// top-left, then of the bottom-right. False when a position is not a
// finite number: not a sprite.
QEL_SPRITE_AVX2 inline bool snapCorners256(const Run256& r, __m256 corners, __m256i& f) {
    const __m256 exponent = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
    const __m256i exponents = _mm256_castps_si256(_mm256_and_ps(corners, exponent));
    if ((_mm256_movemask_ps(
             _mm256_castsi256_ps(_mm256_cmpeq_epi32(exponents, _mm256_castps_si256(exponent)))) &
         0x33) != 0) {
        return false;
    }
    f = _mm256_set_m128i(snapNumbers(_mm256_extractf128_ps(corners, 1), r.scale, r.limit),
                         snapNumbers(_mm256_castps256_ps128(corners), r.scale, r.limit));
    return true;
}

enum class Placed { Blit, Nothing, NotTaken };

// The queued blit's steps on the snapped corners f, x and y side by side in
// lanes 0 and 1: the first pixel, its texel and the extent, or that the
// sprite covers no pixel, or that it is not read texel for texel from
// inside the texture.
QEL_SPRITE_AVX2 inline Placed place256(const Run256& r, __m256i f, __m256i& first, __m256i& texel,
                                       __m256i& count) {
    // g holds f with the corners swapped.
    const __m256i g = _mm256_permute2x128_si256(f, f, 0x01);
    const __m256i d = _mm256_sub_epi32(g, f);
    // Texel for texel: the steps of u and v (lanes 2, 3) are those of x and y.
    const int steps = _mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpeq_epi32(d, _mm256_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2)))));
    if ((steps & 0x03) != 0x03) return Placed::NotTaken;
    const __m256i zero = _mm256_setzero_si256();
    if ((_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d, zero))) & 0x03) != 0) {
        return Placed::Nothing;
    }
    const __m256i below = _mm256_set1_epi32(255);
    first = _mm256_max_epi32(r.clipFirst,
                             _mm256_srai_epi32(_mm256_add_epi32(_mm256_min_epi32(f, g), below), 8));
    const __m256i last = _mm256_min_epi32(
        r.clipLast, _mm256_srai_epi32(_mm256_add_epi32(_mm256_max_epi32(f, g), below), 8));
    if ((_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(last, first))) & 0x03) != 0x03) {
        return Placed::Nothing;
    }
    // The sample positions of the first column and row.
    const __m256i pos =
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_shuffle_epi32(f, _MM_SHUFFLE(1, 0, 3, 2)),
                                          _mm256_slli_epi32(first, 8)),
                         f);
    texel = _mm256_srai_epi32(pos, 8);
    count = _mm256_sub_epi32(last, first);
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi32(zero, texel),
                        _mm256_cmpgt_epi32(_mm256_add_epi32(texel, count), r.size));
    const __m256i between = _mm256_and_si256(_mm256_sub_epi32(pos, _mm256_set1_epi32(128)), below);
    return (_mm256_movemask_ps(_mm256_castsi256_ps(outside)) & 0x03) != 0 ||
                   (r.linear &&
                    (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(between, zero))) &
                     0x03) != 0x03)
               ? Placed::NotTaken
               : Placed::Blit;
}

#undef QEL_SPRITE_AVX2

}  // namespace

// The 256-bit run works in 32-bit lanes: a snapped number lies within
// +-2^30, a position within +-2^28, and with a clip inside 2^16 pixels
// every sum here stays within +-2^31.
__attribute__((target("avx2"))) std::size_t Rasterizer::queueSpriteRun256(
    Surface& target, const Rect& clip, const Surface& tex, const DrawState& state, const Vertex* v,
    std::size_t quads) {
    static_assert(sizeof(Vertex) == 20);
    if (clip.right > 1 << 16 || clip.bottom > 1 << 16) return 0;
    const Run256 run = run256(clip, tex, state.filter == TextureFilter::Linear);
    std::size_t k = 0;
    for (; k < quads; ++k) {
        const Vertex* q = v + k * 6;
        if (q->color != 0xFFFFFFFFu) break;
        __m256 corners;
        __m256i f;
        if (!spriteWords256(run, reinterpret_cast<const std::int32_t*>(q), corners) ||
            !snapCorners256(run, corners, f)) {
            break;
        }
        __m256i first, texel, count;
        const Placed placed = place256(run, f, first, texel, count);
        if (placed == Placed::NotTaken) break;
        ++counters_.fastQuads;
        if (placed == Placed::Nothing) continue;
        ++counters_.spriteRows[0];
        const __m128i at = _mm256_castsi256_si128(first);
        const __m128i from = _mm256_castsi256_si128(texel);
        const __m128i extent = _mm256_castsi256_si128(count);
        blits_.push_back({target.row(_mm_extract_epi32(at, 1)) + _mm_cvtsi128_si32(at),
                          tex.row(_mm_extract_epi32(from, 1)) + _mm_cvtsi128_si32(from),
                          static_cast<std::uint32_t>(_mm_cvtsi128_si32(extent)),
                          static_cast<std::uint32_t>(_mm_extract_epi32(extent, 1))});
    }
    return k;
}

}  // namespace qel

#endif
