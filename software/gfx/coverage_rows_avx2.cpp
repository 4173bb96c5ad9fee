// Coverage rows in 256-bit vectors: groups of eight and sixteen pixels. Compiled for the
// instructions by target attributes; coverage_rows.cpp takes them only where the processor has
// them.
#include <cstring>

#include "software/gfx/coverage_groups.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace qel::px {

// Up to eight pixels of a row (all eight when whole), their coverage
// bytes in the low bytes of bytes (0 beyond the row).
__attribute__((target("avx2"), always_inline)) inline void coverGroup8(
    std::uint32_t* d, const std::uint8_t* m, std::uint64_t bytes, bool whole, __m256i colour,
    std::uint32_t argb, std::uint32_t dalpha) {
    const __m128i cov = _mm_cvtsi64_si128(static_cast<long long>(bytes));
    const __m128i opaque = _mm_cmpeq_epi8(cov, _mm_set1_epi8(-1));
    // Widened to 32-bit lanes, all ones where the coverage is full. A
    // masked store is slower than a plain one: that is for the rest of a row.
    const __m256i lanes = _mm256_cvtepi8_epi32(opaque);
    if (whole) {
        auto* p = reinterpret_cast<__m256i*>(d);
        _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), colour, lanes));
    } else {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes, colour);
    }
    const auto plain = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(opaque, _mm_cmpeq_epi8(cov, _mm_setzero_si128()))));
    const std::uint32_t partial = ~plain & 0xFFu;
    if (partial != 0) coverPartial(d, m, partial, argb, dalpha);
}

// Sixteen pixels of a row more than eight long, their coverage bytes in
// cov (0 beyond the row).
__attribute__((target("avx2"), always_inline)) inline void coverGroup16(std::uint32_t* d,
                                                                        const std::uint8_t* m,
                                                                        __m128i cov, __m256i colour,
                                                                        std::uint32_t argb,
                                                                        std::uint32_t dalpha) {
    const __m128i opaque = _mm_cmpeq_epi8(cov, _mm_set1_epi8(-1));
    auto* p = reinterpret_cast<__m256i*>(d);
    _mm256_storeu_si256(
        p, _mm256_blendv_epi8(_mm256_loadu_si256(p), colour, _mm256_cvtepi8_epi32(opaque)));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d + 8),
                           _mm256_cvtepi8_epi32(_mm_srli_si128(opaque, 8)), colour);
    const auto plain = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(opaque, _mm_cmpeq_epi8(cov, _mm_setzero_si128()))));
    const std::uint32_t partial = ~plain & 0xFFFFu;
    if (partial != 0) coverPartial(d, m, partial, argb, dalpha);
}

__attribute__((target("avx2"))) void coverOpaqueRectAvx2(std::uint32_t* dst, std::size_t dstPitch,
                                                         const std::uint8_t* mask,
                                                         std::size_t maskPitch, std::size_t width,
                                                         std::size_t rows, std::uint32_t argb,
                                                         std::uint32_t dalpha) {
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(argb | dalpha));
    // The mask is read from its first row's first byte to its last row's
    // last. A glyph's row (up to sixteen pixels) is one read of eight or
    // sixteen bytes while that many are left; the last rows, and every row
    // of a wider mask, go eight bytes at a time: forward while eight are
    // left, else the eight that end at the group's end, shifted down (a
    // byte-wise copy to the stack would stall the load that follows it).
    const std::size_t total = (rows - 1) * maskPitch + width;
    std::size_t y = 0;
    if (width <= 8) {
        const std::uint64_t keep =
            width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1u;
        for (; y * maskPitch + 8 <= total; ++y, dst += dstPitch, mask += maskPitch) {
            std::uint64_t bytes;
            std::memcpy(&bytes, mask, 8);
            coverGroup8(dst, mask, bytes & keep, width == 8, colour, argb, dalpha);
        }
    } else if (width <= 16) {
        const __m128i keep =
            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(width)),
                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        for (; y * maskPitch + 16 <= total; ++y, dst += dstPitch, mask += maskPitch) {
            const __m128i cov =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)), keep);
            coverGroup16(dst, mask, cov, colour, argb, dalpha);
        }
    }
    for (; y < rows; ++y, dst += dstPitch, mask += maskPitch) {
        const std::size_t before = y * maskPitch;
        for (std::size_t i = 0; i < width; i += 8) {
            const std::size_t n = width - i < 8 ? width - i : 8;
            std::uint64_t bytes = 0;
            if (total - before - i >= 8) {
                std::memcpy(&bytes, mask + i, 8);
                if (n < 8) bytes &= (std::uint64_t{1} << (8 * n)) - 1u;
            } else if (before + i + n >= 8) {
                std::memcpy(&bytes, mask + i + n - 8, 8);
                bytes >>= 8 * (8 - n);
            } else {
                for (std::size_t k = n; k-- > 0;) bytes = bytes << 8 | mask[i + k];
            }
            coverGroup8(dst + i, mask + i, bytes, n == 8, colour, argb, dalpha);
        }
    }
}

}  // namespace qel::px

#endif
