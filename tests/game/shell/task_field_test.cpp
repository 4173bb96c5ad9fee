// The map view: the shown rectangle and its ease, the zoom modes under the
// Tab key and the scripts' count, and the pixels the field target, the light
// target and the screen get from remembered, changed and animating cells.
#include "game/shell/task_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "engine/gfx/surface.h"
#include "game/shell/global_functions.h"
#include "game/shell/settings.h"
#include "game/world/game_data.h"
#include "game/world/global_record.h"
#include "game/world/objects/field_view.h"
#include "game/world/objects/object_anim.h"
#include "game/world/objects/object_manager.h"
#include "platform/image/png_writer.h"
#include "platform/image/stb_image_decoder.h"
#include "tests/game/shell/ui/shell_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

using Rect = TaskField::Rect;

// The table pairs a scale and a position in the 800 x 480 texture with the rectangle viewRect
// returns. Width and height are the texture's divided by the scale, so scale 2 gives 400 x 240.
// The rectangle is kept inside the texture, so the last cell (784, 464) gives left 400 and top
// 240, the largest that still fit.
TEST(TaskFieldRect, FollowsThePositionInsideTheTextureForEachScale) {
    resetSettings();  // chips 16 x 16, texture and drawing 800 x 480
    // NaN and infinity join zero and negative scales as inputs that fall back to a scale of 1, and
    // so to the whole 800 x 480 texture.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float scale, x, y;
        Rect want;
    } cases[] = {
        {"whole map", 1.0f, 400, 240, {0, 0, 800, 480}},
        {"zoomed in, centred", 2.0f, 400, 240, {192, 104, 400, 240}},
        {"near the top-left edge", 2.0f, 0, 0, {0, 0, 400, 240}},
        {"last cell", 2.0f, 784, 464, {400, 240, 400, 240}},
        {"half a pixel rounds away from zero", 2.0f, 400.5f, 239.5f, {193, 104, 400, 240}},
        {"wider than the texture starts at 0", 0.5f, 400, 240, {0, 0, 1600, 960}},
        {"scale 0 counts as 1", 0.0f, 400, 240, {0, 0, 800, 480}},
        {"negative scale counts as 1", -2.0f, 400, 240, {0, 0, 800, 480}},
        {"NaN counts as 1", nan, 400, 240, {0, 0, 800, 480}},
        {"infinity counts as 1", inf, 400, 240, {0, 0, 800, 480}},
        {"a tiny rectangle is one pixel", 1e9f, 400, 240, {392, 224, 1, 1}},
    };
    // Two rows show the rounding. Moving x by half a pixel moves left from 192 to 193, rounding
    // away from zero. At scale 1e9, 800 / 1e9 would round to nothing, yet the rectangle keeps one
    // pixel on each side.
    for (const Case& c : cases) {
        const Rect got = TaskField::viewRect(c.scale, c.x, c.y);
        EXPECT_EQ(got, c.want) << c.name << ": " << got.left << "," << got.top << " " << got.width
                               << "x" << got.height;
    }
}

// shownRect moves between the rectangle at scale 1 (factor 0) and the one at scale 2 (factor 1)
// around (400, 240); factors below 0 or above 1 give the end rectangles. Factor 0.5 gives 600 x
// 360, midway in size, but 0.25 gives 741 wide, 800 - 400 x 0.1464, so the ease is not a straight
// line in the factor.
TEST(TaskFieldRect, EasesBetweenTheTwoScalesAndMagnifiesToTheDrawnWidth) {
    resetSettings();
    struct Case {
        float factor;
        Rect want;
    } cases[] = {
        {-1.0f, {0, 0, 800, 480}},    {0.0f, {0, 0, 800, 480}},
        {0.25f, {28, 15, 741, 445}},  // k = 0.1464...
        {0.5f, {96, 52, 600, 360}},   {1.0f, {192, 104, 400, 240}},
        {3.0f, {192, 104, 400, 240}},
    };
    for (const Case& c : cases) {
        const Rect got = TaskField::shownRect(c.factor, 400, 240);
        EXPECT_EQ(got, c.want) << c.factor << ": " << got.left << "," << got.top << " " << got.width
                               << "x" << got.height;
    }
    // shownScale is the drawn width over the rectangle's width: 800 / 600 for the halfway
    // rectangle.
    EXPECT_FLOAT_EQ(TaskField::shownScale({0, 0, 600, 360}), 800.0f / 600.0f);
    // With no drawn width the quotient would be 0, which the next expectation turns into 1;
    // resetSettings afterwards restores the 800 for later tests.
    DUNGEON_DRAW_WIDTH = 0;
    EXPECT_FLOAT_EQ(TaskField::shownScale({0, 0, 600, 360}), 1.0f) << "a scale of 0 counts as 1";
    resetSettings();
}

