// Pixel tests of the software device: exact edge cases, a table of cases
// with expected pixels, and device-level behaviour (targets, viewport,
// clear, fill, creation).
#include "software/gfx/software_graphics_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tests/support/gfx_test_support.h"

namespace qel {
namespace {

using test::hex;
using test::quad;
using test::sprite;

// Creates a device of the given size and records a failure without stopping the test when creation
// reports an error; the caller then gets whatever device pointer the result held.
std::unique_ptr<SoftwareGraphicsDevice> makeDevice(int w = 64, int h = 48) {
    auto created = SoftwareGraphicsDevice::create(w, h);
    EXPECT_EQ(created.error, DeviceError::None);
    return std::move(created.device);
}

// A texture whose texel (x, y) is 0xFF000000 | x << 16 | y << 8 | 0x55.
std::shared_ptr<Surface> coordTexture(int w, int h) {
    // Each texel encodes its own coordinates, so a pixel drawn from the wrong texel shows up as a
    // wrong red or green byte. Alpha is always 0xFF and blue always 0x55; x and y stay exact only
    // below 256, where each fits its byte.
    auto t = std::make_shared<Surface>(w, h, PixelFormat::A8R8G8B8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->set(x, y,
                   0xFF000000u | static_cast<std::uint32_t>(x) << 16 |
                       static_cast<std::uint32_t>(y) << 8 | 0x55u);
    return t;
}

// Both paths must give these results; each test runs once per path.
class DevicePaths : public ::testing::TestWithParam<bool> {
protected:
    // Builds a device like makeDevice and switches its fast paths on or off by the test parameter,
    // so each TEST_P below checks both paths with the same expectations.
    std::unique_ptr<SoftwareGraphicsDevice> device(int w = 64, int h = 48) {
        auto d = makeDevice(w, h);
        d->setFastPathsEnabled(GetParam());
        return d;
    }
};

// The sprite must cover exactly pixels 10..13 by 20..23 and read texel (x - 10, y - 20); for
// example, pixel (12, 21) must read 0xFF020155, and every other pixel must keep the black clear.
TEST_P(DevicePaths, TextureAtIntegerPositionLandsOnExactlyItsPixels) {
    auto d = device();
    d->clear(kClearTarget, 0xFF000000u);
    d->setTexture(coordTexture(4, 4));
    const auto v = sprite(10, 20, 4, 4);
    d->drawTriangles(v);
    const Surface& s = d->backBuffer();
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const bool inside = x >= 10 && x < 14 && y >= 20 && y < 24;
            const std::uint32_t want = inside ? 0xFF000055u |
                                                    static_cast<std::uint32_t>(x - 10) << 16 |
                                                    static_cast<std::uint32_t>(y - 20) << 8
                                              : 0xFF000000u;
            // ASSERT stops at the first wrong pixel instead of reporting each of the 3072 pixels
            // of the buffer.
            ASSERT_EQ(hex(s.argb(x, y)), hex(want)) << "at " << x << "," << y;
        }
    }
}

TEST_P(DevicePaths, FillRuleAdmitsTopAndLeftEdgesOnly) {
    // Edges exactly through pixel centres: x from 1 to 3 covers centres 1
    // and 2, not 3; the same for y. A one-pixel sprite covers one pixel.
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        Rect covered;
    };
    // Centres lie on integers: "thin across one centre" spans x 0.9..1.1, which holds only centre
    // 1, and y 1..2, which under the top-left rule holds only row 1, so it covers pixel (1, 1)
    // alone. The mirrored case gives the corners in reverse order and must cover the same pixels.
    const Case cases[] = {
        {"edges on centres", 1.0f, 1.0f, 3.0f, 3.0f, Rect{1, 1, 3, 3}},
        {"one pixel sprite", 4.5f, 4.5f, 5.5f, 5.5f, Rect{5, 5, 6, 6}},
        {"mirrored edges on centres", 3.0f, 3.0f, 1.0f, 1.0f, Rect{1, 1, 3, 3}},
        {"thinner than a pixel between centres", 1.2f, 1.0f, 1.8f, 4.0f, Rect{}},
        {"thin across one centre", 0.9f, 1.0f, 1.1f, 2.0f, Rect{1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        // A new 8 by 8 device per case, so no pixels or state carry over between cases.
        auto d = device(8, 8);
        d->clear(kClearTarget, 0);
        d->setTexture(nullptr);
        // AddOne sums without weighting, so a pixel drawn twice would read 0x02 in each colour
        // byte. The shared diagonal of the quad's two triangles therefore fails the check as
        // surely as a missed pixel.
        d->setBlendMode(BlendMode::AddOne);
        const auto v = quad(c.x0, c.y0, c.x1, c.y1, 0, 0, 1, 1, 0xFF010101u);
        d->drawTriangles(v);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= c.covered.left && x < c.covered.right && y >= c.covered.top &&
                                y < c.covered.bottom;
                // The back buffer is X8, so pixels left at the zero clear read back as 0xFF000000.
                EXPECT_EQ(hex(d->backBuffer().argb(x, y)), hex(in ? 0xFF010101u : 0xFF000000u))
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_P(DevicePaths, ViewportClipsDrawingAndClear) {
    auto d = device();
    d->clear(kClearTarget, 0xFF000000u);
    // The viewport spans pixels 11..12 by 21..22; both the clear and the sprite that follow must
    // stay inside it.
    d->setViewport(Rect{11, 21, 13, 23});
    // The blue clear fills the viewport first, and the sprite must then overwrite all four of
    // those pixels. The low-16-bit check below proves this, since blue's low byte is 0xFF, not
    // 0x55.
    d->clear(kClearTarget | kClearZBuffer, 0xFF0000FFu);
    d->setTexture(coordTexture(4, 4));
    const auto v = sprite(10, 20, 4, 4);
    d->drawTriangles(v);
    int drawn = 0;
    const Surface& s = d->backBuffer();
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.argb(x, y) != 0xFF000000u) {
                ++drawn;
                EXPECT_TRUE(x >= 11 && x < 13 && y >= 21 && y < 23) << x << "," << y;
                // Only green and blue are compared: green must hold the texel row y - 20 and blue
                // 0x55. For example, pixel (11, 22) must end in 0x0255.
                EXPECT_EQ(s.argb(x, y) & 0xFFFFu, static_cast<std::uint32_t>(y - 20) << 8 | 0x55u);
            }
    // Exactly four non-black pixels means the 2 by 2 viewport was fully drawn and nothing outside
    // it was touched.
    EXPECT_EQ(drawn, 4);
}

// Names each instantiation "fast" or "general" after its parameter.
INSTANTIATE_TEST_SUITE_P(FastAndGeneral, DevicePaths, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "fast" : "general"; });

// One table of sampling and blending cases: a 1-row strip drawn over a
// known background, checked pixel by pixel.
struct PixelCase {
    const char* name;
    // Format of the 4 by 1 render target; it decides whether the destination's alpha byte is read
    // and kept.
    PixelFormat targetFormat;
    // Filled into the target before drawing, so it is the destination for every blend.
    std::uint32_t background;
    std::vector<std::uint32_t> texels;  // a texels.size() x 1 texture; empty for none
    PixelFormat textureFormat;
    TextureFilter filter;
    TextureAddress address;
    BlendMode blend;
    // The vertex colour of the quad; it is the whole source when no texture is set and modulates
    // the texel otherwise. In the modulate row, colour green 0x80 times texel 0x80 gives (16384 +
    // 127) / 255 = 64 = 0x40.
    std::uint32_t color;
    float u0, u1;  // across a 4-pixel strip at x 0..3
    // One expected stored word per pixel, compared by exact equality.
    std::vector<std::uint32_t> expected;
};

// Returns one table built on the first call and reused after. The one-letter constants only
// shorten the rows. Rows with no texels set no texture at all.
const std::vector<PixelCase>& pixelCases() {
    constexpr auto A8 = PixelFormat::A8R8G8B8;
    constexpr auto X8 = PixelFormat::X8R8G8B8;
    constexpr auto P = TextureFilter::Point;
    constexpr auto L = TextureFilter::Linear;
    constexpr auto C = TextureAddress::Clamp;
    constexpr auto W = TextureAddress::Wrap;
    // Traced for the alpha row: red becomes (255 × 128 + 0x20 × 127) / 255 ≈ 144 = 0x90. The add
    // row weights only the source, so red is 255 × 128 / 255 + 0x20 = 0xA0. Add one sums plainly
    // and saturates, so green is 0x40 + 0x60 = 0xA0 and red is 0xFF.
    const std::uint32_t s = 0x80FF4000u;  // source: alpha 128, red 255, green 64, blue 0
    // Over an X8 target the same words read alpha 255. So each X8 row differs from its A8 row only
    // in the alpha byte of the result.
    const std::uint32_t d = 0xC0206080u;  // destination: alpha 192
    // Repeats one expected word for all four pixels, for cases where the whole strip gets the same
    // result.
    auto four = [](std::uint32_t v) { return std::vector<std::uint32_t>(4, v); };
    // A function-local static, initialised once and then read by both path loops of the test
    // below.
    static const std::vector<PixelCase> cases = {
        // Blend modes, colour from the vertex over a white texture.
        {"blend off writes the source", A8, d, {}, A8, P, C, BlendMode::Off, s, 0, 1, four(s)},
        {"alpha", A8, d, {}, A8, P, C, BlendMode::Alpha, s, 0, 1, four(0xA0905040u)},
        {"add", A8, d, {}, A8, P, C, BlendMode::Add, s, 0, 1, four(0xFFA08080u)},
        {"inverse multiply",
         A8,
         d,
         {},
         A8,
         P,
         C,
         BlendMode::InvMultiply,
         s,
         0,
         1,
         four(0x60004880u)},
        {"multiply", A8, d, {}, A8, P, C, BlendMode::Multiply, s, 0, 1, four(0x60201800u)},
        {"screen", A8, d, {}, A8, P, C, BlendMode::Screen, s, 0, 1, four(0xFF407880u)},
        {"invert", A8, d, {}, A8, P, C, BlendMode::Invert, s, 0, 1, four(0x20DF2800u)},
        {"copy", A8, d, {}, A8, P, C, BlendMode::Copy, s, 0, 1, four(s)},
        {"add one", A8, d, {}, A8, P, C, BlendMode::AddOne, s, 0, 1, four(0xFFFFA080u)},
        {"premultiplied",
         A8,
         d,
         {},
         A8,
         P,
         C,
         BlendMode::Premultiplied,
         s,
         0,
         1,
         four(0xE0FF7040u)},
        // An X8 destination reads alpha 255 and keeps 255.
        {"alpha over X8", X8, d, {}, A8, P, C, BlendMode::Alpha, s, 0, 1, four(0xFF905040u)},
        {"screen over X8", X8, d, {}, A8, P, C, BlendMode::Screen, s, 0, 1, four(0xFF407880u)},
        {"invert over X8", X8, d, {}, A8, P, C, BlendMode::Invert, s, 0, 1, four(0xFFDF2800u)},
        // Modulation (t x c + 127) / 255 for colour and alpha.
        {"modulate",
         A8,
         0,
         {0xFF808080u},
         A8,
         P,
         C,
         BlendMode::Off,
         0x80FF8040u,
         0,
         1,
         four(0x80804020u)},
        // An X8 texture samples alpha 255.
        {"X8 texture is opaque",
         A8,
         d,
         {0x00112233u},
         X8,
         P,
         C,
         BlendMode::Alpha,
         0xFFFFFFFFu,
         0,
         1,
         four(0xFF112233u)},
        // Addressing: u from 0 to 2 over a 2-texel strip.
        {"point clamp",
         A8,
         0,
         {0xFF000000u, 0xFFFF0000u},
         A8,
         P,
         C,
         BlendMode::Off,
         0xFFFFFFFFu,
         0,
         2,
         {0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u}},
        {"point wrap",
         A8,
         0,
         {0xFF000000u, 0xFFFF0000u},
         A8,
         P,
         W,
         BlendMode::Off,
         0xFFFFFFFFu,
         0,
         2,
         {0xFF000000u, 0xFFFF0000u, 0xFF000000u, 0xFFFF0000u}},
        // Bilinear on a black-to-red gradient stretched to 4 pixels: sample
        // positions -0.25, 0.25, 0.75, 1.25 texels.
        {"bilinear clamp",
         A8,
         0,
         {0xFF000000u, 0xFFFF0000u},
         A8,
         L,
         C,
         BlendMode::Off,
         0xFFFFFFFFu,
         0,
         1,
         {0xFF000000u, 0xFF400000u, 0xFFBF0000u, 0xFFFF0000u}},
        {"bilinear wrap",
         A8,
         0,
         {0xFF000000u, 0xFFFF0000u},
         A8,
         L,
         W,
         BlendMode::Off,
         0xFFFFFFFFu,
         0,
         1,
         {0xFF400000u, 0xFF400000u, 0xFFBF0000u, 0xFFBF0000u}},
        {"bilinear at texel centres is exact",
         A8,
         0,
         {0xFF102030u, 0xFF405060u},
         A8,
         L,
         W,
         BlendMode::Off,
         0xFFFFFFFFu,
         0,
         2,
         {0xFF102030u, 0xFF405060u, 0xFF102030u, 0xFF405060u}},
    };
    return cases;
}

TEST(SoftwareGraphicsDevicePixels, TableOfCases) {
    // Each case runs with fast paths on and then off, on a new device each time.
    for (const bool fast : {true, false}) {
        for (const PixelCase& c : pixelCases()) {
            auto d = makeDevice(4, 1);
            d->setFastPathsEnabled(fast);
            // The case draws into its own target rather than the back buffer, so the target's
            // format is part of what is tested.
            auto target = d->createSurface(4, 1, c.targetFormat);
            ASSERT_TRUE(target);
            target->fill(c.background);
            d->setRenderTarget(target);
            if (!c.texels.empty()) {
                // Copies one texel per listed word straight into the storage; in the X8 case its
                // 0x00 top byte is stored but must be sampled as alpha 255.
                auto t = d->createSurface(static_cast<int>(c.texels.size()), 1, c.textureFormat);
                std::copy(c.texels.begin(), c.texels.end(), t->pixels().begin());
                d->setTexture(t);
            }
            d->setFilter(c.filter);
            d->setAddressMode(c.address);
            d->setBlendMode(c.blend);
            // The quad spans -0.5..3.5, so pixel x gets u = u0 + (u1 - u0)(x + 0.5) / 4. For two
            // texels and u 0..1, that is texel position 2u - 0.5 = -0.25, 0.25, 0.75 and 1.25.
            // Bilinear clamp at 0.25 gives 0.25 × 255 ≈ 0x40. Wrap at -0.25 mixes texel 1 in at
            // 0.25, again 0x40. Point sampling with u 0..2 reads texels 0, 1, 2, 3, which clamp to
            // 0, 1, 1, 1 and wrap to 0, 1, 0, 1.
            const auto v = quad(-0.5f, -0.5f, 3.5f, 0.5f, c.u0, 0.0f, c.u1, 1.0f, c.color);
            d->drawTriangles(v);
            // Records whether any pixel differed, so each failing case saves its target image
            // once, after all four pixels are reported.
            bool ok = true;
            for (int x = 0; x < 4; ++x) {
                // at() returns the stored word, so for X8 targets the stored alpha byte itself
                // must be 0xFF to match.
                const std::uint32_t got = target->at(x, 0);
                if (got != c.expected[static_cast<std::size_t>(x)]) ok = false;
                EXPECT_EQ(hex(got), hex(c.expected[static_cast<std::size_t>(x)]))
                    << c.name << (fast ? " (fast)" : " (general)") << " pixel " << x;
            }
            if (!ok) test::saveForLooking(*target, "pixel_case");
        }
    }
}

// A zero side, a negative side and one past kMaxSide must each yield no device and InvalidCall.
TEST(SoftwareGraphicsDevice, CreationFailsCleanlyOnImpossibleSizes) {
    for (auto [w, h] :
         {std::pair{0, 600}, std::pair{800, -1}, std::pair{Surface::kMaxSide + 1, 1}}) {
        auto created = SoftwareGraphicsDevice::create(w, h);
        EXPECT_FALSE(created.device);
        EXPECT_EQ(created.error, DeviceError::InvalidCall);
    }
    auto created = SoftwareGraphicsDevice::create(800, 600);
    ASSERT_TRUE(created.device);
    EXPECT_EQ(created.device->backBuffer().format(), PixelFormat::X8R8G8B8);
    EXPECT_EQ(created.device->backBuffer().width(), 800);
    // A bad surface size is reported by a null result, not an error code.
    EXPECT_EQ(created.device->createSurface(0, 4, PixelFormat::A8R8G8B8), nullptr);
}

TEST(SoftwareGraphicsDevice, RenderTargetSwitchResetsViewportAndColorFillIgnoresIt) {
    auto d = makeDevice();
    auto target = d->createSurface(16, 8, PixelFormat::A8R8G8B8);
    EXPECT_EQ(target->at(3, 3), 0u) << "new surfaces are transparent black";
    // This viewport belongs to the back buffer; switching targets replaces it with the new
    // target's whole area.
    d->setViewport(Rect{1, 1, 2, 2});
    d->setRenderTarget(target);
    EXPECT_EQ(d->viewport(), (Rect{0, 0, 16, 8}));
    EXPECT_EQ(&d->renderTarget(), target.get());
    // The right and bottom edges past the 16 by 8 target are cut to its edges.
    d->setViewport(Rect{4, 4, 100, 100});
    EXPECT_EQ(d->viewport(), (Rect{4, 4, 16, 8})) << "clipped to the target";
    d->clear(kClearZBuffer | kClearStencil, 0xFFFFFFFFu);
    EXPECT_EQ(target->at(5, 5), 0u) << "depth and stencil clears leave colour alone";
    d->clear(kClearTarget, 0x12345678u);
    // (3, 3) lies outside the viewport {4, 4, 16, 8}, so it keeps its zero while (4, 4) takes the
    // clear colour.
    EXPECT_EQ(target->at(3, 3), 0u);
    EXPECT_EQ(target->at(4, 4), 0x12345678u);
    // colorFill writes the whole surface regardless of the viewport. On an A8 target it keeps the
    // given 0x00 alpha byte.
    d->colorFill(*target, 0x00ABCDEFu);
    EXPECT_EQ(target->at(0, 0), 0x00ABCDEFu);
    // A null target selects the back buffer again.
    d->setRenderTarget(nullptr);
    EXPECT_EQ(&d->renderTarget(), &d->backBuffer());
    d->clear(kClearTarget, 0x00FF0000u);
    EXPECT_EQ(d->backBuffer().at(0, 0), 0xFFFF0000u) << "X8 stores alpha 255";
}

// Surfaces are created on a second thread while this thread draws 200 sprites. The lambda captures
// d and made by reference; both outlive the thread because join comes first.
TEST(SoftwareGraphicsDevice, SurfacesCanBeMadeOnOtherThreadsWhileDrawing) {
    auto d = makeDevice();
    std::vector<SurfacePtr> made(64);
    std::thread loader([&] {
        for (auto& s : made) s = d->createSurface(32, 32, PixelFormat::A8R8G8B8);
    });
    d->setTexture(coordTexture(4, 4));
    for (int i = 0; i < 200; ++i) {
        // Positions i % 60 and i % 40 keep each 4 by 4 sprite inside the 64 by 48 buffer; the
        // largest reaches column 62 and row 42.
        const auto v = sprite(i % 60, i % 40, 4, 4);
        d->drawTriangles(v);
    }
    loader.join();
    // Every one of the 64 creations must have returned a surface.
    for (const auto& s : made) ASSERT_TRUE(s);
}

// After the back buffer's pixels were traded away to the window, the next
// frame draws as if they had stayed: whatever it does first, the picture
// equals that of a device that kept its frame, and the frame handed over
// is left as it was.
TEST(SoftwareGraphicsDevice, AHandedOverFrameIsPutBackBeforeTheNextFrameDrawsOverPartOfIt) {
    // Each case is one next frame, run both on a device that kept its pixels and on one whose
    // storage was traded away. The cases cover drawing, a line, partial and full clears, a
    // depth-only clear, a fill, another target and a plain read.
    const struct {
        const char* name;
        std::function<void(SoftwareGraphicsDevice&)> next;
    } kCases[] = {
        {"a sprite without a clear",
         [](SoftwareGraphicsDevice& d) {
             d.setTexture(coordTexture(4, 4));
             const auto v = sprite(30, 10, 4, 4);
             d.drawTriangles(v);
         }},
        {"a line",
         [](SoftwareGraphicsDevice& d) {
             const LinePoint points[] = {{2.0f, 40.0f}, {60.0f, 40.0f}};
             d.drawLine(points, 0xFF00FF00u);
         }},
        {"a clear of part of it",
         [](SoftwareGraphicsDevice& d) {
             // A partial clear leaves the rest of the storage showing, so that part must already
             // hold the restored frame.
             d.setViewport(Rect{8, 8, 24, 20});
             d.clear(kClearTarget, 0xFF0000FFu);
         }},
        {"a clear of all of it, then a sprite",
         [](SoftwareGraphicsDevice& d) {
             d.clear(kClearTarget | kClearZBuffer, 0xFF404040u);
             d.setTexture(coordTexture(4, 4));
             const auto v = sprite(1, 1, 4, 4);
             d.drawTriangles(v);
         }},
        {"a depth clear only, then a sprite",
         [](SoftwareGraphicsDevice& d) {
             // A depth-only clear writes no colour, so everything around the sprite must come from
             // the restored frame.
             d.clear(kClearZBuffer, 0xFF404040u);
             d.setTexture(coordTexture(4, 4));
             const auto v = sprite(1, 1, 4, 4);
             d.drawTriangles(v);
         }},
        {"a fill of all of it",
         [](SoftwareGraphicsDevice& d) { d.colorFill(d.backBuffer(), 0xFF00FFFFu); }},
        {"drawing into another target first",
         [](SoftwareGraphicsDevice& d) {
             // The back buffer is left alone until after the other target is used. The viewport is
             // set again because switching targets resets it to the whole area.
             auto other = d.createSurface(8, 8, PixelFormat::A8R8G8B8);
             d.setRenderTarget(other);
             d.clear(kClearTarget, 0xFFFFFFFFu);
             d.setRenderTarget(nullptr);
             d.setViewport(Rect{0, 0, 10, 10});
             d.clear(kClearTarget, 0xFF00FF00u);
         }},
        {"nothing: the picture is only read", [](SoftwareGraphicsDevice&) {}},
    };
    // Clears the whole back buffer and draws a 16 by 16 sprite at 20..35 by 12..27, so the frame
    // has distinct content to lose.
    const auto firstFrame = [](SoftwareGraphicsDevice& d) {
        d.clear(kClearTarget, 0xFF112233u);
        d.setTexture(coordTexture(16, 16));
        const auto v = sprite(20, 12, 16, 16);
        d.drawTriangles(v);
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto kept = makeDevice();
        // The kept device runs the same two frames with no hand-over; its picture is the expected
        // one.
        firstFrame(*kept);
        c.next(*kept);

        auto d = makeDevice();
        firstFrame(*d);
        // A copy of the finished frame, compared at the end with what the window holds.
        const qel::PixelWords frame(d->backBuffer().pixels().begin(),
                                    d->backBuffer().pixels().end());
        // What the window gives back: an older frame's pixels.
        qel::PixelWords traded(frame.size(), 0xFFABCDEFu);
        // Swaps storages: the back buffer now holds the 0xFFABCDEF words and traded holds the
        // finished frame. The test stops if the swap is refused.
        ASSERT_TRUE(d->backBuffer().exchangePixels(traded));
        // Tells the device where its frame went; the picture check below depends on the device
        // knowing its storage no longer holds that frame.
        d->backBufferHandedOver(traded.data());
        c.next(*d);
        // Reading pixels() is itself the whole of the "nothing" case, so the read must already see
        // the restored frame.
        const auto got = d->backBuffer().pixels();
        const auto want = kept->backBuffer().pixels();
        ASSERT_EQ(got.size(), want.size());
        int differing = 0;
        // Counts differing words, so a failure reports how many differ instead of stopping at the
        // first.
        for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
        EXPECT_EQ(differing, 0);
        // The handed-over storage must come out of the next frame unchanged.
        EXPECT_TRUE(traded == frame) << "the frame handed over was written";
    }
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// A texture without alpha of the same texels as coordTexture.
std::shared_ptr<Surface> opaqueTexture(int w, int h) {
    // The format has no alpha, so samples are opaque whatever the top byte holds. Red grows by 9
    // per column and the low byte by 7 per row, so neighbouring texels differ.
    auto t = std::make_shared<Surface>(w, h, PixelFormat::X8R8G8B8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->set(x, y,
                   static_cast<std::uint32_t>(x * 9) << 16 | static_cast<std::uint32_t>(y * 7));
    return t;
}

// Clears held for the render pass leave the pictures exactly as clears
// written at once do, whatever follows them; a quad that certainly covers
// pixels with an opaque source spares their clear.
TEST(SoftwareGraphicsDevice, HeldClearsGiveThePicturesOfClearsWrittenAtOnce) {
    // Each case is one frame, run on a device that writes clears at once and on one that holds
    // them; the two must produce equal pictures.
    const struct {
        const char* name;
        std::function<void(SoftwareGraphicsDevice&, const SurfacePtr&)> frame;
        // A value of ~0 turns the count check off for cases where only the pictures are compared.
        std::uint64_t cleared;  // by the held frame; ~0 when not checked
    } kCases[] = {
        {"an opaque sprite over all of it",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             d.setBlendMode(BlendMode::Alpha);
             d.setTexture(opaqueTexture(64, 48));
             // The opaque sprite covers all 64 by 48 pixels, so the held clear is expected to
             // write none of them.
             d.drawTriangles(sprite(0, 0, 64, 48));
         },
         0},
        {"an opaque sprite over part, then one with alpha",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             d.setBlendMode(BlendMode::Alpha);
             d.setTexture(opaqueTexture(32, 16));
             // Only this opaque 32 by 16 sprite spares pixels: 3072 − 512 = 2560 are cleared. The
             // half-alpha sprite after it spares none, since the clear shows through it.
             d.drawTriangles(sprite(8, 4, 32, 16));
             d.setTexture(coordTexture(8, 8));
             d.drawTriangles(sprite(30, 10, 8, 8, 0x80FFFFFFu));
         },
         64 * 48 - 32 * 16},
        {"a texture with alpha is blended over the clear",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             d.setBlendMode(BlendMode::Alpha);
             // coordTexture's texels all have alpha 0xFF, yet every pixel is expected to be
             // cleared. A texture format with alpha does not count as opaque here.
             d.setTexture(coordTexture(16, 16));
             d.drawTriangles(sprite(2, 2, 16, 16));
         },
         64 * 48},
        {"an opaque texture under a colour of half alpha",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             d.setBlendMode(BlendMode::Alpha);
             d.setTexture(opaqueTexture(16, 16));
             // An opaque texture modulated by a colour of alpha 0x80 still blends, so all 3072
             // pixels are cleared.
             d.drawTriangles(sprite(2, 2, 16, 16, 0x80FFFFFFu));
         },
         64 * 48},
        {"edges between pixel centres, mirrored, blending off",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             d.setBlendMode(BlendMode::Off);
             d.setTexture(coordTexture(8, 8));
             // The corners run from bottom-right to top-left and sit between pixel centres. With
             // blending off, every covered pixel is overwritten, whichever ones the rasterizer
             // picks.
             d.drawTriangles(quad(40.7f, 30.2f, 10.3f, 5.6f, 0, 0, 1, 1, 0xFFFFFFFFu));
         },
         ~std::uint64_t{0}},
        {"a viewport clear under a sprite reaching past it",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF000000u);
             d.setViewport(Rect{10, 10, 30, 30});
             // A second clear to a different colour over part of the first, held alongside it.
             d.clear(kClearTarget, 0xFF00FF00u);
             d.setViewport(Rect{0, 0, 64, 48});
             d.setBlendMode(BlendMode::Alpha);
             d.setTexture(opaqueTexture(16, 16));
             // The sprite at 20..35 reaches past the green area at 10..29 onto the black.
             d.drawTriangles(sprite(20, 20, 16, 16));
         },
         ~std::uint64_t{0}},
        {"a line and text after the clear",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             const LinePoint points[] = {{2.0f, 40.0f}, {60.0f, 3.0f}};
             // A half-alpha line blended over the clear spares no pixels, so all 3072 are counted.
             d.drawLine(points, 0x80FF00FFu);
         },
         64 * 48},
        {"a target cleared, covered in part, then drawn onto the screen",
         [](SoftwareGraphicsDevice& d, const SurfacePtr& other) {
             // The target is cleared, partly covered, then sampled onto the screen. The texels the
             // screen reads must equal those of a clear written at once.
             d.setRenderTarget(other);
             d.clear(kClearTarget, 0x00000000u);
             d.setBlendMode(BlendMode::Alpha);
             d.setTexture(opaqueTexture(16, 16));
             d.drawTriangles(sprite(4, 4, 16, 16));
             d.setRenderTarget(nullptr);
             d.clear(kClearTarget, 0xFF303030u);
             d.setTexture(other);
             d.drawTriangles(sprite(0, 0, 32, 32));
         },
         ~std::uint64_t{0}},
        {"a target drawn onto itself after its clear",
         [](SoftwareGraphicsDevice& d, const SurfacePtr& other) {
             d.setRenderTarget(other);
             d.clear(kClearTarget, 0xFF804020u);
             d.setBlendMode(BlendMode::Off);
             // The target is its own texture while it is drawn on, and it is then shown.
             d.setTexture(other);
             d.drawTriangles(sprite(8, 8, 16, 16));
             d.setRenderTarget(nullptr);
             d.setTexture(other);
             d.drawTriangles(sprite(0, 0, 32, 32));
         },
         ~std::uint64_t{0}},
        {"two clears of different colours, then an opaque sprite",
         [](SoftwareGraphicsDevice& d, const SurfacePtr&) {
             d.clear(kClearTarget, 0xFF102030u);
             d.setViewport(Rect{0, 0, 20, 20});
             d.clear(kClearTarget, 0xFFFFFFFFu);
             d.setViewport(Rect{0, 0, 64, 48});
             d.setBlendMode(BlendMode::Alpha);
             d.setTexture(opaqueTexture(16, 16));
             d.drawTriangles(sprite(10, 10, 16, 16));
         },
         ~std::uint64_t{0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto atOnce = makeDevice();
        auto held = makeDevice();
        auto atOnceTarget = atOnce->createSurface(32, 32, PixelFormat::A8R8G8B8);
        auto heldTarget = held->createSurface(32, 32, PixelFormat::A8R8G8B8);
        // Two frames per case: the second starts from what the first left in the back buffer and
        // the target.
        for (int frame = 0; frame < 2; ++frame) {
            c.frame(*atOnce, atOnceTarget);
            // clearedPixels is a running total, so one frame's count is a difference.
            const std::uint64_t before = held->clearedPixels();
            held->holdClears(true);
            c.frame(*held, heldTarget);
            // The comparisons come after holdClears(false), so the pictures are checked once the
            // held frame is closed.
            held->holdClears(false);
            if (c.cleared != ~std::uint64_t{0}) {
                EXPECT_EQ(held->clearedPixels() - before, c.cleared) << "frame " << frame;
            }
            ASSERT_TRUE(std::equal(atOnce->backBuffer().pixels().begin(),
                                   atOnce->backBuffer().pixels().end(),
                                   held->backBuffer().pixels().begin()))
                << "frame " << frame;
            // The extra target is compared as well, not only the back buffers.
            ASSERT_TRUE(std::equal(atOnceTarget->pixels().begin(), atOnceTarget->pixels().end(),
                                   heldTarget->pixels().begin()))
                << "frame " << frame;
        }
    }
}

