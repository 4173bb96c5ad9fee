// What the coverage rows of each vector width (coverage_rows_avx512.cpp,
// coverage_rows_avx2.cpp) share and give coverage_rows.cpp, which chooses
// between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "software/gfx/coverage_rows.h"

namespace qel::px {

// The pixels of a group whose bits are set in partial, one at a time;
// apart from the loops so that they keep their registers.
__attribute__((noinline)) inline void coverPartial(std::uint32_t* d, const std::uint8_t* m,
                                                   std::uint32_t partial, std::uint32_t argb,
                                                   std::uint32_t dalpha) {
    for (; partial != 0; partial &= partial - 1) {
        const int k = __builtin_ctz(partial);
        coverOpaquePixel(d[k], m[k], argb, dalpha);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
void coverOpaqueRectAvx512(std::uint32_t* dst, std::size_t dstPitch, const std::uint8_t* mask,
                           std::size_t maskPitch, std::size_t width, std::size_t rows,
                           std::uint32_t argb, std::uint32_t dalpha);
void coverOpaqueRectAvx2(std::uint32_t* dst, std::size_t dstPitch, const std::uint8_t* mask,
                         std::size_t maskPitch, std::size_t width, std::size_t rows,
                         std::uint32_t argb, std::uint32_t dalpha);
#endif

}  // namespace qel::px
