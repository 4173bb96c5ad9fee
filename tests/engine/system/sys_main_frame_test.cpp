// One whole frame through the application's draw with the real resource,
// camera, light and render subsystems on the software device: the default
// viewport clears the back buffer, a second viewport clears its target
// once, and queued commands of every kind run in their order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/graphics_device.h"
#include "engine/math/color.h"
#include "engine/render/method_buffer.h"
#include "engine/render/render_method.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/viewport.h"
#include "engine/resource/render_target.h"
#include "engine/resource/sys_resource.h"
#include "engine/system/sys_main.h"
#include "engine/system/window.h"
#include "software/gfx/software_graphics_device.h"
#include "software/headless/headless_window.h"

namespace qel {
namespace {

using Log = std::vector<std::string>;

class FrameMethod : public RenderMethod {
public:
    QEL_CLASS(FrameMethod, RenderMethod, Pool::RenderCommands);
    void execute() override { log->push_back(tag); }
    bool isSprite() const override { return sprite; }
    Log* log = nullptr;
    std::string tag;
    bool sprite = false;
};

bool noScene() {
    return true;
}

TEST(SysMainFrame, ViewportsClearAndEveryKindRunsInOrder) {
    SysMain app;
    app.setSubsystem(SysMain::kSlotInput, nullptr);
    app.setSubsystem(SysMain::kSlotTask, nullptr);
    app.setSceneHook(&noScene);
    app.setDeviceFactory([](int, int w, int h) {
        SoftwareGraphicsDevice::Created made = SoftwareGraphicsDevice::create(w, h);
        return SysMain::CreatedDevice{std::move(made.device), made.error};
    });
    StartParams params;
    params.width = 800;
    params.height = 600;
    ASSERT_TRUE(app.createDevice(params));
    ASSERT_TRUE(app.init());
    GraphicsDevice& device = *app.device();
    SysRender& render = SysRender::instance();
    SysCamera& camera = SysCamera::instance();

    RenderTarget* target =
        SysResource::instance().createRenderTarget(64, 32, PixelFormat::A8R8G8B8);
    ASSERT_NE(target, nullptr);
    auto* viewport = new Viewport(Viewport::Rect{}, 1, 0, target, 0.0f, 1.0f);
    viewport->setClear(1, kClearTarget, 0xFF00FF00u, 1.0f, 0);
    camera.setViewport(1, viewport);

    Log log;
    const auto queue = [&](const char* tag, std::uint32_t kind, int slot, bool sprite = false) {
        FrameMethod* m = MethodBuffer<FrameMethod>::instance().get();
        m->log = &log;
        m->tag = tag;
        m->sprite = sprite;
        render.pushMethod(kind, slot, 0, m);
    };
    for (int frame = 0; frame < 2; ++frame) {
        device.backBuffer().fill(0xFFFFFFFFu);
        target->colorFill(0xFFFF0000u);
        queue("text", 9, 0);
        queue("sprite top", 10, 0, true);
        queue("line", 8, 0);
        queue("sprite late", 7, 0, true);
        queue("model late", 5, 0);
        queue("sprite middle", 6, 0, true);
        queue("model", 3, 0);
        queue("sprite", 1, 0, true);
        queue("set-up", 0, 0);
        queue("target text", 9, 1);
        queue("unsorted", 9, 48);
        app.draw();
        const Log expected = {"unsorted", "target text", "set-up",        "sprite",
                              "model",    "model late",  "sprite middle", "sprite late",
                              "line",     "text",        "sprite top"};
        EXPECT_EQ(log, expected) << "frame " << frame;
        log.clear();
        EXPECT_EQ(device.backBuffer().argb(400, 300), 0xFF000040u) << "frame " << frame;
        // Cleared the first time only.
        EXPECT_EQ(target->getTarget()->getSurface()->at(10, 10),
                  frame == 0 ? 0xFF00FF00u : 0xFFFF0000u)
            << "frame " << frame;
    }

    camera.setViewport(1, nullptr);
    delete target;
    app.term();
    SysResource::instance().setDevice(nullptr);
    camera.setDevice(nullptr);
    render.setDevice(nullptr);
}

// Paints a rectangle of the back buffer in one colour when executed.
class PaintMethod : public RenderMethod {
public:
    QEL_CLASS(PaintMethod, RenderMethod, Pool::RenderCommands);
    void execute() override {
        device->setViewport(rect);
        device->clear(kClearTarget, colour);
    }
    GraphicsDevice* device = nullptr;
    Rect rect;
    std::uint32_t colour = 0;
};

// Each frame reaches the window whole, handed over without a copy, and the
// back buffer keeps its picture for the next frame as a copying
// presentation keeps it: a frame that does not clear it draws over the last.
TEST(SysMainFrame, EachFrameReachesTheWindowWholeAndTheNextDrawsOverIt) {
    SysMain app;
    app.setSubsystem(SysMain::kSlotInput, nullptr);
    app.setSubsystem(SysMain::kSlotTask, nullptr);
    app.setSceneHook(&noScene);
    app.setThrottled(false);
    HeadlessWindow window;
    app.setWindowBackend(&window);
    app.setDeviceFactory([](int, int w, int h) {
        SoftwareGraphicsDevice::Created made = SoftwareGraphicsDevice::create(w, h);
        return SysMain::CreatedDevice{std::move(made.device), made.error};
    });
    StartParams params;
    params.width = 320;
    params.height = 240;
    ASSERT_TRUE(app.createDevice(params));
    ASSERT_TRUE(app.init());
    GraphicsDevice& device = *app.device();
    const auto paint = [&](Rect rect, std::uint32_t colour) {
        PaintMethod* m = MethodBuffer<PaintMethod>::instance().get();
        m->device = &device;
        m->rect = rect;
        m->colour = colour;
        SysRender::instance().pushMethod(9, 0, 0, m);
    };
    const auto shown = [&](int x, int y) {
        return window.lastFrame()
            .pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
    };
    const Rect left{10, 10, 20, 20};
    const Rect right{100, 10, 110, 20};

    // Cleared by the default viewport each frame.
    paint(left, 0xFF0000FFu);
    app.renderFrame();
    paint(right, 0xFF00FF00u);
    app.renderFrame();
    ASSERT_EQ(window.framesPosted(), 2);
    ASSERT_EQ(window.lastFrame().pixels.size(), 320u * 240u);
    EXPECT_EQ(shown(105, 15), 0xFF00FF00u);
    EXPECT_EQ(shown(15, 15), 0xFF000040u) << "the first frame's rectangle was cleared";
    EXPECT_EQ(device.backBuffer().at(105, 15), 0xFF00FF00u) << "the back buffer shows the frame";

    // No clear: the next frame draws over the one handed over.
    SysCamera::instance().getViewport(0)->clearMode = 0;
    paint(left, 0xFFFF0000u);
    app.renderFrame();
    EXPECT_EQ(window.framesPosted(), 3);
    EXPECT_EQ(shown(15, 15), 0xFFFF0000u);
    EXPECT_EQ(shown(105, 15), 0xFF00FF00u) << "the last frame's picture kept";
    EXPECT_EQ(shown(200, 200), 0xFF000040u);
    EXPECT_EQ(device.backBuffer().at(105, 15), 0xFF00FF00u);

    app.term();
    SysResource::instance().setDevice(nullptr);
    SysCamera::instance().setDevice(nullptr);
    SysRender::instance().setDevice(nullptr);
}

// A window nobody sees: the frame's picture is left out, but drawing its
// update queued (a script writing into a window's picture) is carried out
// in that frame, in its order among the frames' drawing; nothing is shown.
TEST(SysMainFrame, AHiddenWindowDrawsOnlyWhatItsFrameQueuedAndShowsNothing) {
    SysMain app;
    app.setSubsystem(SysMain::kSlotInput, nullptr);
    app.setSubsystem(SysMain::kSlotTask, nullptr);
    app.setSceneHook(&noScene);
    app.setThrottled(false);
    HeadlessWindow backend;
    Window window;
    app.setWindow(&window);
    app.setWindowBackend(&backend);
    app.setDeviceFactory([](int, int w, int h) {
        SoftwareGraphicsDevice::Created made = SoftwareGraphicsDevice::create(w, h);
        return SysMain::CreatedDevice{std::move(made.device), made.error};
    });
    StartParams params;
    params.width = 320;
    params.height = 240;
    ASSERT_TRUE(app.createDevice(params));
    ASSERT_TRUE(app.init());
    GraphicsDevice& device = *app.device();
    const auto paint = [&](Rect rect, std::uint32_t colour) {
        PaintMethod* m = MethodBuffer<PaintMethod>::instance().get();
        m->device = &device;
        m->rect = rect;
        m->colour = colour;
        SysRender::instance().pushMethod(9, 0, 0, m);
    };
    const Rect spot{10, 10, 20, 20};

    app.renderFrame();
    ASSERT_EQ(backend.framesPosted(), 1);
    window.onShown(false);
    device.backBuffer().fill(0xFF123456u);
    app.renderFrame();
    EXPECT_EQ(device.backBuffer().at(100, 100), 0xFF123456u) << "nothing drawn, not even a clear";
    paint(spot, 0xFFFF0000u);
    app.renderFrame();
    EXPECT_EQ(device.backBuffer().at(15, 15), 0xFFFF0000u) << "the queued drawing was done";
    EXPECT_EQ(SysRender::instance().sortedQueue().count(), 0u) << "and nothing waits";
    EXPECT_EQ(backend.framesPosted(), 1) << "nothing shown";

    window.onShown(true);
    paint(spot, 0xFF00FF00u);
    app.renderFrame();
    EXPECT_EQ(backend.framesPosted(), 2);
    EXPECT_EQ(backend.lastFrame().pixels[15 * 320 + 15], 0xFF00FF00u);

    app.term();
    SysResource::instance().setDevice(nullptr);
    SysCamera::instance().setDevice(nullptr);
    SysRender::instance().setDevice(nullptr);
}

// Draws, in the frame's draw pass, whatever the test asks for.
class Painter : public SysBase {
public:
    QEL_CLASS_WITHOUT_FACTORY(Painter, SysBase, Pool::System);
    void draw() override { paint(); }
    std::function<void()> paint;
};

// Keeping unchanged pictures: a frame that would leave every target and the
// back buffer as they are is neither drawn nor handed over; any change of
// what a frame draws, of a texture it reads, or of a target it draws into
// though nothing reads it yet, draws it.
TEST(SysMainFrame, AFrameThatChangesNothingIsLeftOutAndAnyChangeIsDrawn) {
    SysMain app;
    app.setSubsystem(SysMain::kSlotInput, nullptr);
    app.setSubsystem(SysMain::kSlotTask, nullptr);
    app.setSceneHook(&noScene);
    app.setThrottled(false);
    app.setKeepUnchangedPictures(true);
    HeadlessWindow window;
    app.setWindowBackend(&window);
    app.setDeviceFactory([](int, int w, int h) {
        SoftwareGraphicsDevice::Created made = SoftwareGraphicsDevice::create(w, h);
        return SysMain::CreatedDevice{std::move(made.device), made.error};
    });
    StartParams params;
    params.width = 320;
    params.height = 240;
    ASSERT_TRUE(app.createDevice(params));
    ASSERT_TRUE(app.init());
    SysResource& resources = SysResource::instance();
    SysCamera& camera = SysCamera::instance();

    // The source picture, the map (drawn from the source only when asked,
    // never cleared, shown on screen), a side target (drawn when asked,
    // shown only when asked), two light targets that take turns as a
    // viewport's target, cleared at every apply, as the field's trail does,
    // and a panel cleared once and drawn whenever it is redrawn, as the
    // status panel is.
    const auto makeTarget = [&](std::uint32_t argb) {
        RenderTarget* target = resources.createRenderTarget(16, 16, PixelFormat::X8R8G8B8);
        target->colorFill(argb);
        return target;
    };
    RenderTarget* source = makeTarget(0xFF0000FFu);
    RenderTarget* map = makeTarget(0xFF000000u);
    RenderTarget* side = makeTarget(0xFF000000u);
    RenderTarget* light[2] = {makeTarget(0), makeTarget(0)};
    RenderTarget* panel = makeTarget(0xFF000000u);
    auto* mapView = new Viewport(Viewport::Rect{}, 1, 0, map, 0.0f, 1.0f);
    camera.setViewport(1, mapView);
    auto* sideView = new Viewport(Viewport::Rect{}, 1, 1, side, 0.0f, 1.0f);
    camera.setViewport(2, sideView);
    auto* lightView = new Viewport(Viewport::Rect{}, 1, 2, light[0], 0.0f, 1.0f);
    lightView->setClear(2, kClearTarget, 0xFF000000u, 1.0f, 0);
    camera.setViewport(3, lightView);
    auto* panelView = new Viewport(Viewport::Rect{}, 1, 3, panel, 0.0f, 1.0f);
    camera.setViewport(4, panelView);

    struct Scene {
        float dotX = 100.0f;
        std::uint32_t dotColour = 0xFFFFFFFFu;
        bool drawMap = true;    // once
        bool drawSide = false;  // once
        bool showSide = false;
        bool unknown = false;
        bool redrawPanel = false;  // once
        int turn = 0;
    } scene;
    Log log;
    const auto sprite = [](ResTexture* texture, float x, float y, int size, std::uint32_t argb,
                           int viewport) {
        SpriteDesc desc;
        desc.set(texture, x, y, 0, 0, size, size, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color(argb), 0,
                 false);
        SysRenderSprite::instance().draw(desc, viewport);
    };
    Painter painter;
    painter.paint = [&] {
        if (scene.drawMap) sprite(source->getTarget(), 0, 0, 16, 0xFFFFFFFFu, 1);
        if (scene.drawSide) sprite(source->getTarget(), 0, 0, 16, 0xFFFFFFFFu, 2);
        if (scene.redrawPanel) {
            panelView->setClear(1, kClearTarget, 0xFF000000u, 1.0f, 0);
            sprite(source->getTarget(), 0, 0, 16, 0xFFFFFFFFu, 4);
        }
        scene.drawMap = scene.drawSide = scene.redrawPanel = false;
        // The light targets take turns; the screen shows this turn's light
        // and the last turn's beside it.
        RenderTarget* now = light[scene.turn % 2];
        RenderTarget* last = light[(scene.turn + 1) % 2];
        lightView->setRect(now, Viewport::Rect{});
        ++scene.turn;
        sprite(map->getTarget(), 0, 0, 16, 0xFFFFFFFFu, 3);
        sprite(map->getTarget(), 10, 10, 16, 0xFFFFFFFFu, 0);
        sprite(now->getTarget(), 40, 10, 16, 0xFFFFFFFFu, 0);
        sprite(last->getTarget(), 60, 10, 16, 0xFFFFFFFFu, 0);
        sprite(nullptr, scene.dotX, 100, 4, scene.dotColour, 0);
        if (scene.showSide) sprite(side->getTarget(), 200, 10, 16, 0xFFFFFFFFu, 0);
        sprite(panel->getTarget(), 250, 100, 16, 0xFFFFFFFFu, 0);
        if (scene.unknown) {
            FrameMethod* m = MethodBuffer<FrameMethod>::instance().get();
            m->log = &log;
            m->tag = "unknown";
            SysRender::instance().pushMethod(9, 0, 0, m);
        }
    };
    ASSERT_GE(app.addSystem(&painter), 0);

    const auto shown = [&](int x, int y) {
        return window.lastFrame()
            .pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawn;
        int x, y;  // a pixel to look at, and what it shows
        std::uint32_t argb;
    };
    const Step steps[] = {
        {"the first frame", [] {}, true, 15, 15, 0xFF0000FFu},
        {"the light's second target, first drawn", [] {}, true, 65, 15, 0xFF0000FFu},
        {"nothing changed", [] {}, false, 101, 101, 0xFFFFFFFFu},
        {"nothing changed, the other light's turn", [] {}, false, 45, 15, 0xFF0000FFu},
        {"a sprite moved", [&] { scene.dotX = 150; }, true, 151, 101, 0xFFFFFFFFu},
        {"as it was", [] {}, false, 101, 101, 0xFF000040u},
        {"a sprite's colour", [&] { scene.dotColour = 0xFFFF0000u; }, true, 151, 101, 0xFFFF0000u},
        {"a texture nobody reads now refilled", [&] { source->colorFill(0xFF00FF00u); }, false, 15,
         15, 0xFF0000FFu},
        {"the map drawn from it", [&] { scene.drawMap = true; }, true, 15, 15, 0xFF00FF00u},
        {"the map's change reaches the other light", [] {}, true, 45, 15, 0xFF00FF00u},
        {"settled: both lights hold the new map", [] {}, false, 65, 15, 0xFF00FF00u},
        {"a target drawn that nobody reads yet", [&] { scene.drawSide = true; }, true, 205, 15,
         0xFF000040u},
        {"then shown", [&] { scene.showSide = true; }, true, 205, 15, 0xFF00FF00u},
        {"a command that cannot describe itself", [&] { scene.unknown = true; }, true, 205, 15,
         0xFF00FF00u},
        {"and again", [] {}, true, 205, 15, 0xFF00FF00u},
        {"without it: every target's pixels were forgotten", [&] { scene.unknown = false; }, true,
         205, 15, 0xFF00FF00u},
        {"the other light, known again once drawn", [] {}, true, 205, 15, 0xFF00FF00u},
        {"unchanged", [] {}, false, 15, 15, 0xFF00FF00u},
        {"the panel redrawn", [&] { scene.redrawPanel = true; }, true, 255, 105, 0xFF00FF00u},
        {"the panel redrawn as it was", [&] { scene.redrawPanel = true; }, false, 255, 105,
         0xFF00FF00u},
        // The clear once went with the frame left out: the next frame run
        // does not clear the panel again.
        {"then a sprite moved", [&] { scene.dotX = 120; }, true, 255, 105, 0xFF00FF00u},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const int posted = window.framesPosted();
        const std::uint64_t left = app.unchangedFrames();
        app.update();
        app.renderFrame();
        EXPECT_EQ(window.framesPosted() - posted, step.drawn ? 1 : 0);
        EXPECT_EQ(app.unchangedFrames() - left, step.drawn ? 0u : 1u);
        EXPECT_EQ(shown(step.x, step.y), step.argb);
    }
    EXPECT_EQ(log.size(), 2u) << "the unknown command ran in each frame that had it";
    EXPECT_EQ(side->getTarget()->getSurface()->at(5, 5), 0xFF00FF00u);

    for (int slot = 1; slot <= 4; ++slot) camera.setViewport(slot, nullptr);
    for (RenderTarget* target : {source, map, side, light[0], light[1], panel}) delete target;
    app.term();
    resources.setDevice(nullptr);
    camera.setDevice(nullptr);
    SysRender::instance().setDevice(nullptr);
}

}  // namespace
}  // namespace qel