// The game's light target each frame: cleared, the map copied into it,
// sometimes a sprite over the copy, then shown. A copy the target still
// holds (neither the map nor that part of the target written since) is not
// drawn again, and every frame's pictures equal those of a device that
// draws everything.
TEST(SoftwareGraphicsDevice, ACopyTheTargetStillHoldsIsNotDrawnAgain) {
    struct Side {
        // Members initialise in declaration order, so device exists before map and light are
        // created from it.
        std::unique_ptr<SoftwareGraphicsDevice> device = makeDevice();
        SurfacePtr map = device->createSurface(32, 32, PixelFormat::X8R8G8B8);
        SurfacePtr light = device->createSurface(32, 32, PixelFormat::X8R8G8B8);
    };
    const struct {
        const char* name;
        bool mapChanges, spriteOverCopy, clearBesideCopy;
        // Whether the held device must draw the map copy this frame.
        bool drawnAgain;
    } kFrames[] = {
        {"the first", true, false, false, true},
        {"nothing changed", false, false, false, false},
        {"a pixel cleared beside the copy", false, false, true, false},
        {"the map changed", true, false, false, true},
        {"a sprite over the copy", false, true, false, false},
        {"the sprite's part copied again", false, false, false, true},
        {"quiet again", false, false, false, false},
    };
    Side atOnce;
    Side held;
    // The map's first clear is held too, so both sides start from a black map the held device
    // knows.
    held.device->holdClears(true);
    for (Side* side : {&atOnce, &held}) {
        side->device->setRenderTarget(side->map);
        side->device->clear(kClearTarget, 0xFF000000u);
        side->device->setRenderTarget(nullptr);
    }
    held.device->holdClears(false);
    int mapColour = 0;
    for (const auto& f : kFrames) {
        SCOPED_TRACE(f.name);
        // Each change moves the map sprite 3 pixels right, so a changed map really differs.
        if (f.mapChanges) ++mapColour;
        const auto frame = [&](SoftwareGraphicsDevice& d, Side& side) {
            d.setRenderTarget(side.map);
            if (f.mapChanges) {
                d.setBlendMode(BlendMode::Alpha);
                d.setTexture(coordTexture(4, 4));
                d.drawTriangles(sprite(mapColour * 3, 5, 4, 4));
            }
            d.setRenderTarget(side.light);
            if (f.clearBesideCopy) {
                // A one-pixel clear at (30, 30), outside the copy's pixels 2..25 by 2..21; the
                // viewport is then restored to the whole target.
                d.setViewport(Rect{30, 30, 31, 31});
                d.clear(kClearTarget, 0xFF00FF00u);
                d.setViewport(Rect{0, 0, 32, 32});
            }
            d.clear(kClearTarget, 0xFF000000u);
            d.setBlendMode(BlendMode::Alpha);
            d.setTexture(side.map);
            // Pixel x covers u from 2/32 + (x - 1.5)/32, so pixel 2 reads map texel 2: the copy is
            // one texel per pixel.
            d.drawTriangles(quad(1.5f, 1.5f, 25.5f, 21.5f, 2.0f / 32, 2.0f / 32, 26.0f / 32,
                                 22.0f / 32, 0xFFFFFFFFu));
            if (f.spriteOverCopy) {
                d.setTexture(coordTexture(4, 4));
                // A half-alpha sprite at 10..13 writes over part of the copy.
                d.drawTriangles(sprite(10, 10, 4, 4, 0x80FFFFFFu));
            }
            d.setRenderTarget(nullptr);
            d.clear(kClearTarget, 0xFF000000u);
            d.setTexture(side.light);
            d.drawTriangles(sprite(0, 0, 32, 32));
        };
        frame(*atOnce.device, atOnce);
        const std::uint64_t quadsBefore = held.device->rasterizer().counters().fastQuads;
        held.device->holdClears(true);
        frame(*held.device, held);
        held.device->holdClears(false);
        const std::uint64_t quads = held.device->rasterizer().counters().fastQuads - quadsBefore;
        // One quad each for a changed map, for a redrawn copy and for the sprite, plus the light
        // always drawn to the screen. For example, "the map changed" expects 1 + 1 + 0 + 1 = 3.
        const std::uint64_t expected =
            (f.mapChanges ? 1 : 0) + (f.drawnAgain ? 1 : 0) + (f.spriteOverCopy ? 1 : 0) + 1;
        EXPECT_EQ(quads, expected);
        // Colours, not stored words: a clear the held device found already
        // done leaves an X8 target's alpha bytes as they were made.
        for (const auto& [mine, theirs] :
             {std::pair{held.light, atOnce.light}, std::pair{held.map, atOnce.map}}) {
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x)
                    ASSERT_EQ(hex(mine->argb(x, y)), hex(theirs->argb(x, y))) << x << "," << y;
            }
        }
        // The back buffers must be equal word for word.
        ASSERT_TRUE(std::equal(held.device->backBuffer().pixels().begin(),
                               held.device->backBuffer().pixels().end(),
                               atOnce.device->backBuffer().pixels().begin()));
    }
}

