/*
 * Runs the map view as two tasks. TaskField keeps the whole map drawn into a field target cell by
 * cell. Each frame it copies that target and the animating objects into a light target, then puts
 * a rectangle of the light target on the screen, scaled to the draw area. Its child TaskFieldZoom
 * reads the Tab key or the scripts' count and moves a 0..1 factor, which shownRect eases between
 * the zoomed-out and zoomed-in rectangles. With blur on, update swaps the two light targets, and
 * the older one is drawn at FIELD_BLUR_ALPHA as a trail. drawUnseen records changed cells in a
 * bitset that the next draw consumes.
 */
#include "game/shell/task_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/input/sys_input.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/viewport.h"
#include "engine/resource/sys_resource.h"
#include "engine/task/sys_task.h"
#include "game/shell/settings.h"
#include "game/world/game_data.h"
#include "game/world/global_record.h"
#include "game/world/map/dungeon.h"
#include "game/world/map/tile.h"
#include "game/world/object_player.h"
#include "game/world/objects/field_view.h"
#include "game/world/objects/object_anim.h"
#include "game/world/objects/object_manager.h"
#include "game/world/status.h"

namespace {

// Alpha blending, point sampling.
constexpr std::uint32_t kBlendState = 1;

// A NaN fails v == v and gives 0; anything else saturates at the int32 range before the cast, so
// an infinite or huge value never reaches an out-of-range conversion.
std::int32_t clampToInt32(double v) {
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A scale that is zero, negative, NaN or infinite becomes 1, so viewRect's division and
// shownScale's result stay finite and positive.
float usableScale(float scale) {
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

// std::round rounds halves away from zero (2.5 to 3, -2.5 to -3) before the saturating cast.
std::int32_t roundHalfAway(double v) {
    return clampToInt32(std::round(v));
}

// One side of the rectangle: placed at `start`, no further than `room - size`
// and never below 0.
std::int32_t clampStart(std::int64_t start, std::int64_t size, std::int64_t room) {
    // With room 800 and size 300, start 600 gives 500 and start -20 gives 0; when size exceeds
    // room, room - size is negative and the result is 0.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(start, room - size)));
}

// Builds one unrotated sprite with the given per-axis scale and tint and the alpha blend state,
// and hands it to the sprite renderer for the given viewport.
void queue(qel::ResTexture* texture, float x, float y, std::int32_t sourceX, std::int32_t sourceY,
           std::int32_t width, std::int32_t height, std::uint8_t layer, float scaleX, float scaleY,
           Color colour, int viewport) {
    qel::SpriteDesc sprite;
    sprite.set(texture, x, y, sourceX, sourceY, width, height, layer, 0.0f, 0.0f, scaleX, scaleY,
               0.0f, colour, kBlendState, false);
    qel::SysRenderSprite::instance().draw(sprite, viewport);
}

// Without a player every status reads as 0.
std::int32_t playerStatus(ObjectPlayer* player, Status::Index index) {
    return player ? player->getStatus(index) : 0;
}

// Called by the global record when the zoom or its mode changes; does nothing unless a map view
// with a live zoom child runs.
void onZoom(bool zoom) {
    if (TaskField* field = TaskField::current(); field && field->zoom())
        field->zoom()->setZoomed(zoom);
}

void onZoomMode(std::int32_t mode) {
    if (TaskField* field = TaskField::current(); field && field->zoom())
        field->zoom()->setMode(mode);
}

}  // namespace

// ---- Zoom -------------------------------------------------------------------

TaskFieldZoom::TaskFieldZoom() {
    if (const GlobalRecord* record = GameData::instance().getGlobalRecord()) {
        mode_ = record->getZoomMode();
        zoomed_ = record->isZoom();
    }
}

void TaskFieldZoom::update() {
    const qel::SysInput& input = qel::SysInput::instance();
    // Modes 0 and 1 follow the key's held state every frame and drop any automatic count; modes 2
    // and 3 toggle on a key trigger; any other mode leaves zoomed_ as the hooks set it.
    switch (mode_) {
        case 0:
            zoomed_ = input.isKeyOn(kTabKey);
            count_ = 0;
            break;
        case 1:
            zoomed_ = !input.isKeyOn(kTabKey);
            count_ = 0;
            break;
        case 2:
        case kAutoMode:
            if (input.isKeyTrigger(kTabKey)) toggle();
            break;
        default:
            break;
    }
    // The factor moves one step of 1/ZOOM_IN_FRAME or 1/ZOOM_OUT_FRAME per update toward its end
    // and stays within 0..1; with 12 frames, each step is about 0.083.
    if (zoomed_ && factor_ < 1.0f) {
        factor_ = std::min(1.0f, factor_ + 1.0f / ZOOM_IN_FRAME);
        if (!(factor_ == factor_)) factor_ = 1.0f;  // a frame count of 0 jumps
    } else if (!zoomed_ && factor_ > 0.0f) {
        factor_ = std::max(0.0f, factor_ - 1.0f / ZOOM_OUT_FRAME);
        if (!(factor_ == factor_)) factor_ = 0.0f;
    }
}

// A toggle restarts the automatic count and stores the new state in the global record.
void TaskFieldZoom::toggle() {
    zoomed_ = !zoomed_;
    count_ = 0;
    if (GlobalRecord* record = GameData::instance().getGlobalRecord()) record->setZoom(zoomed_);
}

// In mode 3, a command away from the current state counts toward switching, and one toward it
// resets the count. For example, when zoomed in with ZOOM_OUT_AUTO_COUNT at 10, the tenth zoom-out
// in a row zooms out.
void TaskFieldZoom::countZoomCommand(bool zoomOut) {
    if (mode_ != kAutoMode) return;
    if (zoomed_ != zoomOut) {
        count_ = 0;
        return;
    }
    ++count_;
    if (count_ >= (zoomed_ ? ZOOM_OUT_AUTO_COUNT : ZOOM_IN_AUTO_COUNT)) {
        zoomed_ = !zoomed_;
        count_ = 0;
    }
}

// ---- Map view -----------------------------------------------------------------

TaskField* TaskField::start(qel::TaskBase* scene) {
    // registerSingle refuses a second map view; on a failure at either step, the new task is
    // deleted before it is published in GameData.
    auto* field = new TaskField();
    if (!qel::registerSingle(field)) {
        delete field;
        return nullptr;
    }
    if (!qel::SysTask::instance().add(field, scene)) {
        // Outside the tree it would never be killed: it goes at once.
        qel::Register<TaskField>::instance().remove(0, 0);
        delete field;
        return nullptr;
    }
    GameData::instance().setField(field);
    return field;
}

TaskField* TaskField::current() {
    return qel::Register<TaskField>::instance().getSingle();
}

TaskField::TaskField() = default;

TaskField::~TaskField() {
    release();
}

bool TaskField::init() {
    qel::SysResource& resources = qel::SysResource::instance();
    chips_ = target_view::chips();
    // The 1 x 1 black target is stretched over a cell by drawCell to blank it.
    black_.reset(resources.createRenderTarget(1, 1, qel::PixelFormat::A8R8G8B8));
    if (!black_) return false;
    black_->colorFill(Color::BLACK.argb());

    // Each side is capped at 8192 pixels; the sizes come from DUNGEON_TEX_WIDTH and
    // DUNGEON_TEX_HEIGHT, which are fixed at program start.
    const int width = static_cast<int>(std::min<std::uint32_t>(DUNGEON_TEX_WIDTH, 8192));
    const int height = static_cast<int>(std::min<std::uint32_t>(DUNGEON_TEX_HEIGHT, 8192));
    // The map is cleared opaque black and only ever drawn over source-over,
    // so its alpha is 255 throughout: without an alpha channel the light
    // target takes it each frame as a copy instead of a blend, and its own
    // clear underneath falls away.
    field_ =
        target_view::make(kFieldViewport, width, height, Color::BLACK, qel::PixelFormat::X8R8G8B8);
    if (!field_) return false;
    const int lights = FIELD_BLUR_ENABLE ? 2 : 1;
    // The light targets match the field target's size (at least 1 x 1), so the copy of the map and
    // the shown rectangles index all of them alike.
    for (int i = 0; i < lights; ++i) {
        light_[i].reset(resources.createRenderTarget(
            static_cast<std::uint32_t>(std::max(width, 1)),
            static_cast<std::uint32_t>(std::max(height, 1)), qel::PixelFormat::X8R8G8B8));
        if (!light_[i]) return false;
    }
    // The light viewport renders into the front light target, cleared black; update re-points it
    // after each swap.
    auto* view =
        new qel::Viewport(qel::Viewport::Rect{}, 0, kLightViewport, light_[0].get(), 0.0f, 1.0f);
    view->setClear(2, qel::kClearTarget, Color::BLACK.argb(), 1.0f, 0);
    qel::SysCamera::instance().setViewport(kLightViewport, view);

    zoom_ = new TaskFieldZoom();
    // The zoom child is deleted here on failure, because the tree never took it.
    if (!qel::registerSingle(zoom_.get()) || !qel::SysTask::instance().add(zoom_.get(), this)) {
        delete zoom_.get();
        zoom_ = nullptr;
        return false;
    }
    // The factor starts at its end value, so a view opened zoomed in shows zoomed in at once
    // instead of easing.
    zoom_->setFactor(zoom_->isZoomed() ? 1.0f : 0.0f);
    // The hooks go in only once every target exists, and redraw fills the field target before the
    // first draw.
    installHooks(true);
    redraw();
    return true;
}

void TaskField::release() {
    // GameData's entry is cleared only while it still points at this view.
    if (GameData::instance().getField() == this) GameData::instance().setField(nullptr);
    installHooks(false);
    qel::SysCamera& camera = qel::SysCamera::instance();
    // The light viewport is detached only while it still renders into one of this view's targets.
    if (light_[0]) {
        if (qel::Viewport* view = camera.getViewport(kLightViewport);
            view && (view->getTarget() == light_[0].get() || view->getTarget() == light_[1].get()))
            camera.setViewport(kLightViewport, nullptr);
    }
    target_view::drop(kFieldViewport, field_.get());
    light_[0].reset();
    light_[1].reset();
    field_.reset();
    black_.reset();
    chips_.reset();
    zoom_ = nullptr;  // a child: the tree deletes it
}

void TaskField::installHooks(bool on) {
    // Without a chip sheet, objects get no texture and viewport -1. Turning off changes nothing
    // unless init got as far as a chip sheet or field target.
    if (on) {
        ObjectAnim::setDrawTarget(chips_ ? chips_->getTexture() : nullptr,
                                  chips_ ? kLightViewport : -1);
        ObjectAnim::setViewOffset(Vector2(0.0f, 0.0f));
        GlobalRecord::setZoomHook(&onZoom);
        GlobalRecord::setZoomModeHook(&onZoomMode);
    } else if (chips_ || field_) {
        ObjectAnim::setDrawTarget(nullptr, -1);
        GlobalRecord::setZoomHook(nullptr);
        GlobalRecord::setZoomModeHook(nullptr);
    }
}

void TaskField::update() {
    GameData& game = GameData::instance();
    ObjectPlayer* player = game.getPlayer();
    FieldView* view = game.getFieldView();
    // Sight is cast from the player's cell with two radii: the larger of torch and vision, and the
    // larger of vision and five times torch (torch 2, vision 3 gives 3 and 10). Both are clamped
    // after the 64-bit arithmetic.
    if (player && view) {
        const std::int64_t a = playerStatus(player, Status::TORCH);
        const std::int64_t b = playerStatus(player, Status::VISION);
        const auto radius = [](std::int64_t r) {
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, -0x7FFFFFFF, 0x7FFFFFFF));
        };
        view->putLight(player->getPos().x, player->getPos().y, radius(std::max(a, b)),
                       radius(std::max(b, 5 * a)));
    }
    // After the swap, this frame lights the other target while light_[1] keeps the previous frame
    // for the trail.
    if (FIELD_BLUR_ENABLE && light_[1]) {
        std::swap(light_[0], light_[1]);
        if (qel::Viewport* light = qel::SysCamera::instance().getViewport(kLightViewport))
            light->setRect(light_[0].get(), qel::Viewport::Rect{});
    }
}

