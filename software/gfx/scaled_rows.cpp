// The scaled rows in 128-bit vectors (the baseline) and plain code, and the
// choice of them or the 256-bit ones of scaled_rows_avx2.cpp.
#include "software/gfx/scaled_rows.h"

#include "software/gfx/blend_rows.h"
#include "software/gfx/pixel_ops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only where the 256-bit forms are declared and built; weigh and lerpRows try those forms
// first when it is set.
#define QEL_GFX_AVX2 1
#endif

namespace qel::px {

namespace {

// Sixteen-bit lane arithmetic stays exact: t0 x (256 - f) + t1 x f + 128
// is at most 255 x 256 + 128, below 2^16.
std::uint32_t lerpPixel(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    return gather(lerpLanes(spread(a), spread(b), f));
}

#if defined(QEL_GFX_AVX2)
// True sends the leading whole groups of eight to the 256-bit forms, and the caller carries on
// from the count they return.
bool haveAvx2() {
    return vectorBits() >= 256;
}
#endif

}  // namespace

// add fills the four vectors together, so emptying them together keeps lanes_ and adjacent_ in
// step with f_.
void ScaledColumns::clear() {
    index_.clear();
    f_.clear();
    lanes_.clear();
    adjacent_.clear();
}

void ScaledColumns::add(int i0, int i1, std::uint32_t f) {
    index_.push_back(i0);
    index_.push_back(i1);
    f_.push_back(f);
    // One 128-bit register per column: four lanes of 256 - f weigh the first texel's channels and
    // four of f weigh the second's, so f = 64 gives 192 four times, then 64 four times.
    for (int k = 0; k < 4; ++k) lanes_.push_back(static_cast<std::uint16_t>(256 - f));
    for (int k = 0; k < 4; ++k) lanes_.push_back(static_cast<std::uint16_t>(f));
    const bool pair = i1 == i0 + 1;
    // A group's first column sets its flag, and later columns can only clear it, so the flag stays
    // 1 only when all four columns read neighbouring texels.
    if (f_.size() % 4 == 1) {
        adjacent_.push_back(pair ? 1 : 0);
    } else if (!pair) {
        adjacent_.back() = 0;
    }
}

void ScaledColumns::weigh(std::uint32_t* out, const std::uint32_t* row,
                          std::uint32_t salpha) const {
    const std::size_t n = size();
    const std::int32_t* idx = index_.data();
    std::size_t k = 0;
#if defined(QEL_GFX_AVX2)
    // The 256-bit form returns a multiple of eight, so k stays on a group boundary and adjacent_[k
    // / 4] still names the group that starts at k.
    if (haveAvx2()) {
        k = weighAvx2(out, row, idx, lanes_.data(), adjacent_.data(), n, salpha);
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(salpha));
    const auto* lanes = reinterpret_cast<const __m128i*>(lanes_.data());
    // Two pixels: both texel pairs in one register, each pair spread into
    // its own register of sixteen-bit lanes, weighed, and the two halves of
    // each added.
    auto two = [&](std::size_t c, __m128i x) {
        x = _mm_or_si128(x, alpha);
        const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), _mm_loadu_si128(lanes + c));
        const __m128i b =
            _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), _mm_loadu_si128(lanes + c + 1));
        const __m128i s = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        // Sums reach at most 255 x 256 + 128 = 65408 and the shift is logical, so each lane ends
        // at most 255 and packus never clips.
        return _mm_srli_epi16(_mm_add_epi16(s, round), 8);
    };
    auto gathered = [&](std::size_t c) {
        return _mm_set_epi32(
            static_cast<int>(row[idx[2 * c + 3]]), static_cast<int>(row[idx[2 * c + 2]]),
            static_cast<int>(row[idx[2 * c + 1]]), static_cast<int>(row[idx[2 * c]]));
    };
    // Used only for flagged groups: one 64-bit load at row + i0 reads i0 and i0 + 1, giving the
    // same layout that gathered builds.
    auto paired = [&](std::size_t c) {
        return _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + idx[2 * c])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + idx[2 * c + 2])));
    };
    for (; k + 4 <= n; k += 4) {
        const bool pairs = adjacent_[k / 4] != 0;
        // lo holds columns k and k + 1 and hi holds k + 2 and k + 3, and packus keeps that order.
        // For example, f = 64 with channels 200 and 100 gives (200 x 192 + 100 x 64 + 128) >> 8 =
        // 175.
        const __m128i lo = two(k, pairs ? paired(k) : gathered(k));
        const __m128i hi = two(k + 2, pairs ? paired(k + 2) : gathered(k + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the fewer than four columns left over, or every column when no vector path is
    // built.
    for (; k < n; ++k) {
        out[k] = lerpPixel(row[idx[2 * k]] | salpha, row[idx[2 * k + 1]] | salpha, f_[k]);
    }
}

void lerpRows(std::uint32_t* out, const std::uint32_t* top, const std::uint32_t* bottom,
              std::size_t n, std::uint32_t f, std::uint32_t force) {
#if defined(QEL_GFX_AVX2)
    std::size_t i = 0;
    if (haveAvx2()) i = lerpRowsAvx2(out, top, bottom, n, f, force);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - f));
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(f));
    const __m128i round = _mm_set1_epi16(128);
    // force is ORed into the packed pixels after weighing, whereas weigh ORs salpha into the
    // texels before weighing them.
    const __m128i bits = _mm_set1_epi32(static_cast<int>(force));
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        auto half = [&](__m128i t16, __m128i b16) {
            const __m128i x = _mm_add_epi16(_mm_mullo_epi16(t16, w0), _mm_mullo_epi16(b16, w1));
            return _mm_srli_epi16(_mm_add_epi16(x, round), 8);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), bits));
    }
#endif
    for (; i < n; ++i) out[i] = lerpPixel(top[i], bottom[i], f) | force;
}

}  // namespace qel::px
