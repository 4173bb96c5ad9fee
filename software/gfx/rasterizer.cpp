// The rasterizer's entry points, and how a call of drawTriangles finds its
// paths. Facts are settled once (path_table.h) for the call, for each quad
// and for each triangle, and each level's table is tried in order; the
// general path takes whatever no row takes. With QEL_GFX_NO_FAST_PATHS=1 no
// row of any table is tried: every quad is two triangles of the general path.
//
// The call's table (spriteRunPath), tried while quads keep being taken:
//
//   facts                                            row
//   source-over, not onto its own texture,           sprite runs, 512-bit:
//     512-bit vectors                                  white sprites read
//                                                      texel for texel from
//                                                      inside the texture
//                                                      recognised, snapped
//                                                      and placed a quad at a
//                                                      time in vectors,
//                                                      queued as blits
//                                                      (rasterizer_sprite_
//                                                      avx512.cpp)
//   source-over, not onto its own texture,           sprite runs, 256-bit
//     256-bit vectors                                  (rasterizer_sprite_
//                                                      avx2.cpp)
//   source-over, not onto its own texture            sprite runs, 128-bit
//                                                      (rasterizer_sprite_
//                                                      sse2.cpp)
//   anything else                                    quads one at a time
//
// A quad one at a time (drawQuad): a sprite (the renderer's six vertices
// lined up with both axes, one colour), recognised from its numbers as
// given or else as snapped, takes the sprite table of rasterizer_sprite.cpp
// (queued blit, blended rectangle, row copy, direct rows, scaled rows,
// column tables); any other quad is two triangles.
//
// A triangle takes the span table of rasterizer_triangle.cpp (bilinear
// straight onto the row, bilinear spans, point spans), else the general
// path, pixel by pixel.
//
// Queued blits are drawn, in order, before anything else is drawn.
#include "software/gfx/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "software/gfx/blend_rows.h"
#include "software/gfx/fixed_pair.h"
#include "software/gfx/pixel_ops.h"
#include "software/gfx/sampling.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qel {

namespace {

constexpr double kMaxPixel = Rasterizer::kMaxPixel;
constexpr double kMaxTexel = Rasterizer::kMaxTexel;
// Line segments are cut to this square: a line is walked pixel by pixel.
constexpr double kMaxLinePixel = 1 << 15;

// Rounds half up to 1/256. Hand-made floor: this runs for every vertex.
std::int64_t toFixed(double v, double limit) {
    if (v != v) v = 0.0;  // NaN
    v = std::min(std::max(v, -limit), limit);
    const double t = v * 256.0 + 0.5;
    const auto i = static_cast<std::int64_t>(t);
    return i - (static_cast<double>(i) > t ? 1 : 0);
}

bool sameVertex(const Vertex& a, const Vertex& b) {
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.color == b.color;
}

// Starts fetching the rows of surface s between the points (xa, ya) and
// (xb, yb), both ends of each, kept within [left, right] x [top, bottom].
// Only an address is made of these: any number, NaN included, lands
// inside.
template <bool Write>
void prefetchBox(const Surface& s, float xa, float ya, float xb, float yb, const Rect& inside) {
    auto clamp = [](float v, int lo, int hi) {
        const float f = v + 0.5f;
        if (!(f >= static_cast<float>(lo))) return lo;
        if (!(f <= static_cast<float>(hi))) return hi;
        return static_cast<int>(f);
    };
    const int ia = clamp(xa, inside.left, inside.right - 1);
    const int ib = clamp(xb, inside.left, inside.right - 1);
    const int ja = clamp(ya, inside.top, inside.bottom - 1);
    const int jb = clamp(yb, inside.top, inside.bottom - 1);
    const int x0 = std::min(ia, ib);
    const int x1 = std::max(ia, ib);
    const int y0 = std::min(ja, jb);
    const int y1 = std::max(ja, jb);
    for (int y = y0; y <= std::min(y1, y0 + 32); ++y) {
        const std::uint32_t* row = s.row(y);
        __builtin_prefetch(row + x0, Write ? 1 : 0);
        __builtin_prefetch(row + x1, Write ? 1 : 0);
    }
}

// Starts fetching the destination and texture rows a quad will touch
// (roughly: the bounding boxes of its first and fourth corners), so that
// drawing one sprite overlaps with fetching the next.
void prefetchSprite(const Surface& target, const Rect& clip, const Surface& tex, const Vertex* q) {
    prefetchBox<true>(target, q[0].x, q[0].y, q[3].x, q[3].y, clip);
    const float tw = static_cast<float>(tex.width());
    const float th = static_cast<float>(tex.height());
    prefetchBox<false>(tex, q[0].u * tw, q[0].v * th, q[3].u * tw, q[3].v * th, tex.bounds());
}

// A quad in the sprite renderer's order (top-left, top-right, bottom-left,
// bottom-right, bottom-left, top-right) lined up with both axes, of one
// colour. Equal numbers snap to equal fixed-point values, so such a quad is
// one the snapped test would also take; one that only snaps lined up is
// found by that test.
bool spriteRect(const Vertex* v) {
    const Vertex& tl = v[0];
    const Vertex& tr = v[1];
    const Vertex& bl = v[2];
    const Vertex& br = v[3];
    return sameVertex(v[4], bl) && sameVertex(v[5], tr) && tl.y == tr.y && bl.y == br.y &&
           tl.x == bl.x && tr.x == br.x && tl.v == tr.v && bl.v == br.v && tl.u == bl.u &&
           tr.u == br.u && tl.color == tr.color && tl.color == bl.color && tl.color == br.color;
}

// Cuts the segment to the square -limit..limit on both axes (Liang-Barsky);
// false when nothing of it is inside.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double limit) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + limit, limit - x0, y0 + limit, limit - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) return false;
    const double sx = x0;
    const double sy = y0;
    if (t1 < 1.0) {
        x1 = sx + t1 * dx;
        y1 = sy + t1 * dy;
    }
    if (t0 > 0.0) {
        x0 = sx + t0 * dx;
        y0 = sy + t0 * dy;
    }
    return true;
}

