#include "software/gfx/software_graphics_device.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/gfx/font.h"

namespace qel {

SoftwareGraphicsDevice::Created SoftwareGraphicsDevice::create(int width, int height) {
    Created result;
    if (!Surface::validSize(width, height)) {
        result.error = DeviceError::InvalidCall;
        return result;
    }
    try {
        // Made opaque black in one pass.
        auto back = std::make_shared<Surface>(width, height, PixelFormat::X8R8G8B8, 0xFF000000u);
        result.device.reset(new SoftwareGraphicsDevice(std::move(back)));
    } catch (const std::bad_alloc&) {
        result.device.reset();
        result.error = DeviceError::OutOfVideoMemory;
    }
    return result;
}

SoftwareGraphicsDevice::SoftwareGraphicsDevice(SurfacePtr backBuffer)
    : backBuffer_(std::move(backBuffer)), target_(backBuffer_), viewport_(backBuffer_->bounds()) {}

SurfacePtr SoftwareGraphicsDevice::createSurface(int width, int height, PixelFormat format) {
    if (!Surface::validSize(width, height)) return nullptr;
    try {
        return std::make_shared<Surface>(width, height, format);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SoftwareGraphicsDevice::setRenderTarget(SurfacePtr target) {
    flushPendingClear();
    target_ = target ? std::move(target) : backBuffer_;
    viewport_ = target_->bounds();
}

void SoftwareGraphicsDevice::setViewport(const Rect& rect) {
    viewport_ = intersect(rect, target_->bounds());
}

void SoftwareGraphicsDevice::putBackHandedOver() {
    if (!handedOver_) return;
    const std::span<std::uint32_t> pixels = backBuffer_->pixels();
    std::copy_n(handedOver_, pixels.size(), pixels.data());
    handedOver_ = nullptr;
    // It holds another frame now than the one its storage was known by.
    forgetKnown(backBuffer_.get());
}

namespace {

template <class Sample>
void sampleWords(std::span<const std::uint32_t> words, Sample& sample) {
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = words[(words.size() - 1) * i / (sample.size() - 1)];
}

}  // namespace

Rect SoftwareGraphicsDevice::handOverBackBuffer(PixelWords& buffer) {
    // The storage leaves holding its own frame, its clears written.
    putBackHandedOver();
    if (pending_.target == backBuffer_) flushPendingClear();
    const Surface& back = *backBuffer_;
    if (buffer.size() != back.pixels().size()) buffer.assign(back.pixels().size(), 0);
    HandedFrame outgoing;
    const KnownTarget* entry = known(backBuffer_.get());
    if (entry) {
        outgoing = HandedFrame{back.pixels().data(), entry->argb, entry->drawn, {}};
        sampleWords(back.pixels(), outgoing.sample);
    }
    forgetKnown(backBuffer_.get());
    backBuffer_->exchangePixels(buffer);
    handedOver_ = buffer.data();

    // The storage that came back: a frame this device drew and handed over,
    // if it is one it remembers and still holds what it held.
    const std::span<const std::uint32_t> incoming = back.pixels();
    for (auto it = handedFrames_.begin(); it != handedFrames_.end(); ++it) {
        if (it->storage != incoming.data()) continue;
        HandedFrame came = *it;
        handedFrames_.erase(it);
        decltype(came.sample) now;
        sampleWords(incoming, now);
        if (now == came.sample) remember(backBuffer_, came.argb, came.drawn);
        break;
    }
    if (outgoing.storage) {
        if (handedFrames_.size() >= 4) handedFrames_.erase(handedFrames_.begin());
        handedFrames_.push_back(outgoing);
    }
    return back.bounds();
}

namespace {

// The rasterizer pulls positions into +-2^20 pixels.
constexpr double kFar = 1 << 20;

// Up to four pieces of `a` outside `b`, disjoint, appended to `out`.
int subtract(const Rect& a, const Rect& b, Rect* out) {
    const Rect overlap = intersect(a, b);
    if (overlap.empty()) {
        out[0] = a;
        return 1;
    }
    int n = 0;
    if (a.top < overlap.top) out[n++] = Rect{a.left, a.top, a.right, overlap.top};
    if (overlap.bottom < a.bottom) out[n++] = Rect{a.left, overlap.bottom, a.right, a.bottom};
    if (a.left < overlap.left) out[n++] = Rect{a.left, overlap.top, overlap.left, overlap.bottom};
    if (overlap.right < a.right)
        out[n++] = Rect{overlap.right, overlap.top, a.right, overlap.bottom};
    return n;
}

Rect boundingBox(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Pixels whose centres lie in [lo, hi) on one axis, shrunk by a margin
// wider than the snapping so that every pixel named is certainly covered.
// Positions are pulled into +-2^20 pixels as the rasterizer pulls them.
void certainSpan(float lo, float hi, int& first, int& end) {
    constexpr double kMargin = 1.0 / 64;
    const double a = std::clamp(static_cast<double>(lo), -kFar, kFar);
    const double b = std::clamp(static_cast<double>(hi), -kFar, kFar);
    first = static_cast<int>(std::ceil(a + kMargin));
    end = static_cast<int>(std::ceil(b - kMargin));
}

// Corners on half pixels: the quad covers exactly the pixels between them.
bool exactCover(std::span<const Vertex> vertices) {
    constexpr double kFarCorner = 1 << 20;
    return std::all_of(vertices.begin(), vertices.end(), [](const Vertex& v) {
        const auto half = [](float c) {
            const double d = static_cast<double>(c) + 0.5;
            return std::abs(d) < kFarCorner && d == std::floor(d);
        };
        return half(v.x) && half(v.y);
    });
}

// The least and greatest x and y of the vertices whose x and y are both
// finite, into box (left, top, right, bottom); the first vertex's must be.
// Where SSE2 exists, two vertices side by side in one vector and four in
// flight, so the minima and maxima do not wait on each other vertex by
// vertex: minimum and maximum give the same numbers in any order.
void finiteBounds(std::span<const Vertex> vertices, float box[4]) {
    std::size_t i = 0;
#if defined(__SSE2__)
    static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + sizeof(float));
    const auto xy = [&](std::size_t k) {
        return reinterpret_cast<const __m64*>(&vertices[k].x);  // NOLINT: x, y side by side
    };
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 infinity = _mm_castsi128_ps(_mm_set1_epi32(0x7F800000));
    __m128 first = _mm_loadl_pi(_mm_setzero_ps(), xy(0));
    first = _mm_movelh_ps(first, first);
    __m128 low[2] = {first, first};
    __m128 high[2] = {first, first};
    // Takes the pair p (x, y of one vertex, then of another), leaving out a
    // vertex with a number that is not finite.
    const auto take = [&](__m128 p, int k) {
        const int finite = _mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(p, magnitude), infinity));
        if (finite != 0xF) [[unlikely]] {
            if ((finite & 0x3) != 0x3 && (finite & 0xC) != 0xC) return;
            p = (finite & 0x3) == 0x3 ? _mm_movelh_ps(p, p) : _mm_movehl_ps(p, p);
        }
        low[k] = _mm_min_ps(low[k], p);
        high[k] = _mm_max_ps(high[k], p);
    };
    for (; i + 4 <= vertices.size(); i += 4) {
        take(_mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), xy(i)), xy(i + 1)), 0);
        take(_mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), xy(i + 2)), xy(i + 3)), 1);
    }
    const __m128 lo = _mm_min_ps(low[0], low[1]);
    const __m128 hi = _mm_max_ps(high[0], high[1]);
    alignas(16) float l[4];
    alignas(16) float h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    box[0] = std::min(l[0], l[2]);
    box[1] = std::min(l[1], l[3]);
    box[2] = std::max(h[0], h[2]);
    box[3] = std::max(h[1], h[3]);