// The game's whole map frame with its trail: two light targets taking
// turns, the map copied into the current one (sprites over it on some
// frames), the current one shown and the other blended over it at a
// quarter. While both hold the same copy of the map the trail blends a
// picture onto itself and is left out; every frame equals that of a
// device that draws everything.
TEST(SoftwareGraphicsDevice, ATrailThatBlendsAPictureOntoItselfIsLeftOut) {
    struct Side {
        std::unique_ptr<SoftwareGraphicsDevice> device = makeDevice();
        // Declared after device, so the device already exists when these initialisers run.
        SurfacePtr map = device->createSurface(64, 64, PixelFormat::X8R8G8B8);
        SurfacePtr light[2] = {device->createSurface(64, 64, PixelFormat::X8R8G8B8),
                               device->createSurface(64, 64, PixelFormat::X8R8G8B8)};
    };
    // Per frame: the map changes, a sprite on the light, the shown part's
    // left edge (the trail shows the last frame's).
    const struct {
        bool mapChanges, sprite;
        int left;
    } kFrames[] = {
        {true, false, 4}, {false, false, 4}, {false, false, 4}, {false, false, 4},
        {false, true, 4}, {false, false, 4}, {false, false, 6}, {false, false, 6},
        {true, false, 6}, {false, false, 6}, {false, false, 6}, {false, false, 6},
    };
    Side atOnce;
    Side held;
    std::uint64_t quadsAtOnce = 0;
    std::uint64_t quadsHeld = 0;
    // The first frame's trail uses its own left edge, since there is no earlier frame.
    int last = kFrames[0].left;
    int turn = 0;
    for (const auto& f : kFrames) {
        SCOPED_TRACE(turn);
        const auto frame = [&](SoftwareGraphicsDevice& d, Side& side) {
            d.setRenderTarget(side.map);
            // The map is cleared only on the first turn; later frames only add sprites to it.
            if (turn == 0) d.clear(kClearTarget, 0xFF000000u);
            if (f.mapChanges) {
                d.setBlendMode(BlendMode::Alpha);
                d.setTexture(coordTexture(8, 8));
                d.drawTriangles(sprite(turn + 3, 9, 8, 8));
            }
            // The lights alternate by turn: the current one is drawn this frame, and the previous
            // one holds the last frame's picture.
            const SurfacePtr& current = side.light[turn % 2];
            const SurfacePtr& previous = side.light[(turn + 1) % 2];
            d.setRenderTarget(current);
            d.clear(kClearTarget, 0xFF000000u);
            d.setBlendMode(BlendMode::Alpha);
            d.setTexture(side.map);
            // Covers pixels 0..47 by 0..39 with u 0..48/64 and v 0..40/64, a one-to-one copy of
            // the map's top-left block.
            d.drawTriangles(
                quad(-0.5f, -0.5f, 47.5f, 39.5f, 0, 0, 48.0f / 64, 40.0f / 64, 0xFFFFFFFFu));
            if (f.sprite) {
                d.setTexture(coordTexture(4, 4));
                d.drawTriangles(sprite(12, 12, 4, 4));
            }
            d.setRenderTarget(nullptr);
            d.clear(kClearTarget, 0xFF000000u);
            // Maps 32 by 24 screen pixels onto the light starting at column left and row 2, one
            // texel per pixel.
            const auto shown = [&](int left, std::uint32_t colour) {
                return quad(-0.5f, -0.5f, 31.5f, 23.5f, left / 64.0f, 2.0f / 64,
                            (left + 32) / 64.0f, 26.0f / 64, colour);
            };
            d.setTexture(current);
            d.drawTriangles(shown(f.left, 0xFFFFFFFFu));
            d.setTexture(previous);
            // The trail blends the previous light at alpha 0x40 over the shown current one, using
            // the last frame's left edge.
            d.drawTriangles(shown(last, 0x40FFFFFFu));
        };
        std::uint64_t before = atOnce.device->rasterizer().counters().fastQuads;
        frame(*atOnce.device, atOnce);
        quadsAtOnce += atOnce.device->rasterizer().counters().fastQuads - before;
        before = held.device->rasterizer().counters().fastQuads;
        held.device->holdClears(true);
        frame(*held.device, held);
        held.device->holdClears(false);
        quadsHeld += held.device->rasterizer().counters().fastQuads - before;
        ASSERT_TRUE(std::equal(held.device->backBuffer().pixels().begin(),
                               held.device->backBuffer().pixels().end(),
                               atOnce.device->backBuffer().pixels().begin()));
        last = f.left;
        ++turn;
    }
    // Quiet frames draw only the shown copy: the map copy and the trail go.
    EXPECT_LT(quadsHeld + 10, quadsAtOnce);
}

