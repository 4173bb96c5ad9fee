// How the rasterizer picks a path: the facts that decide it are settled
// once (per call, per quad or per triangle), then a table's rows are tried
// in order, each the facts it needs and the function that draws; when none
// takes the drawing the general path does. With fast paths off
// (QEL_GFX_NO_FAST_PATHS=1) no row of any table is tried.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

#include "engine/gfx/graphics_device.h"

namespace qel {

struct PathFacts {
    bool fast = true;  // fast paths on
    BlendMode blend = BlendMode::Off;
    TextureFilter filter = TextureFilter::Point;
    TextureAddress address = TextureAddress::Wrap;
    bool ownTexture = false;  // drawn onto its own texture
    bool white = false;       // one colour, opaque white
    // Axis-aligned quads: one texel per pixel on both axes, and every
    // sample a whole texel inside the texture.
    bool texelForTexel = false;
    bool inside = false;
    // The widest vectors the rows may use; a sprite's rows, which choose
    // theirs inside, leave it at 128.
    int vectorBits = 128;
};

template <class Draw>
struct PathRow {
    bool (*takes)(const PathFacts&);
    Draw draw;
};

// The first row of the constant table Rows that takes the facts; null
// leaves the general path. Each row's test is a constant, so it is inlined
// where it is tried: a sprite tries its rows a few hundred times a frame.
template <const auto& Rows>
auto firstPath(const PathFacts& facts) {
    using Row = std::remove_cvref_t<decltype(Rows[0])>;
    const Row* taken = nullptr;
    if (!facts.fast) return taken;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((Rows[I].takes(facts) && (taken = &Rows[I], true)) || ...);
    }
    (std::make_index_sequence<std::size(Rows)>());
    return taken;
}

}  // namespace qel