void TaskField::clearField() {
    // Marks a clear only while the field viewport renders into this view's own field target.
    if (qel::Viewport* view = qel::SysCamera::instance().getViewport(kFieldViewport);
        view && view->getTarget() == field_.get())
        view->clearMode = 1;
}

void TaskField::redraw() {
    // Cells are drawn without blanks here, since the whole target is cleared first.
    clearField();
    for (std::int32_t y = 0; y < FieldView::kHeight; ++y) {
        for (std::int32_t x = 0; x < FieldView::kWidth; ++x) drawCell(x, y, false);
    }
}

void TaskField::drawCell(std::int32_t x, std::int32_t y, bool blank) {
    GameData& game = GameData::instance();
    const FieldView* view = game.getFieldView();
    const FieldView::INFO* info = view ? view->getInfo(x, y) : nullptr;
    // A cell never seen (no FLAG_MEMORY) is skipped in a full redraw but blanked black when
    // changed; a seen cell gets its floor chip and then its chipLight picture.
    if (!info || !field_) return;
    const bool seen = (info->flag & FieldView::FLAG_MEMORY) != 0;
    if (!seen && !blank) return;
    const float cw = static_cast<float>(CHIP_WIDTH);
    const float ch = static_cast<float>(CHIP_HEIGHT);
    // For cell (3, 2) with 16 x 16 chips, the origin is pixel (48, 32).
    const float px = static_cast<float>(x) * cw;
    const float py = static_cast<float>(y) * ch;
    // A changed cell is blanked first, so that the transparent parts of its
    // new picture never show the old one.
    if (blank && black_)
        queue(black_->getTexture(), px, py, 0, 0, 1, 1, 0, cw, ch, Color::WHITE, kFieldViewport);
    if (!seen || !chips_) return;
    const auto drawChip = [&](std::int32_t chipX, std::int32_t chipY, Color colour) {
        queue(chips_->getTexture(), px, py, static_cast<std::int32_t>(chipX * CHIP_WIDTH),
              static_cast<std::int32_t>(chipY * CHIP_HEIGHT), static_cast<std::int32_t>(CHIP_WIDTH),
              static_cast<std::int32_t>(CHIP_HEIGHT), 0, 1.0f, 1.0f, colour, kFieldViewport);
    };
    const FieldView::INFO::CHIP& picture = info->chipLight;
    // An object's picture stands on its cell's floor, lit as the cell is.
    const Dungeon* dungeon = game.getDungeon();
    if (const Tile* tile = dungeon ? dungeon->getTile(x, y) : nullptr; tile && !tile->isWall()) {
        // The floor is full colour in TILE_LIGHT, scaled by CHIP_VIEW_COLOR in TILE_VIEW and by
        // CHIP_OPEN_COLOR otherwise; the multiply is skipped at factor 1.
        const float factor = tile->getState() == TILE_LIGHT  ? 1.0f
                             : tile->getState() == TILE_VIEW ? CHIP_VIEW_COLOR
                                                             : CHIP_OPEN_COLOR;
        const Color floor = factor != 1.0f ? tile->getColor() * factor : tile->getColor();
        const Point& chip = tile->getChip();
        // When the picture is that same chip in that same colour, the floor is not drawn twice.
        if (!(picture.x == chip.x && picture.y == chip.y && picture.color == floor))
            drawChip(chip.x, chip.y, floor);
    }
    drawChip(picture.x, picture.y, picture.color);
}

