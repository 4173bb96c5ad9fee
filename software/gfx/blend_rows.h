// Source-over rectangles, gathered rows and fills with the widest vector
// unit the processor has; the result is the same, bit for bit, as
// blendAlphaRow (and modulate) in pixel_ops.h, the plain gather, std::fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/zeroed_words.h"

namespace qel::px {

// rows x width pixels; pitches in pixels. The source is read with salpha
// forced on, then modulated by color (white leaves it as it is).
void blendAlphaRect(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                    std::size_t srcPitch, std::size_t width, std::size_t rows, std::uint32_t salpha,
                    std::uint32_t dalpha, std::uint32_t color = 0xFFFFFFFFu);

// One rectangle of a run of source-over blits between the same two
// surfaces.
struct RectBlit {
    std::uint32_t* dst;
    const std::uint32_t* src;
    std::uint32_t width;
    std::uint32_t rows;
};

// blendAlphaRect for each blit in turn; the rows of the blits coming next
// are fetched while one is blended.
void blendAlphaBlits(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                     std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha);

// One row of n pixels, as blendAlphaRect's rows (no fetching ahead).
void blendAlphaSpan(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                    std::uint32_t salpha, std::uint32_t dalpha, std::uint32_t color = 0xFFFFFFFFu);

// A point-sampled row's columns looked over once for all the rows a quad
// gathers: a piece of a vector's lanes whose texels lie within one
// vector's length of each other (a magnified or 1:1 row, mirrored or not)
// is read as one load and a permutation, any other piece by a gather. The
// load is a whole vector where that stays within the row's rowLength
// texels (a masked load costs several times a plain one on some
// processors), else only the texels the piece reads.
struct GatherPlan {
    int lanes = 0;       // lanes of a piece; 0: gathered
    PixelWords offsets;  // per column: from its piece's first texel
    PixelWords first;    // per piece: its lowest texel
    PixelWords loaded;   // per piece: texels loaded from first; 0: gathered
};
void planGather(GatherPlan& plan, const std::uint32_t* columns, std::size_t n,
                std::size_t rowLength);

// out[i] = modulate(row[columns[i]] | salpha, color) for n columns (a
// point-sampled row, tinted as it is read: a row put again and again is
// tinted once), the columns as planned.
void gatherRow(std::uint32_t* out, const std::uint32_t* row, const std::uint32_t* columns,
               std::size_t n, std::uint32_t salpha, const GatherPlan& plan,
               std::uint32_t color = 0xFFFFFFFFu);

// n words set to word, as std::fill or memset would.
void fillWords(std::uint32_t* dst, std::size_t n, std::uint32_t word);

// rows x width pixels copied with the force bits set in each (an X8
// surface's alpha); the result of dst[i] = src[i] | force. The two do not
// overlap.
void copyRowsForced(std::uint32_t* dst, std::size_t dstPitch, const std::uint32_t* src,
                    std::size_t srcPitch, std::size_t width, std::size_t rows, std::uint32_t force);

// The widest vectors the two may use (512, 256, or 128 for the baseline),
// whatever the processor has: the tests run each width's path on a machine
// that has the widest. The limit starts as QEL_VECTOR_BITS says
// (vectorLimit), so the program and every benchmark can be run as on a
// processor without AVX-512 or AVX2.
void limitVectorBits(int bits);

// The limit a QEL_VECTOR_BITS text gives: 512, 256 or 128 (a number below
// 256 is the baseline); none, or not a positive number, leaves 512.
int vectorLimit(const char* text);

// The widest vectors the processor has within that limit: 512, 256 or 128.
int vectorBits();

}  // namespace qel::px