#else
    box[0] = box[2] = vertices[0].x;
    box[1] = box[3] = vertices[0].y;
#endif
    for (; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
        box[0] = std::min(box[0], v.x);
        box[1] = std::min(box[1], v.y);
        box[2] = std::max(box[2], v.x);
        box[3] = std::max(box[3], v.y);
    }
}

// Every pixel of the vertices' bounding box, widened by a pixel for
// rounding, within the clip. A non-finite position drops its triangle: it
// bounds nothing drawn; the whole clip when the first vertex has one.
Rect touchedBox(std::span<const Vertex> vertices, const Rect& clip) {
    if (vertices.empty()) return Rect{};
    if (!std::isfinite(vertices[0].x) || !std::isfinite(vertices[0].y)) return clip;
    float box[4];
    finiteBounds(vertices, box);
    const auto lower = [](float x) {
        return static_cast<int>(std::floor(std::clamp(static_cast<double>(x), -kFar, kFar))) - 1;
    };
    const auto upper = [](float x) {
        return static_cast<int>(std::ceil(std::clamp(static_cast<double>(x), -kFar, kFar))) + 2;
    };
    return intersect(Rect{lower(box[0]), lower(box[1]), upper(box[2]), upper(box[3])}, clip);
}

}  // namespace

SoftwareGraphicsDevice::KnownTarget* SoftwareGraphicsDevice::known(const Surface* surface) {
    for (KnownTarget& entry : known_) {
        // A surface freed and another made at its address is a stranger.
        if (entry.address == surface)
            return entry.surface.lock().get() == surface ? &entry : nullptr;
    }
    return nullptr;
}