void TaskField::drawChangedCells() {
    const FieldView* view = GameData::instance().getFieldView();
    if (!view) return;
    for (std::int32_t y = 0; y < FieldView::kHeight; ++y) {
        for (std::int32_t x = 0; x < FieldView::kWidth; ++x) {
            // Bit x * FieldView::kHeight + y; with a height of 30, cell (2, 5) is bit 65.
            if ((view->getInfo(x, y)->flag & FieldView::FLAG_CHANGED) ||
                unseenChanges_[static_cast<std::size_t>(x * FieldView::kHeight + y)])
                drawCell(x, y, true);
        }
    }
    // Reset only after the pass, so each marked cell is drawn exactly once.
    unseenChanges_.reset();
}

void TaskField::drawUnseen() {
    // Ties the bitset's size to the field view's cell count at compile time.
    static_assert(FieldView::kCellCount == decltype(unseenChanges_)().size());
    if (!field_ || !light_[0]) return;
    // A cell changes its picture at most once a frame and is drawn whole
    // over a blank, so drawing its last picture leaves what drawing each
    // one in its frame would have.
    if (const FieldView* view = GameData::instance().getFieldView()) {
        for (std::int32_t x = 0; x < FieldView::kWidth; ++x) {
            for (std::int32_t y = 0; y < FieldView::kHeight; ++y) {
                if (view->getInfo(x, y)->flag & FieldView::FLAG_CHANGED)
                    unseenChanges_.set(static_cast<std::size_t>(x * FieldView::kHeight + y));
            }
        }
    }
    // The next showLight takes its trail from the front target, and the next draw's copy uses only
    // the current rectangle.
    unseenTrail_ = true;
    haveLastShown_ = false;
}