// A target cleared whole holds the colour outside what is drawn on it: the
// next held clear to that colour fills only the drawn part, and anything
// that may write it behind the device's back (asking for it as the render
// target) makes the device forget that.
TEST(SoftwareGraphicsDevice, AHeldClearFillsOnlyWhatWasDrawnSinceTheLastWholeClear) {
    auto d = makeDevice();
    auto target = d->createSurface(32, 32, PixelFormat::A8R8G8B8);
    // Each frame holds clears, clears the 32 by 32 target to black, draws one 4 by 4 sprite at
    // column x, row 8, and closes.
    const auto frame = [&](int x) {
        d->holdClears(true);
        d->setRenderTarget(target);
        d->clear(kClearTarget, 0xFF000000u);
        d->setBlendMode(BlendMode::Alpha);
        d->setTexture(coordTexture(4, 4));
        d->drawTriangles(sprite(x, 8, 4, 4));
        d->setRenderTarget(nullptr);
        d->holdClears(false);
    };
    frame(2);
    std::uint64_t before = d->clearedPixels();
    frame(20);
    // The second frame's clear only has to cover the first sprite at 2..5 by 8..11 and its margin.
    const std::uint64_t second = d->clearedPixels() - before;
    EXPECT_GT(second, 0u);
    EXPECT_LE(second, 8u * 8u) << "the first frame's sprite and its margin";
    // Everything but the new sprite at 20..23 must be black, so the old sprite was really cleared.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool sprite = x >= 20 && x < 24 && y >= 8 && y < 12;
            if (!sprite) {
                ASSERT_EQ(hex(target->at(x, y)), "FF000000") << x << "," << y;
            }
        }
    }
    d->setRenderTarget(target);
    // renderTarget() hands out a writable reference, after which the device can no longer rely on
    // the target's contents.
    Surface& written = d->renderTarget();
    written.set(30, 30, 0xFFFFFFFFu);
    d->setRenderTarget(nullptr);
    before = d->clearedPixels();
    frame(2);
    // So the next clear fills all 1024 pixels, and the stray white pixel at (30, 30) is cleared.
    EXPECT_EQ(d->clearedPixels() - before, 32u * 32u);
    EXPECT_EQ(hex(target->at(30, 30)), "FF000000");
}