void SoftwareGraphicsDevice::forgetKnown(const Surface* surface) {
    std::erase_if(known_, [surface](const KnownTarget& entry) {
        return entry.address == surface || entry.surface.expired();
    });
    std::erase_if(copies_, [surface](const HeldCopy& copy) {
        return copy.sourceAddress == surface || copy.targetAddress == surface ||
               copy.source.expired() || copy.target.expired();
    });
}

void SoftwareGraphicsDevice::wrote(const Surface* surface, const Rect& rect) {
    if (copies_.empty()) return;
    std::erase_if(copies_, [surface, &rect](const HeldCopy& copy) {
        return copy.sourceAddress == surface ||
               (copy.targetAddress == surface && !intersect(copy.cover, rect).empty());
    });
}

bool SoftwareGraphicsDevice::stillHeld(std::span<const Vertex> vertices) const {
    const auto sameVertex = [](const Vertex& a, const Vertex& b) {
        return a.x == b.x && a.y == b.y && a.color == b.color && a.u == b.u && a.v == b.v;
    };
    for (const HeldCopy& copy : copies_) {
        if (copy.sourceAddress != texture_.get() || copy.targetAddress != target_.get()) continue;
        // The same addresses may be new surfaces.
        if (copy.source.lock() != texture_ || copy.target.lock() != target_) continue;
        if (copy.state.blend != state_.blend || copy.state.filter != state_.filter ||
            copy.state.address != state_.address)
            continue;
        if (std::equal(vertices.begin(), vertices.end(), copy.vertices.begin(), sameVertex))
            return true;
    }
    return false;
}

void SoftwareGraphicsDevice::drewInto(const Rect& bounds) {
    if (KnownTarget* entry = known(target_.get())) entry->drawn = boundingBox(entry->drawn, bounds);
}

bool SoftwareGraphicsDevice::unitOffset(std::span<const Vertex> vertices, int& dx, int& dy) const {
    if (!texture_ || state_.filter != TextureFilter::Point || vertices.size() != 6) return false;
    const Vertex& tl = vertices[0];
    const Vertex& br = vertices[3];
    // Texture coordinates on texel edges, spanning as many texels as pixels.
    const double w = texture_->width();
    const double h = texture_->height();
    const double u0 = static_cast<double>(tl.u) * w;
    const double v0 = static_cast<double>(tl.v) * h;
    const double u1 = static_cast<double>(br.u) * w;
    const double v1 = static_cast<double>(br.v) * h;
    if (u0 != std::floor(u0) || v0 != std::floor(v0)) return false;
    if (u1 - u0 != static_cast<double>(br.x) - tl.x || v1 - v0 != static_cast<double>(br.y) - tl.y)
        return false;
    if (tl.u != vertices[2].u || tl.v != vertices[1].v || br.u != vertices[1].u ||
        br.v != vertices[2].v || vertices[4].u != vertices[2].u || vertices[4].v != vertices[2].v ||
        vertices[5].u != vertices[1].u || vertices[5].v != vertices[1].v)
        return false;
    if (u0 < 0 || v0 < 0 || u1 > w || v1 > h || !(tl.x < br.x) || !(tl.y < br.y)) return false;
    dx = static_cast<int>(static_cast<double>(tl.x) + 0.5 - u0);
    dy = static_cast<int>(static_cast<double>(tl.y) + 0.5 - v0);
    return true;
}