// Sprites queued as blits and blended a run at a time: source-over onto a
// surface other than the texture.
bool queuedBlits(const PathFacts& f) {
    return f.blend == BlendMode::Alpha && !f.ownTexture;
}

bool fastPathsWanted() {
    const char* off = std::getenv("QEL_GFX_NO_FAST_PATHS");
    return off == nullptr || off[0] == '\0' || std::strcmp(off, "0") == 0;
}

[[gnu::always_inline]] inline bool snapVertexPairs(const Vertex& in, int textureWidth,
                                                   int textureHeight, FixedVertex& out) {
#if defined(__SSE2__)
    if (!std::isfinite(in.x) || !std::isfinite(in.y)) return false;
    // toFixed's steps, two numbers at a time.
    const __m128i xy = px::fixedPair(_mm_set_pd(in.y, in.x), kMaxPixel);
    const __m128i uv = px::fixedPair(
        _mm_mul_pd(_mm_set_pd(in.v, in.u), _mm_set_pd(textureHeight, textureWidth)), kMaxTexel);
    out.x = _mm_cvtsi128_si32(xy);
    out.y = _mm_cvtsi128_si32(_mm_shuffle_epi32(xy, 0x55));
    out.u = _mm_cvtsi128_si32(uv);
    out.v = _mm_cvtsi128_si32(_mm_shuffle_epi32(uv, 0x55));
    out.color = in.color;
    return true;
#else
    return Rasterizer::snap(in, textureWidth, textureHeight, out);
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same steps with all four numbers in one vector, floored by the
// instruction made for it (no fused multiply-add: AVX only).
__attribute__((target("avx"), always_inline)) inline bool snapVertexAvx(const Vertex& in,
                                                                        int textureWidth,
                                                                        int textureHeight,
                                                                        FixedVertex& out) {
    if (!std::isfinite(in.x) || !std::isfinite(in.y)) return false;
    __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(_mm_setr_ps(in.x, in.y, in.u, in.v)),
                              _mm256_setr_pd(1.0, 1.0, textureWidth, textureHeight));
    v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));  // NaN counts as 0
    const __m256d limit = _mm256_setr_pd(kMaxPixel, kMaxPixel, kMaxTexel, kMaxTexel);
    v = _mm256_min_pd(_mm256_max_pd(v, _mm256_sub_pd(_mm256_setzero_pd(), limit)), limit);
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(256.0)), _mm256_set1_pd(0.5));
    const __m128i i = _mm256_cvttpd_epi32(_mm256_floor_pd(t));
    out.x = _mm_cvtsi128_si32(i);
    out.y = _mm_extract_epi32(i, 1);
    out.u = _mm_extract_epi32(i, 2);
    out.v = _mm_extract_epi32(i, 3);
    out.color = in.color;
    return true;
}

__attribute__((target("avx"))) bool snapOneAvx(const Vertex& in, int textureWidth,
                                               int textureHeight, FixedVertex& out) {
    return snapVertexAvx(in, textureWidth, textureHeight, out);
}

// A sprite's two corners, their work interleaved.
__attribute__((target("avx"))) bool snapCornersAvx(const Vertex& a, const Vertex& b,
                                                   int textureWidth, int textureHeight,
                                                   FixedVertex& fa, FixedVertex& fb) {
    const bool okA = snapVertexAvx(a, textureWidth, textureHeight, fa);
    const bool okB = snapVertexAvx(b, textureWidth, textureHeight, fb);
    return okA && okB;
}
#endif