// Builds a tiny world for the map view: a 200 x 120 texture of 4 x 4 chips holds 50 x 30 cells,
// drawn to a 64 x 48 screen. Every cell starts unseen, with zoom mode 0 and zoom off, before each
// test.
class TaskFieldTest : public shell_test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        resources().setImageDecoder(&decoder_);
        // Four 4 x 4 chips in a row: red, green, blue, grey.
        qel::Surface sheet(16, 4, qel::PixelFormat::A8R8G8B8);
        // Chip n of the sheet is the colour at x / 4 == n, so remember(..., 1) paints green,
        // remember(..., 2) blue and remember(..., 3) grey.
        const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) sheet.set(x, y, colours[x / 4]);
        const auto png = qel::PngWriter::encode(sheet);
        // The PNG goes into the scratch folder, and its path becomes RES_TEX_CHIP, which is
        // decoded through the stb decoder set above.
        RES_TEX_CHIP = scratch_.put("chips.png", std::string(png.begin(), png.end()));
        CHIP_WIDTH = CHIP_HEIGHT = 4;
        DUNGEON_TEX_WIDTH = 200;
        DUNGEON_TEX_HEIGHT = 120;
        DUNGEON_DRAW_WIDTH = 64;  // the device's screen
        DUNGEON_DRAW_HEIGHT = 48;
        // Blur off keeps one light target; BlurMakesItsSecondTargetOnlyAtStart relies on this
        // until it switches blur on.
        FIELD_BLUR_ENABLE = false;
        game().getFieldView()->clear();
        game().getGlobalRecord()->init();
        game().getGlobalRecord()->setZoomMode(0);
        game().getGlobalRecord()->setZoom(false);
    }
    // Objects and cells are cleared before the field is killed, and one more frame runs so the
    // kill takes effect before the fixture tears the task tree down.
    void TearDown() override {
        game().getObjectManager()->clearAll();
        game().getFieldView()->clear();
        if (TaskField* field = TaskField::current()) field->kill();
        frame();
        ShellFixture::TearDown();
        resources().setImageDecoder(nullptr);
    }
    static GameData& game() { return GameData::instance(); }
    // Marks a cell remembered, and changed by default, giving it the chip with white light. With
    // changed = false the chip is replaced without the mark that makes the next frame draw it.
    static void remember(int x, int y, int chip, bool changed = true) {
        FieldView::INFO* info = game().getFieldView()->getInfo(x, y);
        info->flag = FieldView::FLAG_MEMORY | (changed ? FieldView::FLAG_CHANGED : 0);
        info->chipLight = {static_cast<std::uint8_t>(chip), 0, Color::WHITE};
    }
    static void forget(int x, int y) {
        // Leaves only FLAG_CHANGED, so the cell is no longer remembered but is drawn once more, as
        // black.
        game().getFieldView()->getInfo(x, y)->flag = FieldView::FLAG_CHANGED;
    }
    static void settle() {
        // Clears the changed mark everywhere, so the next frame draws only what a test changes
        // afterwards.
        for (FieldView::INFO& info : cells()) info.flag &= ~FieldView::FLAG_CHANGED;
    }
    static std::span<FieldView::INFO> cells() {
        // Treats the cell infos as one array of kCellCount entries beginning at cell (0, 0).
        return {game().getFieldView()->getInfo(0, 0), FieldView::kCellCount};
    }
    // The centre pixel of a cell in a picture of the whole map.
    static std::uint32_t cell(const qel::Surface& s, int x, int y) {
        // With 4 x 4 chips, cell (x, y) covers pixels x*4 to x*4+3, so x*4+2 lies inside it away
        // from the edges; cell (3, 2) is pixel (14, 10).
        return s.argb(x * 4 + 2, y * 4 + 2);
    }
    TaskField* startField() {
        TaskField* field = TaskField::start(nullptr);
        EXPECT_NE(field, nullptr);
        frame();  // init, first draw
        return field;
    }

    qel::test::ScratchFolder scratch_;
    qel::StbImageDecoder decoder_;
};