bool SoftwareGraphicsDevice::blendsOntoItself(std::span<const Vertex> vertices) const {
    if (!holdClears_ || state_.blend != BlendMode::Alpha || !texture_ || copies_.empty())
        return false;
    // White at any alpha: each channel blends a value with itself, which
    // (v x a + v x (255 - a) + 127) / 255 leaves exactly as it was.
    if (!std::all_of(vertices.begin(), vertices.end(),
                     [](const Vertex& v) { return (v.color & 0xFFFFFFu) == 0xFFFFFFu; }))
        return false;
    if (vertices.size() != 6 || !exactCover(vertices)) return false;
    int dx = 0;
    int dy = 0;
    if (!unitOffset(vertices, dx, dy)) return false;
    Rect area;
    certainSpan(vertices[0].x, vertices[3].x, area.left, area.right);
    certainSpan(vertices[0].y, vertices[3].y, area.top, area.bottom);
    area = intersect(area, viewport_);
    if (area.empty()) return false;
    // A clear waiting to be written there would be blended onto.
    if (pending_.target == target_) {
        for (int i = 0; i < pending_.count; ++i) {
            if (!intersect(pending_.pieces[static_cast<std::size_t>(i)], area).empty())
                return false;
        }
    }
    const auto contains = [](const Rect& outer, const Rect& inner) {
        return intersect(outer, inner) == inner;
    };
    const auto shifted = [](const Rect& r, int x, int y) {
        return Rect{r.left - x, r.top - y, r.right - x, r.bottom - y};
    };
    const auto live = [](const HeldCopy& copy) {
        return !copy.source.expired() && !copy.target.expired();
    };
    // The target's pixels there: a copy of a picture, itself a copy of a
    // third; the sprite's texels: a copy of that third at the same place.
    for (const HeldCopy& shown : copies_) {
        if (shown.targetAddress != target_.get() || !shown.unit || !live(shown) ||
            !contains(shown.cover, area))
            continue;
        const Rect shownSource = shifted(area, shown.dx, shown.dy);
        for (const HeldCopy& first : copies_) {
            if (first.targetAddress != shown.sourceAddress || !first.unit || !live(first) ||
                !contains(first.cover, shownSource))
                continue;
            const Rect drawnSource = shifted(area, dx, dy);
            for (const HeldCopy& second : copies_) {
                if (second.targetAddress != texture_.get() ||
                    second.sourceAddress != first.sourceAddress || !second.unit || !live(second) ||
                    !contains(second.cover, drawnSource))
                    continue;
                if (shown.dx + first.dx == dx + second.dx && shown.dy + first.dy == dy + second.dy)
                    return true;
            }
        }
    }
    return false;
}

void SoftwareGraphicsDevice::flushPendingClear() {
    if (!pending_.target) return;
    for (int i = 0; i < pending_.count; ++i) {
        const Rect& piece = pending_.pieces[static_cast<std::size_t>(i)];
        clearedPixels_ +=
            static_cast<std::uint64_t>(piece.width()) * static_cast<std::uint64_t>(piece.height());
        wrote(pending_.target.get(), piece);
        rasterizer_.fill(*pending_.target, piece, pending_.argb);
    }
    pending_.target.reset();
    pending_.count = 0;
}

void SoftwareGraphicsDevice::beforeWriting(const Rect& bounds, const Rect& cover) {
    if (pending_.target != target_) return;
    std::array<Rect, 4 * std::tuple_size_v<decltype(pending_.pieces)>> kept;
    int count = 0;
    for (int i = 0; i < pending_.count; ++i) {
        const Rect& piece = pending_.pieces[static_cast<std::size_t>(i)];
        Rect parts[4];
        const int n = subtract(piece, cover, parts);
        for (int k = 0; k < n; ++k) {
            if (intersect(parts[k], bounds).empty()) {
                kept[static_cast<std::size_t>(count++)] = parts[k];
            } else {
                // Under the drawing but not certainly overwritten: cleared
                // now, so that the drawing lands on the cleared colour.
                clearedPixels_ += static_cast<std::uint64_t>(parts[k].width()) *
                                  static_cast<std::uint64_t>(parts[k].height());
                wrote(target_.get(), parts[k]);
                rasterizer_.fill(*target_, parts[k], pending_.argb);
            }
        }
    }
    if (count > static_cast<int>(pending_.pieces.size())) {
        // Too many pieces to hold: the rest are cleared now.
        for (int i = static_cast<int>(pending_.pieces.size()); i < count; ++i) {
            const Rect& piece = kept[static_cast<std::size_t>(i)];
            clearedPixels_ += static_cast<std::uint64_t>(piece.width()) *
                              static_cast<std::uint64_t>(piece.height());
            wrote(target_.get(), piece);
            rasterizer_.fill(*target_, piece, pending_.argb);
        }
        count = static_cast<int>(pending_.pieces.size());
    }
    std::copy_n(kept.begin(), count, pending_.pieces.begin());
    pending_.count = count;
    if (count == 0) pending_.target.reset();
}

