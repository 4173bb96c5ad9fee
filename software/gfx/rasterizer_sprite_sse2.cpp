// The sprite runs' 128-bit row, with the baseline's instructions (SSE2): a
// quad's six vertices compared as loads at the offsets where the numbers to
// compare line up, both corners snapped two numbers at a time, then placed
// as the sprite table's queued blit places them. A quad it is not sure of
// ends the run and goes the one-at-a-time way.
#include "software/gfx/rasterizer.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "software/gfx/fixed_pair.h"

namespace qel {

namespace {

// Four words of a quad from word at: a load at word 5 k starts at vertex
// k's x, y, colour, u, v.
inline __m128 quadWords(const float* words, int at) {
    return _mm_loadu_ps(words + at);
}

// The lanes of the bits set in mask, all bits set in each.
inline __m128 maskLanes(int mask) {
    const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(mask), bit), bit));
}

// spriteRect's test (rasterizer.cpp) on the quad's words, with the colour
// white: positions and texture coordinates compared as numbers, the colours
// as words.
inline bool whiteSpriteWords(const float* w) {
    const __m128 tl = quadWords(w, 0);
    const __m128 tr = quadWords(w, 5);
    const __m128 bl = quadWords(w, 10);
    const __m128 br = quadWords(w, 15);
    const __m128 fifth = quadWords(w, 20);
    const __m128 sixth = quadWords(w, 25);
    // Lane 2 of each load is its vertex's colour.
    const __m128i colours = _mm_castps_si128(
        _mm_and_ps(_mm_and_ps(_mm_and_ps(tl, tr), _mm_and_ps(bl, br)), _mm_and_ps(fifth, sixth)));
    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(colours, _mm_set1_epi32(-1)))) & 4) ==
        0) {
        return false;
    }
    // The fifth and sixth vertices repeat the third and second: x, y, u
    // at lanes 0, 1, 3 of the vertex's load, v at lane 3 of the load one
    // word on.
    const __m128 repeated = _mm_and_ps(_mm_cmpeq_ps(fifth, bl), _mm_cmpeq_ps(sixth, tr));
    const __m128 repeatedV = _mm_and_ps(_mm_cmpeq_ps(quadWords(w, 21), quadWords(w, 11)),
                                        _mm_cmpeq_ps(quadWords(w, 26), quadWords(w, 6)));
    // Columns: x and u (lanes 0, 3) of vertices one above the other; rows:
    // y and v (lanes 0, 3 of the loads one word on) of vertices side by side.
    const __m128 lined = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(tl, bl), _mm_cmpeq_ps(tr, br)),
                                    _mm_and_ps(_mm_cmpeq_ps(quadWords(w, 1), quadWords(w, 6)),
                                               _mm_cmpeq_ps(quadWords(w, 11), quadWords(w, 16))));
    const __m128 same = _mm_and_ps(
        _mm_or_ps(repeated, maskLanes(0x4)),
        _mm_and_ps(_mm_or_ps(repeatedV, maskLanes(0x7)), _mm_or_ps(lined, maskLanes(0x6))));
    return _mm_movemask_ps(same) == 0xF;
}

// Two words from word at, as doubles.
inline __m128d pairAt(const float* w, int at) {
    return _mm_cvtps_pd(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + at))));
}

}  // namespace

// Every snapped number lies within +-2^30; the sums below are taken in 64
// bits, as the sprite table takes them.
std::size_t Rasterizer::queueSpriteRun128(Surface& target, const Rect& clip, const Surface& tex,
                                          const DrawState& state, const Vertex* v,
                                          std::size_t quads) {
    static_assert(sizeof(Vertex) == 20);
    const bool linear = state.filter == TextureFilter::Linear;
    const __m128d size = _mm_setr_pd(tex.width(), tex.height());
    std::size_t k = 0;
    for (; k < quads; ++k) {
        const Vertex* q = v + k * 6;
        const auto* w = reinterpret_cast<const float*>(q);
        if (!whiteSpriteWords(w)) break;
        if (!std::isfinite(q[0].x) || !std::isfinite(q[0].y) || !std::isfinite(q[3].x) ||
            !std::isfinite(q[3].y)) {
            break;
        }
        const __m128i xy0 = px::fixedPair(pairAt(w, 0), kMaxPixel);
        const __m128i xy1 = px::fixedPair(pairAt(w, 15), kMaxPixel);
        const __m128i uv0 = px::fixedPair(_mm_mul_pd(pairAt(w, 3), size), kMaxTexel);
        const __m128i uv1 = px::fixedPair(_mm_mul_pd(pairAt(w, 18), size), kMaxTexel);
        const std::int64_t tlx = _mm_cvtsi128_si32(xy0);
        const std::int64_t tly = _mm_cvtsi128_si32(_mm_shuffle_epi32(xy0, 0x55));
        const std::int64_t brx = _mm_cvtsi128_si32(xy1);
        const std::int64_t bry = _mm_cvtsi128_si32(_mm_shuffle_epi32(xy1, 0x55));
        const std::int64_t tlu = _mm_cvtsi128_si32(uv0);
        const std::int64_t tlv = _mm_cvtsi128_si32(_mm_shuffle_epi32(uv0, 0x55));
        const std::int64_t bru = _mm_cvtsi128_si32(uv1);
        const std::int64_t brv = _mm_cvtsi128_si32(_mm_shuffle_epi32(uv1, 0x55));
        // The sprite table's steps (rasterizer_sprite.cpp): a quad that
        // covers no pixel is done; one not read texel for texel from inside
        // the texture is not the run's.
        if (brx == tlx || bry == tly) {
            ++counters_.fastQuads;
            continue;
        }
        const std::int64_t x0 = std::max<std::int64_t>(clip.left, (std::min(tlx, brx) + 255) >> 8);
        const std::int64_t x1 = std::min<std::int64_t>(clip.right, (std::max(tlx, brx) + 255) >> 8);
        const std::int64_t y0 = std::max<std::int64_t>(clip.top, (std::min(tly, bry) + 255) >> 8);
        const std::int64_t y1 =
            std::min<std::int64_t>(clip.bottom, (std::max(tly, bry) + 255) >> 8);
        if (x0 >= x1 || y0 >= y1) {
            ++counters_.fastQuads;
            continue;
        }
        if (bru - tlu != brx - tlx || brv - tlv != bry - tly) break;
        const std::int64_t qx = tlu + x0 * 256 - tlx;
        const std::int64_t qy = tlv + y0 * 256 - tly;
        if (linear && (((qx - 128) | (qy - 128)) & 255) != 0) break;
        const std::int64_t tx = qx >> 8;
        const std::int64_t ty = qy >> 8;
        if (tx < 0 || ty < 0 || tx + (x1 - x0) > tex.width() || ty + (y1 - y0) > tex.height()) {
            break;
        }
        ++counters_.fastQuads;
        ++counters_.spriteRows[0];
        blits_.push_back({target.row(static_cast<int>(y0)) + x0, tex.row(static_cast<int>(ty)) + tx,
                          static_cast<std::uint32_t>(x1 - x0),
                          static_cast<std::uint32_t>(y1 - y0)});
    }
    return k;
}

}  // namespace qel

#endif
