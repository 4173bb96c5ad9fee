// Axis-aligned quads of one colour (sprites): the pixels they cover and
// the facts that choose their row are found once per quad, then the first
// row of kSpritePaths whose facts hold draws it:
//
//   facts                                            row
//   source-over, white, not onto its own texture,    queued blit: blended
//     texel for texel, inside                          with the run's others
//                                                      (blend_rows.h)
//   source-over, not onto its own texture,           blended rectangle,
//     texel for texel, inside                          tinted as it blends
//   blending off or ONE/ZERO, white, not onto its    row copy (copy forcing
//     own texture, texel for texel, inside             alpha)
//   texel for texel, inside                          direct rows: pointer
//                                                      walk, blend per pixel
//   bilinear, not onto its own texture               scaled rows: each
//                                                      source row weighed
//                                                      along once, then rows
//                                                      weighed against each
//                                                      other, a span at a time
//   point, wrapped                                   column table, the
//                                                      wrapped texel followed
//                                                      from column to column;
//                                                      rows gathered
//   point                                            column table; rows
//                                                      gathered
//   anything else                                    column table of texel,
//                                                      next texel and weight
//
// "Texel for texel" is one texel per pixel on both axes, "inside" every
// sample a whole texel inside the texture: bilinear sampling with a zero
// fraction on both axes is point sampling and takes the same rows. Sample
// positions are the exact values the general path computes, stepped with
// quotient and remainder. The rows run at the vector width the row
// functions of blend_rows.h, scaled_rows.h choose; runs of queued blits
// are also recognised a run at a time in 512-bit, 256-bit and 128-bit
// vectors (rasterizer_sprite_avx512.cpp, rasterizer_sprite_avx2.cpp,
// rasterizer_sprite_sse2.cpp), by the call's table in rasterizer.cpp.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "software/gfx/blend_rows.h"
#include "software/gfx/path_table.h"
#include "software/gfx/pixel_ops.h"
#include "software/gfx/rasterizer.h"
#include "software/gfx/sampling.h"
#include "software/gfx/scaled_rows.h"

namespace qel {

namespace {

// The sample positions q(p) = floor((a0 * d + (p * 256 - x0) * da) / d) for
// pixels p = first, first + 1, ... where the texture coordinate goes from
// a0 at x0 to a0 + da at x0 + d. The snapping limits keep every product
// below 2^61 (|a0| <= 2^30, |d| <= 2^29, |da| <= 2^31 and
// |p * 256 - x0| <= 2^29 for p in the clip), so 64 bits hold them.
px::ExactStep axisWalk(std::int64_t a0, std::int64_t da, std::int64_t x0, std::int64_t d,
                       int first) {
    if (d < 0) {
        d = -d;
        da = -da;
    }
    const std::int64_t offset = static_cast<std::int64_t>(first) * 256 - x0;
    px::ExactStep walk;
    if (da == d) {
        // One texel per pixel, the common sprite: no division needed.
        walk.d = d;
        walk.q = a0 + offset;
        walk.qs = 256;
        return walk;
    }
    walk.setStep(da * 256, d);
    walk.start(a0 * d + offset * da);
    return walk;
}

}  // namespace

// The rows, friends of the rasterizer for its scratch and its queue.
struct SpriteRows {
    // A sprite's covered pixels [x0, x1) x [y0, y1) and the sample position
    // of the first column and row (1/256 texel), whose texel is the first
    // pixel's where the sprite is read texel for texel.
    struct Job {
        Rasterizer& r;
        Surface& target;
        const Surface& tex;
        const DrawState& state;
        const FixedVertex& tl;
        const FixedVertex& br;
        int x0, x1, y0, y1;
        std::int64_t qx, qy;

        std::int64_t tx() const { return qx >> 8; }
        std::int64_t ty() const { return qy >> 8; }

        std::size_t width() const { return static_cast<std::size_t>(x1 - x0); }
        std::size_t rows() const { return static_cast<std::size_t>(y1 - y0); }
        std::uint32_t color() const { return tl.color; }
        std::uint32_t* dst() const { return target.row(y0) + x0; }
        const std::uint32_t* src() const { return tex.row(static_cast<int>(ty())) + tx(); }
        px::ExactStep uWalk() const { return axisWalk(tl.u, br.u - tl.u, tl.x, br.x - tl.x, x0); }
        px::ExactStep vWalk() const { return axisWalk(tl.v, br.v - tl.v, tl.y, br.y - tl.y, y0); }
    };
    using Draw = void (*)(const Job&);