Rect SoftwareGraphicsDevice::opaqueCover(std::span<const Vertex> vertices) const {
    // A sprite's six corners (top-left, top-right, bottom-left, bottom-right,
    // bottom-left, top-right) spanning an axis-aligned rectangle.
    if (vertices.size() != 6) return Rect{};
    const Vertex& tl = vertices[0];
    const Vertex& tr = vertices[1];
    const Vertex& bl = vertices[2];
    const Vertex& br = vertices[3];
    const auto same = [](const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; };
    if (!same(vertices[4], bl) || !same(vertices[5], tr)) return Rect{};
    if (tl.y != tr.y || bl.y != br.y || tl.x != bl.x || tr.x != br.x) return Rect{};
    for (const Vertex& v : vertices.first(4)) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return Rect{};
    }
    // Blending off writes the source whatever it is; source-over writes it
    // when it is opaque (a texture without alpha, or none, and colours of
    // full alpha), so the pixels' old values never show.
    bool overwrites = state_.blend == BlendMode::Off || state_.blend == BlendMode::Copy;
    if (state_.blend == BlendMode::Alpha && (!texture_ || !texture_->hasAlpha())) {
        overwrites = std::all_of(vertices.begin(), vertices.end(),
                                 [](const Vertex& v) { return (v.color >> 24) == 0xFFu; });
    }
    if (!overwrites || texture_.get() == target_.get()) return Rect{};
    Rect cover;
    certainSpan(std::min(tl.x, tr.x), std::max(tl.x, tr.x), cover.left, cover.right);
    certainSpan(std::min(tl.y, bl.y), std::max(tl.y, bl.y), cover.top, cover.bottom);
    return intersect(cover, viewport_);
}

void SoftwareGraphicsDevice::clear(std::uint32_t flags, std::uint32_t argb) {
    if ((flags & kClearTarget) == 0) return;
    // A clear of the whole back buffer leaves nothing of the handed-over
    // frame to put back.
    const bool whole = viewport_ == target_->bounds();
    if (target_ == backBuffer_ && whole) handedOver_ = nullptr;
    beforeDrawing();
    const std::uint32_t stored = argb | target_->forcedAlpha();
    if (pending_.target && (pending_.target != target_ || pending_.argb != stored))
        flushPendingClear();
    Rect rect = viewport_;
    KnownTarget* entry = known(target_.get());
    if (target_->blank() && stored == target_->forcedAlpha()) {
        // A surface as made holds that colour everywhere already; leaving
        // it unwritten keeps its untouched pages free.
        if (whole && holdClears_) remember(target_, stored, Rect{});
        return;
    }
    if (!holdClears_) {
        // Written at once: whoever reads the surface next sees it cleared.
        clearedPixels_ +=
            static_cast<std::uint64_t>(rect.width()) * static_cast<std::uint64_t>(rect.height());
        wrote(target_.get(), rect);
        rasterizer_.fill(*target_, rect, argb);
        if (whole) {
            forgetKnown(target_.get());
        } else if (entry) {
            entry->drawn = boundingBox(entry->drawn, rect);
        }
        return;
    }
    if (entry && entry->argb == stored) {
        // Outside what was drawn it holds the colour already.
        rect = intersect(rect, entry->drawn);
    }
    if (whole) {
        remember(target_, stored, Rect{});
    } else if (entry && entry->argb != stored) {
        entry->drawn = boundingBox(entry->drawn, rect);
    }
    if (rect.empty()) return;
    // The new rectangle is taken out of the pending pieces it overlaps and
    // joins them, so the pieces stay disjoint.
    beforeWriting(Rect{}, rect);
    if (pending_.count >= static_cast<int>(pending_.pieces.size())) flushPendingClear();
    pending_.target = target_;
    pending_.argb = stored;
    pending_.pieces[static_cast<std::size_t>(pending_.count++)] = rect;
}

