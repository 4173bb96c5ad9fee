// The span functions of each vector width (bilinear_span_avx512.cpp,
// bilinear_span_avx2.cpp), for bilinear_span.cpp, which chooses between
// them: each does what bilinear_span.h says of the function it stands for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "software/gfx/bilinear_span.h"

#if defined(__x86_64__) && defined(__GNUC__)
namespace qel::px {

void bilinearSpanAvx512(std::uint32_t* out, const std::uint64_t* top, const std::uint64_t* bottom,
                        const std::uint64_t* fx, const std::uint64_t* fy, std::size_t n,
                        std::uint32_t salpha);
// The templates carry their instructions here too: GCC takes the attributes
// of the first declaration for their instantiations.
template <bool Blend>
__attribute__((target("avx512f,avx512bw,avx512dq"))) void sampleLinearSpanAvx512(
    std::uint32_t* out, const std::uint32_t* pixels, int w, int h, bool wrap, const ExactStep& u,
    const ExactStep& v, int count, std::uint32_t salpha, std::uint32_t dalpha);
void samplePointSpanAvx512(std::uint32_t* out, const std::uint32_t* pixels, int w, int h, bool wrap,
                           const ExactStep& u, const ExactStep& v, int count, std::uint32_t salpha);

// Whole groups of four pixels; returns how many pixels that was.
std::size_t bilinearSpanAvx2(std::uint32_t* out, const std::uint64_t* top,
                             const std::uint64_t* bottom, const std::uint64_t* fx,
                             const std::uint64_t* fy, std::size_t n, std::uint32_t salpha);
template <bool Blend>
__attribute__((target("avx2,fma"))) void sampleLinearSpanAvx2(
    std::uint32_t* out, const std::uint32_t* pixels, int w, int h, bool wrap, const ExactStep& u,
    const ExactStep& v, int count, std::uint32_t salpha, std::uint32_t dalpha);
void samplePointSpanAvx2(std::uint32_t* out, const std::uint32_t* pixels, int w, int h, bool wrap,
                         const ExactStep& u, const ExactStep& v, int count, std::uint32_t salpha);

}  // namespace qel::px
#endif