// The next frame's held clear fills the box the last one drew in: the
// least and greatest positions of the vertices whose x and y are finite,
// widened for rounding (one pixel before, two after), or the whole target
// when the first vertex has a number that is not finite. Each vertex here
// is the only one at its extreme but v1, v3 and v6.
TEST(SoftwareGraphicsDevice, ADrawnBoxLeavesOutOnlyTheVerticesThatAreNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int vertex;  // -1: none
        bool onX;
        float value;
        std::uint64_t cleared;
    };
    // All: x 5.5 (v8) to 50.5 (v7), y 10.5 (v0) to 60.5 (v4): 4..53 x 9..63.
    const Case cases[] = {
        {-1, true, 0.0f, 49u * 54u}, {0, true, nan, 64u * 64u},
        {0, false, -inf, 64u * 64u}, {7, true, nan, 39u * 54u},  // x up to 40.5 (v5): 4..43
        {5, true, inf, 49u * 54u},                               // its neighbour v4 still counts
        {4, false, nan, 49u * 49u},                              // y up to 55.5 (v8): 9..58
        {8, false, -inf, 44u * 54u},  // the last, alone: x from 10.5: 9..53
    };
    // The box is widened by one pixel before and two after, as half-open ranges. With all vertices
    // finite, x 5.5..50.5 gives columns 4..53 (49) and y 10.5..60.5 gives rows 9..63 (54), so 49 ×
    // 54 = 2646 pixels. NaN in v7's x leaves v5's 40.5 as the largest x, giving 4..43, 39 columns.
    for (const Case& c : cases) {
        std::vector<Vertex> v = {
            {10.5f, 10.5f, 0xFFFFFFFFu, 0, 0}, {20.5f, 10.5f, 0xFFFFFFFFu, 0, 0},
            {10.5f, 20.5f, 0xFFFFFFFFu, 0, 0}, {30.5f, 12.5f, 0xFFFFFFFFu, 0, 0},
            {12.5f, 60.5f, 0xFFFFFFFFu, 0, 0}, {40.5f, 40.5f, 0xFFFFFFFFu, 0, 0},
            {11.5f, 11.5f, 0xFFFFFFFFu, 0, 0}, {50.5f, 11.5f, 0xFFFFFFFFu, 0, 0},
            {5.5f, 55.5f, 0xFFFFFFFFu, 0, 0}};
        // Replaces either x or y of one vertex, through a reference, with the case's value.
        if (c.vertex >= 0) (c.onX ? v[c.vertex].x : v[c.vertex].y) = c.value;
        auto d = makeDevice();
        auto target = d->createSurface(64, 64, PixelFormat::A8R8G8B8);
        const auto frame = [&](bool draw) {
            d->holdClears(true);
            d->setRenderTarget(target);
            d->clear(kClearTarget, 0xFF000000u);
            // Blending off and no texture, so only the vertices' positions matter to the count.
            d->setBlendMode(BlendMode::Off);
            d->setTexture(nullptr);
            if (draw) d->drawTriangles(v);
            d->setRenderTarget(nullptr);
            d->holdClears(false);
        };
        frame(true);
        const std::uint64_t before = d->clearedPixels();
        // This frame draws nothing, so its clear fills only the box the first frame's vertices
        // spanned.
        frame(false);
        EXPECT_EQ(d->clearedPixels() - before, c.cleared) << "vertex " << c.vertex;
    }
}