    static bool draw(Rasterizer& r, Surface& target, const Rect& clip, const Surface& tex,
                     const DrawState& state, const FixedVertex& tl, const FixedVertex& br);
    // Inlined into draw: each sprite of a frame asks for them.
    [[gnu::always_inline]] static PathFacts facts(const Job& job);
    [[gnu::always_inline]] static void queueBlit(const Job& job);
    static void blendRect(const Job& job);
    static void copyRows(const Job& job);
    static void directRows(const Job& job);
    static void scaledRows(const Job& job);
    static void wrappedPointColumns(const Job& job);
    static void pointColumns(const Job& job);
    static void linearColumns(const Job& job);

private:
    template <BlendMode Mode>
    static void directRow(const Job& job, std::uint32_t* dst, const std::uint32_t* src);
    static void weighColumns(const Job& job, px::ExactStep uw);
    static void pointRows(const Job& job);
    static void linearRows(const Job& job);
};

namespace {

bool texelForTexelInside(const PathFacts& f) {
    return f.texelForTexel && f.inside;
}

// Tried in order; the last takes any sprite.
constexpr PathRow<SpriteRows::Draw> kSpritePaths[] = {
    {[](const PathFacts& f) {
         return texelForTexelInside(f) && f.blend == BlendMode::Alpha && f.white && !f.ownTexture;
     },
     SpriteRows::queueBlit},
    {[](const PathFacts& f) {
         return texelForTexelInside(f) && f.blend == BlendMode::Alpha && !f.ownTexture;
     },
     SpriteRows::blendRect},
    {[](const PathFacts& f) {
         return texelForTexelInside(f) &&
                (f.blend == BlendMode::Off || f.blend == BlendMode::Copy) && f.white &&
                !f.ownTexture;
     },
     SpriteRows::copyRows},
    {texelForTexelInside, SpriteRows::directRows},
    // Drawing onto its own texture must read each texel when the general
    // path would: after the pixels before it are written.
    {[](const PathFacts& f) { return f.filter == TextureFilter::Linear && !f.ownTexture; },
     SpriteRows::scaledRows},
    {[](const PathFacts& f) {
         return f.filter == TextureFilter::Point && f.address == TextureAddress::Wrap;
     },
     SpriteRows::wrappedPointColumns},
    {[](const PathFacts& f) { return f.filter == TextureFilter::Point; }, SpriteRows::pointColumns},
    {[](const PathFacts&) { return true; }, SpriteRows::linearColumns},
};

static_assert(std::size(kSpritePaths) == Rasterizer::kSpriteRows);

}  // namespace

bool Rasterizer::drawFastQuad(Surface& target, const Rect& clip, const Surface& tex,
                              const DrawState& state, const FixedVertex* q) {
    const FixedVertex& tl = q[0];
    const FixedVertex& tr = q[1];
    const FixedVertex& bl = q[2];
    const FixedVertex& br = q[3];
    if (!(q[4] == bl && q[5] == tr)) return false;
    if (tl.y != tr.y || bl.y != br.y || tl.x != bl.x || tr.x != br.x) return false;
    if (tl.v != tr.v || bl.v != br.v || tl.u != bl.u || tr.u != br.u) return false;
    if (tl.color != tr.color || tl.color != bl.color || tl.color != br.color) return false;
    drawSpriteRect(target, clip, tex, state, tl, br);
    return true;
}

bool Rasterizer::drawSpriteRect(Surface& target, const Rect& clip, const Surface& tex,
                                const DrawState& state, const FixedVertex& tl,
                                const FixedVertex& br) {
    return SpriteRows::draw(*this, target, clip, tex, state, tl, br);
}

inline PathFacts SpriteRows::facts(const Job& job) {
    const FixedVertex& tl = job.tl;
    const FixedVertex& br = job.br;
    PathFacts facts;
    facts.blend = job.state.blend;
    facts.filter = job.state.filter;
    facts.address = job.state.address;
    facts.ownTexture = &job.tex == &job.target;
    facts.white = tl.color == 0xFFFFFFFFu;
    facts.texelForTexel = br.u - tl.u == br.x - tl.x && br.v - tl.v == br.y - tl.y;
    // Texel for texel, the sample positions are then whole texels (or,
    // bilinear, texel centres) all the way.
    const bool centred =
        job.state.filter != TextureFilter::Linear || (((job.qx - 128) | (job.qy - 128)) & 255) == 0;
    const std::int64_t tx = job.tx();
    const std::int64_t ty = job.ty();
    facts.inside = facts.texelForTexel && centred && tx >= 0 && ty >= 0 &&
                   tx + (job.x1 - job.x0) <= job.tex.width() &&
                   ty + (job.y1 - job.y0) <= job.tex.height();
    return facts;
}

inline void SpriteRows::queueBlit(const Job& job) {
    job.r.blits_.push_back({job.dst(), job.src(), static_cast<std::uint32_t>(job.width()),
                            static_cast<std::uint32_t>(job.rows())});
}

bool SpriteRows::draw(Rasterizer& r, Surface& target, const Rect& clip, const Surface& tex,
                      const DrawState& state, const FixedVertex& tl, const FixedVertex& br) {
    ++r.counters_.fastQuads;
    if (br.x == tl.x || br.y == tl.y) return true;
    // Centres in [left, right) x [top, bottom): the two triangles' top-left
    // rule admits the left and top sides and not the others, whichever way
    // round the quad is mirrored. ceil(a / 256) is (a + 255) >> 8.
    const std::int64_t x0 = std::max<std::int64_t>(clip.left, (std::min(tl.x, br.x) + 255) >> 8);
    const std::int64_t x1 = std::min<std::int64_t>(clip.right, (std::max(tl.x, br.x) + 255) >> 8);
    const std::int64_t y0 = std::max<std::int64_t>(clip.top, (std::min(tl.y, br.y) + 255) >> 8);
    const std::int64_t y1 = std::min<std::int64_t>(clip.bottom, (std::max(tl.y, br.y) + 255) >> 8);
    if (x0 >= x1 || y0 >= y1) return true;
    const Job job{r,
                  target,
                  tex,
                  state,
                  tl,
                  br,
                  static_cast<int>(x0),
                  static_cast<int>(x1),
                  static_cast<int>(y0),
                  static_cast<int>(y1),
                  tl.u + x0 * 256 - tl.x,
                  tl.v + y0 * 256 - tl.y};
    const PathRow<Draw>* row = firstPath<kSpritePaths>(facts(job));
    ++r.counters_.spriteRows[static_cast<std::size_t>(row - kSpritePaths)];
    if (row->draw == queueBlit) {
        queueBlit(job);
        return true;
    }
    r.flushBlits(target, tex);
    row->draw(job);
    return false;
}

void SpriteRows::blendRect(const Job& job) {
    px::blendAlphaRect(job.dst(), static_cast<std::size_t>(job.target.width()), job.src(),
                       static_cast<std::size_t>(job.tex.width()), job.width(), job.rows(),
                       job.tex.forcedAlpha(), job.target.forcedAlpha(), job.color());
}

void SpriteRows::copyRows(const Job& job) {
    px::copyRowsForced(job.dst(), static_cast<std::size_t>(job.target.width()), job.src(),
                       static_cast<std::size_t>(job.tex.width()), job.width(), job.rows(),
                       job.tex.forcedAlpha() | job.target.forcedAlpha());
}

// The rows the rows above leave: a surface drawn onto itself (read pixel by
// pixel, as the rows read pieces ahead of what they write), and blend modes
// other than source-over and copies.
void SpriteRows::directRows(const Job& job) {
    // Sprites land anywhere on a frame bigger than the nearest cache: ask
    // for the destination rows ahead so that their fetches overlap.
    constexpr int kAhead = 8;
    auto prefetchRow = [&](int y) {
        const std::uint32_t* row = job.target.row(y);
        __builtin_prefetch(row + job.x0, 1);
        __builtin_prefetch(row + job.x1 - 1, 1);
    };
    for (int y = job.y0; y < std::min(job.y1, job.y0 + kAhead); ++y) prefetchRow(y);
    px::withBlendMode(job.state.blend, [&]<BlendMode Mode>() {
        for (int y = job.y0; y < job.y1; ++y) {
            if (y + kAhead < job.y1) prefetchRow(y + kAhead);
            directRow<Mode>(job, job.target.row(y) + job.x0,
                            job.tex.row(static_cast<int>(job.ty() + (y - job.y0))) + job.tx());
        }
    });
}

template <BlendMode Mode>
void SpriteRows::directRow(const Job& job, std::uint32_t* dst, const std::uint32_t* src) {
    const std::uint32_t salpha = job.tex.forcedAlpha();
    const std::uint32_t dalpha = job.target.forcedAlpha();
    const std::uint32_t color = job.color();
    const std::size_t width = job.width();
    const bool copy = (Mode == BlendMode::Off || Mode == BlendMode::Copy) && color == 0xFFFFFFFFu;
    if (copy) {
        const std::uint32_t force = salpha | dalpha;
        if (force == 0) {
            // memmove: a surface may be drawn onto itself.
            std::memmove(dst, src, width * sizeof(std::uint32_t));
        } else {
            for (std::size_t i = 0; i < width; ++i) dst[i] = src[i] | force;
        }
    } else if (color == 0xFFFFFFFFu) {
        for (std::size_t i = 0; i < width; ++i) px::put<Mode>(dst[i], src[i] | salpha, dalpha);
    } else if (&job.tex != &job.target) {
        // A modulated row blends as a span (the source's forced alpha put in
        // first).
        const std::uint32_t* row = src;
        if (salpha != 0) {
            thread_local PixelWords forced;
            forced.resize(width);
            for (std::size_t i = 0; i < width; ++i) forced[i] = src[i] | salpha;
            row = forced.data();
        }
        px::putRow<Mode>(dst, row, width, color, dalpha);
    } else {
        for (std::size_t i = 0; i < width; ++i) {
            px::put<Mode>(dst[i], px::modulate(src[i] | salpha, color), dalpha);
        }
    }
}

// Each column's two texels and weight, for every row.
void SpriteRows::weighColumns(const Job& job, px::ExactStep uw) {
    px::ScaledColumns& columns = job.r.scaledColumns_;
    columns.clear();
    for (std::size_t i = 0; i < job.width(); ++i, uw.next()) {
        const px::AxisSample s = px::axisLinear(uw.q, job.tex.width(), job.state.address);
        columns.add(s.i0, s.i1, s.f);
    }
}

namespace {

// Two source rows weighed along, kept while the next destination rows
// still use them: a row serves about as many destination rows as the
// picture is magnified.
class WeighedRows {
public:
    WeighedRows(const px::ScaledColumns& columns, const Surface& tex, std::uint32_t* first,
                std::uint32_t* second)
        : columns_(columns), tex_(tex), weighed_{first, second} {}