void TaskField::draw() {
    if (!field_ || !light_[0]) return;
    drawChangedCells();
    // Only the map's part the screen shows now and the trail shows of the
    // last frame is ever read from a light target: the rest of the map is
    // not copied (a texel of margin keeps the edge samples inside).
    ObjectPlayer* player = GameData::instance().getPlayer();
    const Vector2 follow = player ? player->getAnimPos() : Vector2(0.0f, 0.0f);
    const Rect shown = shownRect(zoom_ ? zoom_->getFactor() : 0.0f, follow.x, follow.y);
    const Rect& last = haveLastShown_ ? lastShown_ : shown;
    // The copied region is the union of this frame's and the last frame's rectangles, widened by
    // one pixel and kept inside the texture: shown 100..400 and last 96..396 copy 95..401.
    const std::int64_t left = std::max<std::int64_t>(0, std::min(shown.left, last.left) - 1);
    const std::int64_t top = std::max<std::int64_t>(0, std::min(shown.top, last.top) - 1);
    const std::int64_t right = std::min<std::int64_t>(
        DUNGEON_TEX_WIDTH,
        std::max<std::int64_t>(shown.left + shown.width, last.left + last.width) + 1);
    const std::int64_t bottom = std::min<std::int64_t>(
        DUNGEON_TEX_HEIGHT,
        std::max<std::int64_t>(shown.top + shown.height, last.top + last.height) + 1);
    // An empty region queues nothing.
    if (left < right && top < bottom) {
        queue(field_->getTexture(), static_cast<float>(left), static_cast<float>(top),
              static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
              static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top), 0,
              1.0f, 1.0f, Color::WHITE, kLightViewport);
    }
    // Only animating objects draw over the map; their list in the manager
    // forgets each as it is destroyed, and drawing runs no script that
    // could destroy one while the copy is walked.
    if (ObjectManager* objects = GameData::instance().getObjectManager()) {
        // The reused vector is cleared after the pass but keeps its capacity for later frames.
        objects->animatingInListOrder(animating_);
        for (ObjectAnim* anim : animating_) {
            if (anim->isVisible()) anim->draw();
        }
        animating_.clear();
    }
    // The light target goes to the screen after the map copy and the objects have been queued into
    // it.
    showLight();
}

