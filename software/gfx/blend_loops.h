// The loops of the vector source-over rows, shared by each width's file
// (blend_rows_avx2.cpp, blend_rows_avx512.cpp), and what those files give
// blend_rows.cpp, which chooses between them. Each width's loops are
// compiled into that width's file and flattened there, so that its rows are
// inlined into its own copy of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "software/gfx/blend_rows.h"

namespace qel::px {

// Destination rows are fetched kAhead rows before they are blended:
// sprites land anywhere on a frame bigger than the nearest cache.
constexpr std::size_t kAhead = 8;

inline void prefetchRow(std::uint32_t* row, std::size_t width) {
    __builtin_prefetch(row, 1);
    __builtin_prefetch(row + width - 1, 1);
}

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

// As prefetchBlit, into the second-level cache: on the device frame this
// measured a few per cent faster than fetching into the first level, whose
// fill buffers the blit being blended needs for its own rows. The source
// rows are fetched too, into the first level: a frame's background copy
// streams through the second-level cache and leaves little of the
// sprites' texture there. The sixteen-wide blit loops of the 128- and
// 256-bit rows fetch this way.
__attribute__((always_inline)) inline void fetchBlitToL2(const RectBlit& b, std::size_t dstPitch,
                                                         std::size_t srcPitch) {
    if (b.rows > kFetchedRows) return;
    for (std::size_t y = 0; y < b.rows; ++y) {
        __builtin_prefetch(b.dst + y * dstPitch, 1, 2);
        __builtin_prefetch(b.dst + y * dstPitch + b.width - 1, 1, 2);
        __builtin_prefetch(b.src + y * srcPitch, 0, 3);
        __builtin_prefetch(b.src + y * srcPitch + b.width - 1, 0, 3);
    }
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

#if defined(__x86_64__) && defined(__GNUC__)
// blend_rows_avx512.cpp
void blendAlphaRectAvx512(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                          std::size_t srcPitch, std::size_t width, std::size_t rows,
                          std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color);
void blendAlphaBlitsAvx512(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                           std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha);
void blendAlphaSpanAvx512(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                          std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color);
void gatherRowsAvx512(std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns,
                      std::size_t n, std::uint32_t salpha, const GatherPlan& plan,
                      std::uint32_t color);
void fillWordsAvx512(std::uint32_t* dst, std::size_t n, std::uint32_t word);
void copyRowsForcedAvx512(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                          std::size_t srcPitch, std::size_t width, std::size_t rows,
                          std::uint32_t force);

// blend_rows_avx2.cpp
void blendAlphaRectAvx2(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                        std::size_t srcPitch, std::size_t width, std::size_t rows,
                        std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color);
void blendAlphaBlitsAvx2(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                         std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha);
void blendAlphaSpanAvx2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                        std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color);
void gatherRowsAvx2(std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns,
                    std::size_t n, std::uint32_t salpha, const GatherPlan& plan,
                    std::uint32_t color);
void fillWordsAvx2(std::uint32_t* dst, std::size_t n, std::uint32_t word);
void copyRowsForcedAvx2(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                        std::size_t srcPitch, std::size_t width, std::size_t rows,
                        std::uint32_t force);
#endif

}  // namespace qel::px
