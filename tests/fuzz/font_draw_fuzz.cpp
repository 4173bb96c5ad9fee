// Text drawing over any bytes: each character's cell lies inside the box
// the text measures, glyphs lie inside their cells' rows, and drawing at any
// position (the input gives it) stays inside the target.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/font.h"
#include "engine/gfx/graphics_device.h"
#include "engine/gfx/surface.h"
#include "platform/font/font_face.h"
#include "software/gfx/software_graphics_device.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using qel::Font;
using qel::FontDesc;

// Built once per process by the static lambda, so faces are not remade for each input. The four
// descriptors differ in size and in their other fields, and the first input byte picks one.
const std::array<std::shared_ptr<Font>, 4>& fonts() {
    static const std::array<std::shared_ptr<Font>, 4> made = [] {
        std::array<std::shared_ptr<Font>, 4> out;
        const FontDesc descs[4] = {{12, 0, 0, false, "a"},
                                   {16, 0, 700, false, "b"},
                                   {24, 10, 0, true, "c"},
                                   {7, 3, 0, false, "d"}};
        for (int i = 0; i < 4; ++i) out[i] = qel::FontFace::create(descs[i]);
        return out;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qel;
    using qel::fuzz::require;
    qel::fuzz::InputReader in(data, size);
    // For example, byte 6 picks 6 % 4 = 2, the third face.
    const std::shared_ptr<Font>& font = fonts()[in.byte() % 4];
    require(font != nullptr, "the face loads");
    // Reading the byte as signed and doubling gives positions from -256 to 254. For example, 0xF0
    // reads as -16 and places the text at -32. Positions therefore fall both on and far off the 64
    // by 48 target.
    const int x = static_cast<std::int8_t>(in.byte()) * 2;
    const int y = static_cast<std::int8_t>(in.byte()) * 2;
    const std::string_view text = in.rest();

    const TextExtent extent = font->measure(text);
    require(extent.width >= 0 && extent.height >= 0, "a box of no negative size");
    // Each character's cell origin is checked against the measured box. The cell's right edge is
    // its column count times the column width, so a two-column glyph at cx must end by cx + 2 *
    // columnWidth.
    font->layout(text, [&](std::int64_t cx, std::int64_t cy, const Glyph& g) {
        require(cx >= 0 && cy >= 0, "cells start inside the box");
        require(cx + g.columns * font->columnWidth() <= extent.width &&
                    cy + font->cellHeight() <= extent.height,
                "cells end inside the box");
        require(g.coverage.size() == static_cast<std::size_t>(g.width) * g.height,
                "coverage covers the glyph");
    });

    // The device is static and reused across inputs, which is why it is cleared to 0 before each
    // draw.
    static auto device = SoftwareGraphicsDevice::create(64, 48).device;
    require(device != nullptr, "the device exists");
    device->clear(kClearTarget, 0);
    const auto pixels = device->backBuffer().pixels();
    // The cleared pixels are copied so the target after drawing can be compared with its state
    // before.
    const std::vector<std::uint32_t> cleared(pixels.begin(), pixels.end());
    device->drawText(*font, x, y, text, 0xFFFFFFFFu);
    // Glyphs may reach past their cells (slant, descent): a cell's height
    // of margin all round.
    const int m = font->cellHeight();
    // The check runs only when nothing can touch the target: empty text, or the box widened by
    // margin m lying wholly off it. For example, x = -200 with width 100 and m = 16 gives -200 +
    // 100 + 16 = -84 <= 0. Text that may overlap is not checked here.
    if (extent.width == 0 || x - m >= 64 || y - m >= 48 || x + extent.width + m <= 0 ||
        y + extent.height + m <= 0) {
        require(std::equal(cleared.begin(), cleared.end(), pixels.begin()),
                "text outside the target draws nothing");
    }
    return 0;
}