void TaskField::showLight() {
    ObjectPlayer* player = GameData::instance().getPlayer();
    const Vector2 follow = player ? player->getAnimPos() : Vector2(0.0f, 0.0f);
    // Kept for lastShown() and as the next frame's trail origin.
    shown_ = shownRect(zoom_ ? zoom_->getFactor() : 0.0f, follow.x, follow.y);
    const float scale = shownScale(shown_);
    Color colour = Color::WHITE;
    // A player without a torch tints the view with NO_TORCH_COLOR; without a player it stays
    // white.
    if (player && playerStatus(player, Status::TORCH) == 0) colour = NO_TORCH_COLOR;
    const float x = static_cast<float>(DUNGEON_DRAW_X);
    const float y = static_cast<float>(DUNGEON_DRAW_Y);
    queue(light_[0]->getTexture(), x, y, shown_.left, shown_.top, shown_.width, shown_.height,
          kScreenLayer, scale, scale, colour, 0);
    if (FIELD_BLUR_ENABLE && light_[1]) {
        const Rect& last = haveLastShown_ ? lastShown_ : shown_;
        // After frames nobody saw, the other light target holds an older
        // frame than the last: the trail is this frame's own light, as a
        // frame after one that changed nothing shows it.
        const OwnedTarget& trail = unseenTrail_ ? light_[0] : light_[1];
        // The trail uses the last frame's origin with this frame's size and scale, at
        // FIELD_BLUR_ALPHA.
        queue(trail->getTexture(), x, y, last.left, last.top, shown_.width, shown_.height,
              kScreenLayer, scale, scale, Color(colour, FIELD_BLUR_ALPHA), 0);
    }
    unseenTrail_ = false;
    lastShown_ = shown_;
    haveLastShown_ = true;
}