TEST(SoftwareGraphicsDevice, AClearOfATargetStillAsMadeToItsOwnColourWritesNothing) {
    // Selects the target, clears all of it and returns to the back buffer.
    const auto clearTo = [](SoftwareGraphicsDevice& d, const SurfacePtr& t, std::uint32_t argb) {
        d.setRenderTarget(t);
        d.clear(kClearTarget, argb);
        d.setRenderTarget(nullptr);
    };
    const struct {
        const char* name;
        PixelFormat format;
        bool held;
        std::function<void(SoftwareGraphicsDevice&, const SurfacePtr&)> before;
        std::uint32_t clear;
        std::uint64_t cleared;  // pixels the clear fills
        // The colour every pixel must read afterwards through argb.
        std::uint32_t everywhere;
    } kCases[] = {
        {"X8 to opaque black", PixelFormat::X8R8G8B8, false, nullptr, 0xFF000000u, 0, 0xFF000000u},
        {"X8 to transparent black", PixelFormat::X8R8G8B8, true, nullptr, 0u, 0, 0xFF000000u},
        {"A8 to transparent black", PixelFormat::A8R8G8B8, true, nullptr, 0u, 0, 0u},
        {"A8 to opaque black", PixelFormat::A8R8G8B8, false, nullptr, 0xFF000000u, 32 * 32,
         0xFF000000u},
        {"X8 to another colour", PixelFormat::X8R8G8B8, true, nullptr, 0xFF102030u, 32 * 32,
         0xFF102030u},
        {"written outside the device first", PixelFormat::X8R8G8B8, false,
         [](SoftwareGraphicsDevice& d, const SurfacePtr& t) {
             d.setRenderTarget(t);
             d.renderTarget().set(3, 3, 0xFFFFFFFFu);
             d.setRenderTarget(nullptr);
         },
         0xFF000000u, 32 * 32, 0xFF000000u},
        {"a clear to another colour held first", PixelFormat::A8R8G8B8, true,
         [](SoftwareGraphicsDevice& d, const SurfacePtr& t) {
             d.setRenderTarget(t);
             d.clear(kClearTarget, 0xFFFF0000u);
         },
         0u, 2 * 32 * 32, 0u},
    };
    // New surfaces hold zero words. An X8 target reads these as 0xFF000000, so clears to opaque or
    // transparent black write nothing. An A8 target matches only transparent black and needs all
    // 1024 pixels for opaque black.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto d = makeDevice();
        auto target = d->createSurface(32, 32, c.format);
        d->holdClears(c.held);
        // Writing through renderTarget() forces a whole fill. Holding a red clear first makes the
        // final zero clear count two whole fills: 2048.
        if (c.before) c.before(*d, target);
        clearTo(*d, target, c.clear);
        d->holdClears(false);
        // New device per case, and creating the surface adds nothing to the count, so this is the
        // case's total.
        EXPECT_EQ(d->clearedPixels(), c.cleared);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(hex(target->argb(x, y)), hex(c.everywhere)) << x << "," << y;
        }
    }

    // Held, the untouched target counts as cleared whole: the next frame's
    // clear fills only what was drawn on it.
    auto d = makeDevice();
    auto target = d->createSurface(32, 32, PixelFormat::X8R8G8B8);
    d->holdClears(true);
    d->setRenderTarget(target);
    d->clear(kClearTarget, 0xFF000000u);
    d->setBlendMode(BlendMode::Alpha);
    d->setTexture(coordTexture(4, 4));
    d->drawTriangles(sprite(2, 8, 4, 4));
    // A second clear in the same held run: the first counted the untouched target as cleared
    // whole, so this one needs only the sprite's box.
    d->clear(kClearTarget, 0xFF000000u);
    d->setRenderTarget(nullptr);
    d->holdClears(false);
    EXPECT_GT(d->clearedPixels(), 0u);
    // The box around the sprite at 2..5 by 8..11 is at most 8 by 8.
    EXPECT_LE(d->clearedPixels(), 8u * 8u);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(hex(target->argb(x, y)), "FF000000") << x << "," << y;
    }
}

