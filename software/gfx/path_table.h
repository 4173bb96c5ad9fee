// How the rasterizer picks a path: the facts that decide it are settled
// once (per call, per quad or per triangle), then a table's rows are tried
// in order, each the facts it needs and the function that draws; when none
// takes the drawing the general path does. With fast paths off
// (QEL_GFX_NO_FAST_PATHS=1) no row of any table is tried.
#pragma once

#include <cstddef>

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
    int vectorBits = 128;  // the widest vectors the rows may use
};

template <class Draw>
struct PathRow {
    bool (*takes)(const PathFacts&);
    Draw draw;
};

// The first row that takes the facts; null leaves the general path.
template <class Draw, std::size_t N>
const PathRow<Draw>* firstPath(const PathRow<Draw> (&rows)[N], const PathFacts& facts) {
    if (!facts.fast) return nullptr;
    for (const PathRow<Draw>& row : rows) {
        if (row.takes(facts)) return &row;
    }
    return nullptr;
}

}  // namespace qel