TaskField::Rect TaskField::viewRect(float scale, float followX, float followY) {
    const float s = usableScale(scale);
    Rect r;
    // With DUNGEON_DRAW_WIDTH 800 and scale 2, the width is 400; followX 500 with 16-pixel chips
    // gives left 500 - 200 - 8 = 292 before clamping.
    r.width = std::max(1, clampToInt32(std::trunc(static_cast<double>(DUNGEON_DRAW_WIDTH) / s)));
    r.height = std::max(1, clampToInt32(std::trunc(static_cast<double>(DUNGEON_DRAW_HEIGHT) / s)));
    const std::int64_t px = roundHalfAway(followX);
    const std::int64_t py = roundHalfAway(followY);
    r.left = clampStart(px - r.width / 2 - static_cast<std::int64_t>(CHIP_WIDTH / 2), r.width,
                        DUNGEON_TEX_WIDTH);
    // Vertically, a whole chip height is taken off, where horizontally it is half a chip width.
    r.top = clampStart(py - r.height / 2 - static_cast<std::int64_t>(CHIP_HEIGHT), r.height,
                       DUNGEON_TEX_HEIGHT);
    return r;
}

TaskField::Rect TaskField::shownRect(float factor, float followX, float followY) {
    const Rect out = viewRect(ZOOM_OUT_SCALE, followX, followY);
    // A factor of 0 or less, or NaN, gives the zoomed-out rectangle; 1 or more gives the zoomed-in
    // one.
    if (!(factor > 0.0f)) return out;
    const Rect in = viewRect(ZOOM_IN_SCALE, followX, followY);
    if (factor >= 1.0f) return in;
    // A cosine ease: factor 0.5 gives k 0.5 and 0.25 gives about 0.146, so width 800 easing to 400
    // is 742 there.
    const double k = 0.5 - 0.5 * std::cos(static_cast<double>(factor) * std::numbers::pi);
    const auto ease = [k](std::int32_t a, std::int32_t b) {
        return roundHalfAway(a + (static_cast<double>(b) - a) * k);
    };
    Rect r;
    r.left = ease(out.left, in.left);
    r.top = ease(out.top, in.top);
    r.width = std::max(1, ease(out.width, in.width));
    r.height = std::max(1, ease(out.height, in.height));
    return r;
}

float TaskField::shownScale(const Rect& shown) {
    // Draw width over shown width (800 over 400 gives 2); showLight applies it to both axes.
    return usableScale(static_cast<float>(DUNGEON_DRAW_WIDTH) /
                       static_cast<float>(std::max(shown.width, 1)));
}