TEST(SoftwareGraphicsDevice, AFrameStorageThatComesBackIsClearedOnlyWhereItsFrameDrew) {
    // The window's side of the hand-over, as the mailbox trades buffers: a
    // post swaps the finished frame into the slot, a take swaps the shown
    // buffer out of it. Some frames are dropped untaken, and once the
    // window gives back a buffer it painted (against its word): the device
    // must see that the storage is not the frame it knew.
    auto d = makeDevice();
    auto reference = makeDevice();
    PixelWords handOver;
    PixelWords slot;
    PixelWords shown;
    // Draws a 6 by 6 sprite except when k % 5 == 4; those frames only clear.
    const auto frame = [](SoftwareGraphicsDevice& device, int k) {
        device.holdClears(true);
        device.setRenderTarget(nullptr);
        device.clear(kClearTarget, 0xFF000000u);
        if (k % 5 != 4) {
            device.setBlendMode(BlendMode::Alpha);
            device.setTexture(coordTexture(6, 6));
            device.drawTriangles(sprite((k * 7) % 50, (k * 5) % 36, 6, 6));
        }
        device.holdClears(false);
    };
    // 64 × 48 = 3072, the count of a clear that spares nothing.
    const std::uint64_t whole = 64u * 48u;
    std::uint64_t lastCleared = 0;
    int spared = 0;
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const std::uint64_t before = d->clearedPixels();
        frame(*d, k);
        // The reference device never hands its buffer over, so its picture is the expected one.
        frame(*reference, k);
        lastCleared = d->clearedPixels() - before;
        if (lastCleared < whole) ++spared;
        // Read from what the window gets: asking the device for its back
        // buffer would make it forget what it knows.
        ASSERT_EQ(d->handOverBackBuffer(handOver), (Rect{0, 0, 64, 48}));
        const Surface& theirs = reference->backBuffer();
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Row-major, 64 words per row.
                const std::uint32_t mine = handOver[static_cast<std::size_t>(y * 64 + x)];
                // Stored X8 words may carry any top byte, so alpha is forced to 0xFF before the
                // colours are compared.
                ASSERT_EQ(hex(mine | 0xFF000000u), hex(theirs.argb(x, y))) << x << "," << y;
            }
        }
        // On the first post the slot is empty, so handOver comes back empty and is refilled with
        // zeros of frame size, a storage the device never drew.
        handOver.swap(slot);  // post
        if (handOver.size() != slot.size()) handOver.assign(slot.size(), 0);
        // Frames with k % 3 == 1 are not taken, so the next post gives back the storage of the
        // frame just posted.
        if (k % 3 != 1) shown.swap(slot);  // take
        // The painted buffer stays in the slot until a later post hands it back to the device.
        if (k == 13) std::fill(slot.begin(), slot.end(), 0xFFFFFFFFu);
    }
    // At least 12 of the 24 frames must clear less than the whole, including the last.
    EXPECT_GE(spared, 12) << "a storage that came back was cleared whole";
    EXPECT_LT(lastCleared, whole);
}

}  // namespace
}  // namespace qel