// A sprite's top-left and bottom-right corners; false when either position
// is not a finite number.
inline bool snapCorners(const Vertex& a, const Vertex& b, int textureWidth, int textureHeight,
                        FixedVertex& fa, FixedVertex& fb, bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) return snapCornersAvx(a, b, textureWidth, textureHeight, fa, fb);
#else
    (void)wide;
#endif
    return snapVertexPairs(a, textureWidth, textureHeight, fa) &&
           snapVertexPairs(b, textureWidth, textureHeight, fb);
}

}  // namespace

void Rasterizer::flushBlits(Surface& target, const Surface& tex) {
    if (blits_.empty()) return;
    px::blendAlphaBlits(blits_.data(), blits_.size(), static_cast<std::size_t>(target.width()),
                        static_cast<std::size_t>(tex.width()), tex.forcedAlpha(),
                        target.forcedAlpha());
    blits_.clear();
}

Rasterizer::Rasterizer() : fastPaths_(fastPathsWanted()), white_(1, 1, PixelFormat::A8R8G8B8) {
    white_.fill(0xFFFFFFFFu);
}

bool Rasterizer::snap(const Vertex& in, int textureWidth, int textureHeight, FixedVertex& out) {
    if (!std::isfinite(in.x) || !std::isfinite(in.y)) return false;
    out.x = toFixed(in.x, kMaxPixel);
    out.y = toFixed(in.y, kMaxPixel);
    out.u = toFixed(static_cast<double>(in.u) * textureWidth, kMaxTexel);
    out.v = toFixed(static_cast<double>(in.v) * textureHeight, kMaxTexel);
    out.color = in.color;
    return true;
}

bool Rasterizer::snapPairs(const Vertex& in, int textureWidth, int textureHeight,
                           FixedVertex& out) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (px::vectorBits() >= 256) return snapOneAvx(in, textureWidth, textureHeight, out);
#endif
    return snapVertexPairs(in, textureWidth, textureHeight, out);
}

void Rasterizer::fill(Surface& target, const Rect& rect, std::uint32_t argb) {
    const Rect r = intersect(rect, target.bounds());
    if (r.empty()) return;
    ++counters_.fastFills;
    const std::uint32_t word = argb | target.forcedAlpha();
    const auto width = static_cast<std::size_t>(r.right - r.left);
    // Whole rows lie one after another: one fill for all of them.
    if (width == static_cast<std::size_t>(target.width())) {
        px::fillWords(target.row(r.top), width * static_cast<std::size_t>(r.bottom - r.top), word);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) px::fillWords(target.row(y) + r.left, width, word);
}

PathFacts Rasterizer::callFacts(const Surface& target, const Surface& tex,
                                const DrawState& state) const {
    PathFacts facts;
    facts.fast = fastPaths_;
    facts.blend = state.blend;
    facts.filter = state.filter;
    facts.address = state.address;
    facts.ownTexture = &tex == &target;
    facts.vectorBits = px::vectorBits();
    return facts;
}

Rasterizer::SpriteRun Rasterizer::spriteRunPath(const PathFacts& facts) {
#if defined(__x86_64__) && defined(__GNUC__)
    static constexpr PathRow<SpriteRun> kRunPaths[] = {
        {[](const PathFacts& f) { return queuedBlits(f) && f.vectorBits >= 512; },
         &Rasterizer::queueSpriteRun512},
        {[](const PathFacts& f) { return queuedBlits(f) && f.vectorBits >= 256; },
         &Rasterizer::queueSpriteRun256},
        {queuedBlits, &Rasterizer::queueSpriteRun128},
    };
    const PathRow<SpriteRun>* row = firstPath<kRunPaths>(facts);
    return row != nullptr ? row->draw : nullptr;
#else
    (void)facts;
    return nullptr;
#endif
}

void Rasterizer::snapRange(const Surface& tex, std::span<const Vertex> vertices, std::size_t begin,
                           std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (valid_[i] != kUnsnapped) continue;
        // A sprite's fifth and sixth vertices repeat its third and second.
        const std::size_t same = i % 6 == 4 ? i - 2 : (i % 6 == 5 ? i - 4 : i);
        if (same != i && valid_[same] != kUnsnapped && sameVertex(vertices[i], vertices[same])) {
            snapped_[i] = snapped_[same];
            valid_[i] = valid_[same];
        } else {
            const bool ok = fastPaths_
                                ? snapPairs(vertices[i], tex.width(), tex.height(), snapped_[i])
                                : snap(vertices[i], tex.width(), tex.height(), snapped_[i]);
            valid_[i] = ok ? kValid : kInvalid;
        }
    }
}