TEST_F(TaskFieldTest, RemembersCellsInTheFieldAndShowsThemOnTheScreen) {
    remember(1, 1, 1);
    remember(49, 29, 2);
    remember(3, 2, 3);
    TaskField* field = startField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(TaskField::current(), field);
    EXPECT_EQ(game().getField(), field);
    const qel::Surface& map = *field->fieldTarget()->getTarget()->getSurface();
    EXPECT_EQ(cell(map, 1, 1), 0xFF00FF00u);
    // Cell (49, 29) is the last of the 50 x 30 cells, pixels 196 to 199 by 116 to 119, so two of
    // its pixels are checked, the second at the texture's far corner.
    EXPECT_EQ(map.argb(196, 116), 0xFF0000FFu) << "cell (49, 29) at its chip's place";
    EXPECT_EQ(map.argb(199, 119), 0xFF0000FFu);
    EXPECT_EQ(cell(map, 3, 2), 0xFF808080u);
    EXPECT_EQ(cell(map, 2, 2), 0xFF000000u) << "an unseen cell stays black";

    // No player: the rectangle of pixel (0, 0), the map's top-left corner.
    EXPECT_EQ(field->lastShown(), (Rect{0, 0, 64, 48}));
    // The shown rectangle is 64 x 48, the screen's own size, so the screen holds the map's
    // top-left corner at scale 1 and cell() reads the same cells there as in the map.
    const qel::Surface& screen = device_->backBuffer();
    EXPECT_EQ(cell(screen, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(cell(screen, 3, 2), 0xFF808080u);
    EXPECT_EQ(cell(screen, 2, 2), 0xFF000000u);
}

TEST_F(TaskFieldTest, DrawsOnlyChangedCellsUntilARedraw) {
    remember(1, 1, 1);
    remember(2, 1, 1);
    TaskField* field = startField();
    ASSERT_NE(field, nullptr);
    const qel::Surface& map = *field->fieldTarget()->getTarget()->getSurface();
    settle();

    // A seen cell whose picture changed without the mark keeps its old one.
    remember(1, 1, 0, false);
    // A cell forgotten is blanked; a changed one drawn afresh.
    forget(2, 1);
    remember(4, 4, 3);
    frame();
    // Cell (1, 1) still shows green, chip 1, though its info now says chip 0, because only cells
    // marked changed were drawn this frame.
    EXPECT_EQ(cell(map, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(cell(map, 2, 1), 0xFF000000u);
    EXPECT_EQ(cell(map, 4, 4), 0xFF808080u);

    settle();
    // C_Redraw takes every remembered cell whether marked or not, so cell (1, 1) now gets its red
    // chip 0 even after settle cleared all marks.
    C_Redraw();
    frame();
    EXPECT_EQ(cell(map, 1, 1), 0xFFFF0000u) << "the redraw takes every remembered cell";
    EXPECT_EQ(cell(map, 4, 4), 0xFF808080u);

    // Clearing the map forgets every cell and blanks the picture.
    C_ClearMap();
    // C_ClearMap zeroes the flags at once, before any frame; the next frame then blanks the
    // picture.
    EXPECT_EQ(game().getFieldView()->getInfo(4, 4)->flag, 0u);
    frame();
    EXPECT_EQ(cell(map, 1, 1), 0xFF000000u);
    EXPECT_EQ(cell(map, 4, 4), 0xFF000000u);
}

TEST_F(TaskFieldTest, AnimatingObjectsDrawOverTheMapOnTheScreen) {
    remember(2, 2, 3);
    TaskField* field = startField();
    ASSERT_NE(field, nullptr);
    // The object's chip (2, 0) is blue. Force-drawn and waiting 30 frames, it is animating, so it
    // is drawn at cell (2, 2) on the screen only.
    auto* object = new ObjectAnim("lamp", Point(2, 0), Color::WHITE, 0, ObjectBase::INFO{},
                                  Point(2, 2), true, false);
    object->setForceDraw(true);
    object->addAnimWait(30);
    frame();
    const qel::Surface& screen = device_->backBuffer();
    EXPECT_EQ(cell(screen, 2, 2), 0xFF0000FFu) << "the object's chip over the grey cell";
    const qel::Surface& map = *field->fieldTarget()->getTarget()->getSurface();
    EXPECT_EQ(cell(map, 2, 2), 0xFF808080u) << "objects never reach the field target";
    // With its animation cleared the object is drawn no more, and the grey map cell shows through.
    object->clearAnim();
    frame();
    EXPECT_EQ(cell(screen, 2, 2), 0xFF808080u);
}

// The map draws the animating objects from the manager's list of them: an
// object destroyed (by the manager's removal or a plain delete) or whose
// steps ran out is drawn no more, and none is reached after it is gone
// (the sanitizer build would see it).
TEST_F(TaskFieldTest, AnObjectThatGoesOrStopsAnimatingIsNoLongerDrawn) {
    remember(2, 2, 3);
    remember(3, 2, 3);
    remember(4, 2, 3);
    TaskField* field = startField();
    ASSERT_NE(field, nullptr);
    // Makes a force-drawn object at cell (x, 2) with the blue chip, waiting the given number of
    // animation updates.
    const auto animating = [](int x, int frames) {
        auto* object = new ObjectAnim("lamp", Point(2, 0), Color::WHITE, 0, ObjectBase::INFO{},
                                      Point(x, 2), true, false);
        object->setForceDraw(true);
        object->addAnimWait(frames);
        return object;
    };
    ObjectAnim* removed = animating(2, 300);
    ObjectAnim* deleted = animating(3, 300);
    // This one waits only 2 updates, so the three updateAnimations calls below run its steps out;
    // the other two would still have 300 to go.
    animating(4, 2);
    frame();
    const qel::Surface& screen = device_->backBuffer();
    for (int x : {2, 3, 4}) EXPECT_EQ(cell(screen, x, 2), 0xFF0000FFu) << x;

    // remove queues the object and exeRemove destroys it, while the second object is deleted
    // directly, so both ways of going away are covered.
    game().getObjectManager()->remove(removed);
    game().getObjectManager()->exeRemove();
    delete deleted;
    // The third object's steps run out.
    for (int i = 0; i < 3; ++i) game().getObjectManager()->updateAnimations();
    frame();
    for (int x : {2, 3, 4}) EXPECT_EQ(cell(screen, x, 2), 0xFF808080u) << x << " is not drawn";
    EXPECT_EQ(game().getObjectManager()->animatingCount(), 0u);
}

TEST_F(TaskFieldTest, BlurMakesItsSecondTargetOnlyAtStart) {
    TaskField* field = startField();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->hasBlurTarget());
    // FIELD_BLUR_ENABLE counts when a view starts: switching it on mid-view makes no second
    // target, but a new view after kill has one.
    FIELD_BLUR_ENABLE = true;
    frame();
    EXPECT_FALSE(field->hasBlurTarget()) << "switching on waits for the next map view";
    field->kill();
    frame();
    EXPECT_EQ(TaskField::current(), nullptr);
    EXPECT_EQ(game().getField(), nullptr);
    field = startField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasBlurTarget());
    // With blur on, the light target alternates between two each frame, so it is back to the first
    // after two frames. With blur off again, two frames leave it on the same one.
    qel::RenderTarget* first = field->lightTarget();
    frame();
    EXPECT_NE(field->lightTarget(), first) << "the two light targets swap every frame";
    frame();
    EXPECT_EQ(field->lightTarget(), first);
    FIELD_BLUR_ENABLE = false;
    frame();
    frame();
    EXPECT_EQ(field->lightTarget(), first) << "switched off: no more swaps";
}

// With ZOOM_IN_FRAME 4 and ZOOM_OUT_FRAME 2, the factor climbs 0.25, 0.5, 0.75, 1 and stays at 1
// while zoomed. Zooming out, it falls to 0.5 and then 0.
TEST_F(TaskFieldTest, ZoomModesFollowTheTabKeyAndTheScriptsCount) {
    ZOOM_IN_FRAME = 4.0f;
    ZOOM_OUT_FRAME = 2.0f;
    TaskField* field = startField();
    ASSERT_NE(field, nullptr);
    TaskFieldZoom* zoom = field->zoom();
    ASSERT_NE(zoom, nullptr);
    const int tab = TaskFieldZoom::kTabKey;

    // Mode 0: zoomed while Tab is held, easing in over ZOOM_IN_FRAME frames.
    for (int i = 1; i <= 5; ++i) {
        frame({tab});
        EXPECT_FLOAT_EQ(zoom->getFactor(), std::min(1.0f, i / 4.0f)) << i;
    }
    frame();
    EXPECT_FALSE(zoom->isZoomed()) << "released: zooming out at once";
    EXPECT_FLOAT_EQ(zoom->getFactor(), 0.5f);
    frame();
    EXPECT_FLOAT_EQ(zoom->getFactor(), 0.0f);

    // Mode 1: the other way round.
    game().getGlobalRecord()->setZoomMode(1);
    // Mode 1 counts as zoomed with Tab up, so a frame with no keys zooms in and a frame with Tab
    // held zooms out.
    frame();
    EXPECT_TRUE(zoom->isZoomed());
    frame({tab});
    EXPECT_FALSE(zoom->isZoomed());

    // Mode 2: each press toggles and is kept in the global record.
    game().getGlobalRecord()->setZoomMode(2);
    // The frame with no keys between the presses releases Tab. So only the third frame with Tab
    // down is a new press and flips the state; the second, Tab still held, keeps it.
    frame({tab});
    const bool after = zoom->isZoomed();
    frame({tab});
    EXPECT_EQ(zoom->isZoomed(), after) << "held, not pressed again";
    frame();
    frame({tab});
    EXPECT_NE(zoom->isZoomed(), after);
    EXPECT_EQ(game().getGlobalRecord()->isZoom(), zoom->isZoomed());
    // Setting the record's zoom directly changes the running zoom, not only the stored setting.
    game().getGlobalRecord()->setZoom(true);
    EXPECT_TRUE(zoom->isZoomed()) << "the record's zoom reaches the running view";

    // The scripts' count acts in mode 3 only.
    C_CountZoomCommand(true);
    EXPECT_EQ(zoom->getCount(), 0u);
    game().getGlobalRecord()->setZoomMode(3);
    // Nine calls leave the view zoomed, from the record's zoom set above. A call with false resets
    // the count, then ten true calls in a row zoom out and a single false one zooms back in.
    for (int i = 0; i < 9; ++i) C_CountZoomCommand(true);
    EXPECT_TRUE(zoom->isZoomed());
    C_CountZoomCommand(false);
    EXPECT_EQ(zoom->getCount(), 0u) << "a call the other way starts again";
    for (int i = 0; i < 10; ++i) C_CountZoomCommand(true);
    EXPECT_FALSE(zoom->isZoomed()) << "ten in a row zoom out";
    C_CountZoomCommand(false);
    EXPECT_TRUE(zoom->isZoomed()) << "one the other way zooms in";
}

// With no field running, the test checks only that these calls return without failing.
TEST_F(TaskFieldTest, OutsideTheGameSceneTheFunctionsDoNothing) {
    ASSERT_EQ(TaskField::current(), nullptr);
    C_Redraw();
    C_ClearMap();
    C_CountZoomCommand(true);
    SUCCEED();
}

}  // namespace
