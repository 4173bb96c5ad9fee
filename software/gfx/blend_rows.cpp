// The rows of blend_rows.h: each chooses the widest vectors the processor
// has within the limit, whose rows have a file of their own
// (blend_rows_avx512.cpp, blend_rows_avx2.cpp), and holds the scalar rows
// the others must match bit for bit.
#include "software/gfx/blend_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "software/gfx/blend_loops.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QEL_GFX_AVX2 1
#endif

namespace qel::px {

#if defined(QEL_GFX_AVX2)
namespace {

std::atomic<int> g_widest{512};

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have && g_widest.load(std::memory_order_relaxed) >= 256;
}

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
#if defined(QEL_GFX_AVX2)
    if (haveAvx512()) {
        blendAlphaSpanAvx512(dst, src, n, salpha, dalpha, color);
        return;
    }
    if (haveAvx2()) {
        blendAlphaSpanAvx2(dst, src, n, salpha, dalpha, color);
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