bool Rasterizer::drawQuad(Surface& target, const Rect& clip, const Surface& tex,
                          const DrawState& state, const PathFacts& facts,
                          std::span<const Vertex> vertices, std::size_t i, bool& queued) {
    // Where no blits are queued, the next quad's rows are fetched while
    // this one is drawn.
    if (!queuedBlits(facts) && i + 12 <= vertices.size()) {
        prefetchSprite(target, clip, tex, &vertices[i + 6]);
    }
    FixedVertex tl;
    FixedVertex br;
    if (spriteRect(&vertices[i]) && snapCorners(vertices[i], vertices[i + 3], tex.width(),
                                                tex.height(), tl, br, facts.vectorBits >= 256)) {
        queued = drawSpriteRect(target, clip, tex, state, tl, br);
        return true;
    }
    flushBlits(target, tex);
    snapRange(tex, vertices, i, i + 6);
    const auto at = valid_.begin() + static_cast<std::ptrdiff_t>(i);
    return std::all_of(at, at + 6, [](std::uint8_t b) { return b == kValid; }) &&
           drawFastQuad(target, clip, tex, state, &snapped_[i]);
}

void Rasterizer::drawTriangles(Surface& target, const Rect& clip, const Surface* texture,
                               const DrawState& state, std::span<const Vertex> vertices) {
    const Rect c = intersect(clip, target.bounds());
    if (c.empty()) return;
    const Surface& tex = texture != nullptr ? *texture : white_;
    const std::size_t n = vertices.size() / 3 * 3;
    // Vertices are snapped when a path first needs them: most quads are
    // sprites, recognised from their corners as given and drawn from two.
    snapped_.resize(n);
    valid_.assign(n, kUnsnapped);
    const PathFacts facts = callFacts(target, tex, state);
    const SpriteRun run = spriteRunPath(facts);
    // Off after a quad the run did not take, until a sprite is queued again.
    bool tryRun = run != nullptr;
    for (std::size_t i = 0; i < n;) {
        if (tryRun && i + 6 <= n) {
            const std::size_t taken =
                (this->*run)(target, c, tex, state, &vertices[i], (n - i) / 6);
            i += 6 * taken;
            tryRun = taken > 0;
            if (i >= n) break;
        }
        bool queued = false;
        if (facts.fast && i + 6 <= n &&
            drawQuad(target, c, tex, state, facts, vertices, i, queued)) {
            if (queued) tryRun = run != nullptr;
            i += 6;
            continue;
        }
        flushBlits(target, tex);
        snapRange(tex, vertices, i, i + 3);
        if (valid_[i] == kValid && valid_[i + 1] == kValid && valid_[i + 2] == kValid) {
            drawTriangle(target, c, tex, state, snapped_[i], snapped_[i + 1], snapped_[i + 2]);
        }
        i += 3;
    }
    flushBlits(target, tex);
}

void Rasterizer::drawLine(Surface& target, const Rect& clip, std::span<const LinePoint> points,
                          std::uint32_t argb) {
    if (points.size() < 2 || points.size() > 5) return;
    const Rect c = intersect(clip, target.bounds());
    if (c.empty()) return;
    // Gather every pixel first so that joints and crossings blend once.
    linePixels_.clear();
    auto coordinate = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    auto toPixel = [](double v) {
        return static_cast<int>(std::floor(std::clamp(v, -kMaxLinePixel, kMaxLinePixel) + 0.5));
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        double fx = coordinate(points[i].x);
        double fy = coordinate(points[i].y);
        double tx = coordinate(points[i + 1].x);
        double ty = coordinate(points[i + 1].y);
        // A far end point is moved along its segment, not coordinate by
        // coordinate, so the part on screen keeps its direction.
        if (!clipSegment(fx, fy, tx, ty, kMaxLinePixel)) continue;
        int x = toPixel(fx);
        int y = toPixel(fy);
        const int xe = toPixel(tx);
        const int ye = toPixel(ty);
        const int dx = std::abs(xe - x);
        const int dy = -std::abs(ye - y);
        const int sx = x < xe ? 1 : -1;
        const int sy = y < ye ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
                linePixels_.push_back(static_cast<std::uint64_t>(y) << 32 |
                                      static_cast<std::uint32_t>(x));
            }
            if (x == xe && y == ye) break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    std::sort(linePixels_.begin(), linePixels_.end());
    linePixels_.erase(std::unique(linePixels_.begin(), linePixels_.end()), linePixels_.end());
    const std::uint32_t dalpha = target.forcedAlpha();
    for (const std::uint64_t p : linePixels_) {
        const int x = static_cast<int>(static_cast<std::uint32_t>(p));
        const int y = static_cast<int>(p >> 32);
        px::put<BlendMode::Alpha>(target.row(y)[x], argb, dalpha);
    }
}

}  // namespace qel
