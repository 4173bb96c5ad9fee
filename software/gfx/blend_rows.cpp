// The rows of blend_rows.h: each chooses the widest vectors the processor
// has within the limit, whose rows have a file of their own
// (blend_rows_avx512.cpp, blend_rows_avx2.cpp), and holds the scalar rows
// the others must match bit for bit.
#include "software/gfx/blend_rows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "software/gfx/blend_loops.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QEL_GFX_AVX2 1
#endif

namespace qel::px {

int vectorLimit(const char* text) {
    if (text == nullptr) return 512;
    char* end = nullptr;
    const long bits = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || bits <= 0) return 512;
    if (bits >= 512) return 512;
    return bits >= 256 ? 256 : 128;
}

#if defined(QEL_GFX_AVX2)
namespace {

// 0 until limitVectorBits sets it: the environment's limit holds.
std::atomic<int> g_widest{0};

int widest() {
    if (const int set = g_widest.load(std::memory_order_relaxed); set != 0) return set;
    static const int fromEnvironment = vectorLimit(std::getenv("QEL_VECTOR_BITS"));
    return fromEnvironment;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have && widest() >= 256;
}

bool haveAvx512() {
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return have && widest() >= 512;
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

#if defined(__SSE2__)
namespace {

// A row of a blit sixteen wide in four 128-bit vectors. A row whose twelve
// middle pixels are opaque (a sprite's middle rows: an opaque middle
// between soft edges) copies them and blends the two pixels at either end
// together, one blend where the pieces took two; any other row decides each
// piece of four on its own: all opaque copied, all clear left alone (but
// for a forced alpha), others blended. An opaque pixel needs no forced
// alpha, and a source without one is not given it: at this width the
// row's instructions, not its memory, are what a blit waits on.
template <bool ForceSource>
inline void blendRowOf16In128(std::uint32_t* dst, const std::uint32_t* src, __m128i sa, __m128i da,
                              bool dclear) {
    const __m128i ones = _mm_set1_epi32(-1);
    // The alpha bytes' bits of pmovmskb.
    constexpr int kAlphas = 0x8888;
    const auto opaqueAlphas = [&](__m128i v) {
        return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & kAlphas) == kAlphas;
    };
    __m128i s[4];
    for (std::size_t q = 0; q < 4; ++q) {
        s[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * q));
        if (ForceSource) s[q] = _mm_or_si128(s[q], sa);
    }
    auto* d = reinterpret_cast<__m128i*>(dst);
    // Pixels 12, 13, 2 and 3.
    const __m128i inner =
        _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(s[3]), _mm_castsi128_pd(s[0]), 0x2));
    const __m128i middle = _mm_and_si128(_mm_and_si128(s[1], s[2]), inner);
    if (opaqueAlphas(middle)) {
        if (opaqueAlphas(_mm_and_si128(middle, _mm_and_si128(s[0], s[3])))) {
            for (std::size_t q = 0; q < 4; ++q) _mm_storeu_si128(d + q, s[q]);
            return;
        }
        // Pixels 0, 1, 14 and 15 in one vector, source and destination.
        const __m128i ends =
            _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(s[0]), _mm_castsi128_pd(s[3]), 0x2));
        const __m128i under = _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(d)), reinterpret_cast<const double*>(dst + 14)));
        const __m128d out = _mm_castsi128_pd(_mm_or_si128(blendPixels128(ends, under), da));
        _mm_storeu_si128(d, _mm_castpd_si128(_mm_shuffle_pd(out, _mm_castsi128_pd(s[0]), 0x2)));
        _mm_storeu_si128(d + 1, s[1]);
        _mm_storeu_si128(d + 2, s[2]);
        _mm_storeu_si128(d + 3, _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(s[3]), out, 0x2)));
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t q = 0; q < 4; ++q) {
        if (opaqueAlphas(s[q])) {
            _mm_storeu_si128(d + q, s[q]);
            continue;
        }
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s[q], zero)) & kAlphas) == kAlphas) {
            if (!dclear) _mm_storeu_si128(d + q, _mm_or_si128(_mm_loadu_si128(d + q), da));
            continue;
        }
        _mm_storeu_si128(d + q, _mm_or_si128(blendPixels128(s[q], _mm_loadu_si128(d + q)), da));
    }
}

// As blendAlphaBlitsAvx2: each blit fetched two blits ahead
// (fetchBlitToL2), sixteen-wide ones blended by blendRowOf16In128, other
// widths as rectangles.
template <bool ForceSource>
void blendBlits128(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                   std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha) {
    const __m128i sa = _mm_set1_epi32(static_cast<int>(salpha));
    const __m128i da = _mm_set1_epi32(static_cast<int>(dalpha));
    for (std::size_t k = 0; k < std::min(count, kLead); ++k)
        fetchBlitToL2(blits[k], dstPitch, srcPitch);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kLead < count) fetchBlitToL2(blits[k + kLead], dstPitch, srcPitch);
        const RectBlit& b = blits[k];
        if (b.width != 16 || b.rows > kFetchedRows) {
            blendAlphaRect(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows, salpha, dalpha);
            continue;
        }
        for (std::size_t y = 0; y < b.rows; ++y) {
            blendRowOf16In128<ForceSource>(b.dst + y * dstPitch, b.src + y * srcPitch, sa, da,
                                           dalpha == 0);
        }
    }
}

void blendAlphaBlits128(const RectBlit* blits, std::size_t count, std::size_t dstPitch,
                        std::size_t srcPitch, std::uint32_t salpha, std::uint32_t dalpha) {
    if (salpha != 0) {
        blendBlits128<true>(blits, count, dstPitch, srcPitch, salpha, dalpha);
    } else {
        blendBlits128<false>(blits, count, dstPitch, srcPitch, salpha, dalpha);
    }
}

}  // namespace
#endif

void limitVectorBits(int bits) {
#if defined(QEL_GFX_AVX2)
    g_widest.store(bits >= 512 ? 512 : bits >= 256 ? 256 : 128, std::memory_order_relaxed);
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
#if defined(__SSE2__)
    blendAlphaBlits128(blits, count, dstPitch, srcPitch, salpha, dalpha);
#else
    for (std::size_t k = 0; k < count; ++k) {
        const RectBlit& b = blits[k];
        blendAlphaRect(b.dst, dstPitch, b.src, srcPitch, b.width, b.rows, salpha, dalpha);
    }
#endif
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

void planGather(GatherPlan& plan, const std::uint32_t* columns, std::size_t n,
                std::size_t rowLength) {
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
        if (lo + lanes <= rowLength) plan.loaded[p] = static_cast<std::uint32_t>(lanes);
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
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four texels read one by one, then forced and tinted together.
    const __m128i sa = _mm_set1_epi32(static_cast<int>(salpha));
    const Tint128 tint = tint128(color);
    const bool tinted = color != 0xFFFFFFFFu;
    for (; i + 4 <= n; i += 4) {
        __m128i texels = _mm_or_si128(
            _mm_setr_epi32(static_cast<int>(row[columns[i]]), static_cast<int>(row[columns[i + 1]]),
                           static_cast<int>(row[columns[i + 2]]),
                           static_cast<int>(row[columns[i + 3]])),
            sa);
        if (tinted) texels = modulate128(texels, tint);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), texels);
    }
#endif
    for (; i < n; ++i) out[i] = modulate(row[columns[i]] | salpha, color);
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