    // Source row row weighed along, not evicting row keep.
    const std::uint32_t* row(int row, int keep) {
        for (int k = 0; k < 2; ++k) {
            if (source_[k] == row) return weighed_[k];
        }
        const int slot = source_[0] == keep ? 1 : 0;
        columns_.weigh(weighed_[slot], tex_.row(row), tex_.forcedAlpha());
        source_[slot] = row;
        return weighed_[slot];
    }

private:
    const px::ScaledColumns& columns_;
    const Surface& tex_;
    std::uint32_t* weighed_[2];
    int source_[2] = {-1, -1};
};

}  // namespace

void SpriteRows::scaledRows(const Job& job) {
    weighColumns(job, job.uWalk());
    px::ExactStep vw = job.vWalk();
    const std::size_t width = job.width();
    // The two weighed rows and the destination span.
    PixelWords& scratch = job.r.scaledRows_;
    scratch.resize(width * 3);
    WeighedRows weighed(job.r.scaledColumns_, job.tex, scratch.data(), scratch.data() + width);
    std::uint32_t* span = scratch.data() + 2 * width;
    const std::uint32_t dalpha = job.target.forcedAlpha();
    const std::uint32_t color = job.color();
    px::withBlendMode(job.state.blend, [&]<BlendMode Mode>() {
        // Written straight into the destination where nothing else is to be
        // done to the samples.
        const bool direct =
            (Mode == BlendMode::Off || Mode == BlendMode::Copy) && color == 0xFFFFFFFFu;
        for (int y = job.y0; y < job.y1; ++y, vw.next()) {
            const px::AxisSample ys = px::axisLinear(vw.q, job.tex.height(), job.state.address);
            const std::uint32_t* top = weighed.row(ys.i0, ys.i1);
            std::uint32_t* dst = job.target.row(y) + job.x0;
            // A zero weight leaves the top row exactly: (t x 256 + 128) >> 8.
            if (ys.f == 0) {
                px::putRow<Mode>(dst, top, width, color, dalpha);
            } else if (direct) {
                px::lerpRows(dst, top, weighed.row(ys.i1, ys.i0), width, ys.f, dalpha);
            } else {
                px::lerpRows(span, top, weighed.row(ys.i1, ys.i0), width, ys.f, 0);
                px::putRow<Mode>(dst, span, width, color, dalpha);
            }
        }
    });
}

// The wrapped texel followed from column to column: a division per column
// would cost more than the row's pixels (a window's background is one texel
// wrapped across the screen).
void SpriteRows::wrappedPointColumns(const Job& job) {
    PixelWords& columns = job.r.columns_;
    columns.resize(job.width());
    px::ExactStep uw = job.uWalk();
    const int size = job.tex.width();
    std::int64_t texel = uw.q >> 8;
    int wrapped = px::addressWrap(texel, size);
    for (std::uint32_t& column : columns) {
        column = static_cast<std::uint32_t>(wrapped);
        uw.next();
        const std::int64_t step = (uw.q >> 8) - texel;
        texel += step;
        if (step < -size || step > size) {
            wrapped = px::addressWrap(texel, size);
        } else {
            wrapped += static_cast<int>(step);
            if (wrapped >= size) {
                wrapped -= size;
            } else if (wrapped < 0) {
                wrapped += size;
            }
        }
    }
    pointRows(job);
}

void SpriteRows::pointColumns(const Job& job) {
    PixelWords& columns = job.r.columns_;
    columns.resize(job.width());
    px::ExactStep uw = job.uWalk();
    for (std::uint32_t& column : columns) {
        column =
            static_cast<std::uint32_t>(px::axisPoint(uw.q, job.tex.width(), job.state.address));
        uw.next();
    }
    pointRows(job);
}

// Each row gathered through the column table first, so that the row blends
// as one span (a texture drawn onto itself reads each texel before any
// pixel of the row is written, as one row of the general path does only
// when the row is not its own source).
void SpriteRows::pointRows(const Job& job) {
    const Surface& tex = job.tex;
    const bool own = &tex == &job.target;
    const std::size_t width = job.width();
    const std::uint32_t salpha = tex.forcedAlpha();
    const std::uint32_t dalpha = job.target.forcedAlpha();
    const std::uint32_t color = job.color();
    const std::uint32_t* cols = job.r.columns_.data();
    // Scratch of its own, as directRow's forced row: a member grew the
    // rasterizer and cost the device frame's sprite blits five per cent
    // where they alternate with other renderers.
    thread_local px::GatherPlan plan;
    px::planGather(plan, cols, width, static_cast<std::size_t>(tex.width()));
    job.r.gathered_.resize(width);
    std::uint32_t* gathered = job.r.gathered_.data();
    // The source row gathered (and tinted) last: a copy magnified n times
    // puts each one n times. A texture drawn onto itself gathers afresh.
    int gatheredRow = -1;
    px::ExactStep vw = job.vWalk();
    px::withBlendMode(job.state.blend, [&]<BlendMode Mode>() {
        for (int y = job.y0; y < job.y1; ++y, vw.next()) {
            std::uint32_t* dst = job.target.row(y) + job.x0;
            const int sy = px::axisPoint(vw.q, tex.height(), job.state.address);
            const std::uint32_t* src = tex.row(sy);
            if (own && sy == y) {
                for (std::size_t i = 0; i < width; ++i) {
                    px::put<Mode>(dst[i], px::modulate(src[cols[i]] | salpha, color), dalpha);
                }
                continue;
            }
            if (sy != gatheredRow || own) {
                px::gatherRow(gathered, src, cols, width, salpha, plan, color);
                gatheredRow = sy;
            }
            px::putRow<Mode>(dst, gathered, width, 0xFFFFFFFFu, dalpha);
        }
    });
}

// Texel, next texel and weight per column, then each pixel sampled and put
// in turn (the bilinear sprite drawn onto its own texture).
void SpriteRows::linearColumns(const Job& job) {
    PixelWords& columns = job.r.columns_;
    columns.resize(job.width() * 3);
    px::ExactStep uw = job.uWalk();
    for (std::size_t i = 0; i < job.width(); ++i, uw.next()) {
        const px::AxisSample s = px::axisLinear(uw.q, job.tex.width(), job.state.address);
        columns[i * 3] = static_cast<std::uint32_t>(s.i0);
        columns[i * 3 + 1] = static_cast<std::uint32_t>(s.i1);
        columns[i * 3 + 2] = s.f;
    }
    linearRows(job);
}

void SpriteRows::linearRows(const Job& job) {
    const Surface& tex = job.tex;
    const std::uint32_t salpha = tex.forcedAlpha();
    const std::uint32_t dalpha = job.target.forcedAlpha();
    const std::uint32_t color = job.color();
    const std::uint32_t* cols = job.r.columns_.data();
    px::ExactStep vw = job.vWalk();
    px::withBlendMode(job.state.blend, [&]<BlendMode Mode>() {
        for (int y = job.y0; y < job.y1; ++y, vw.next()) {
            std::uint32_t* dst = job.target.row(y) + job.x0;
            const px::AxisSample ys = px::axisLinear(vw.q, tex.height(), job.state.address);
            for (std::size_t i = 0; i < job.width(); ++i) {
                const px::AxisSample xs{static_cast<int>(cols[i * 3]),
                                        static_cast<int>(cols[i * 3 + 1]), cols[i * 3 + 2]};
                px::put<Mode>(dst[i], px::modulate(px::sampleLinear(tex, xs, ys, salpha), color),
                              dalpha);
            }
        }
    });
}

}  // namespace qel
