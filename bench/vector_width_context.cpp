// Linked into every benchmark: the run's context names the vector width
// the software device draws with (QEL_VECTOR_BITS, within what the
// processor has), so a figure always says which path it measured.
#include <benchmark/benchmark.h>

#include <string>

#include "software/gfx/blend_rows.h"

namespace {

const bool kWidthNamed = [] {
    benchmark::AddCustomContext("vector_bits", std::to_string(qel::px::vectorBits()));
    return true;
}();

}  // namespace