void SoftwareGraphicsDevice::remember(const SurfacePtr& surface, std::uint32_t argb,
                                      const Rect& drawn) {
    KnownTarget* entry = known(surface.get());
    if (!entry) {
        forgetKnown(nullptr);  // drops the entries of freed surfaces
        if (known_.size() >= 8) known_.erase(known_.begin());
        known_.push_back(KnownTarget{surface, surface.get(), argb, drawn});
        return;
    }
    entry->argb = argb;
    entry->drawn = drawn;
}

void SoftwareGraphicsDevice::colorFill(Surface& surface, std::uint32_t argb) {
    if (&surface == backBuffer_.get()) handedOver_ = nullptr;
    // The fill covers every pixel a pending clear of the surface would.
    if (pending_.target.get() == &surface) {
        pending_.target.reset();
        pending_.count = 0;
    }
    if (KnownTarget* entry = known(&surface)) {
        entry->argb = argb | surface.forcedAlpha();
        entry->drawn = Rect{};
    }
    wrote(&surface, surface.bounds());
    rasterizer_.fill(surface, surface.bounds(), argb);
}

void SoftwareGraphicsDevice::setTexture(std::shared_ptr<const Surface> texture) {
    texture_ = std::move(texture);
}

void SoftwareGraphicsDevice::drawTriangles(std::span<const Vertex> vertices) {
    beforeDrawing();
    const Rect bounds = touchedBox(vertices, viewport_);
    if (texture_.get() == target_.get()) flushPendingClear();
    const Rect cover = opaqueCover(vertices);
    beforeWriting(bounds, cover);
    drewInto(bounds);
    // A copy is remembered only when it writes exactly its cover (edges on
    // half pixels) from a target the device alone writes (one it cleared
    // whole), during the render pass.
    const bool remembered = holdClears_ && !cover.empty() && texture_ &&
                            known(texture_.get()) != nullptr && exactCover(vertices);
    if (remembered && stillHeld(vertices)) return;
    if (blendsOntoItself(vertices)) return;
    wrote(target_.get(), bounds);
    DrawState state = state_;
    // Source-over of an opaque source writes the source (every factor is
    // exact at alpha 255), which the rasterizer does as a copy.
    if (state.blend == BlendMode::Alpha && (!texture_ || !texture_->hasAlpha()) &&
        std::all_of(vertices.begin(), vertices.end(),
                    [](const Vertex& v) { return (v.color >> 24) == 0xFFu; }))
        state.blend = BlendMode::Off;
    rasterizer_.drawTriangles(*target_, viewport_, texture_.get(), state, vertices);
    if (remembered) {
        HeldCopy copy{texture_, texture_.get(), target_, target_.get(), {}, state_, cover};
        std::copy_n(vertices.begin(), copy.vertices.size(), copy.vertices.begin());
        copy.unit = unitOffset(vertices, copy.dx, copy.dy);
        if (copies_.size() >= 8) copies_.erase(copies_.begin());
        copies_.push_back(std::move(copy));
    }
}

void SoftwareGraphicsDevice::drawLine(std::span<const LinePoint> points, std::uint32_t argb) {
    beforeDrawing();
    flushPendingClear();
    drewInto(viewport_);
    wrote(target_.get(), viewport_);
    rasterizer_.drawLine(*target_, viewport_, points, argb);
}

void SoftwareGraphicsDevice::drawText(const Font& font, int x, int y, std::string_view text,
                                      std::uint32_t argb) {
    beforeDrawing();
    flushPendingClear();
    drewInto(viewport_);
    wrote(target_.get(), viewport_);
    const Rasterizer::CoverageRun run(rasterizer_, *target_, viewport_, argb);
    font.layout(text, [&](std::int64_t cellX, std::int64_t cellY, const Glyph& glyph) {
        const std::int64_t gx = std::int64_t{x} + cellX + glyph.left;
        const std::int64_t gy = std::int64_t{y} + cellY + glyph.top;
        // So far out that no surface reaches it (and int could not hold it).
        constexpr std::int64_t kFar = std::int64_t{1} << 30;
        if (gx < -kFar || gx > kFar || gy < -kFar || gy > kFar) return;
        run.draw(static_cast<int>(gx), static_cast<int>(gy), glyph.width, glyph.height,
                 glyph.coverage.data());
    });
}

}  // namespace qel
