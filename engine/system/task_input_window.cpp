/*
 * Shows a one-line text-entry box for an InputIME entry. Each update compares the entry's view
 * with the one last shown; on a change it redraws the box once into its own render target, which
 * the camera's kTextSlot viewport points at, so that text, underline and frame drawn to that slot
 * land in the target. Each draw then queues that target as a sprite at the box's place, with the
 * blinking caret as a second sprite and the input mode's label to its right. init must have
 * created the target before anything is drawn, and release gives the slot back.
 */
#include "engine/system/task_input_window.h"

#include <algorithm>
#include <cstddef>

#include "engine/file/string_util.h"
#include "engine/gfx/graphics_device.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render_line.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/sys_render_text.h"
#include "engine/render/viewport.h"
#include "engine/resource/render_target.h"
#include "engine/resource/sys_resource.h"

namespace qel {

namespace {

// setWidth never makes the box narrower than this.
constexpr int kSmallestWidth = 8;
// The text starts inside the frame and a pixel's gap.
constexpr int kTextX = 2;
// One pixel above and below the text; height() adds both.
constexpr int kTextY = 1;
// The box's sprites come after the owner's text, lines and sprites.
constexpr std::uint32_t kAfterText = 10;
constexpr std::uint32_t kSourceOver = 1;

// The start of the character that holds byte `at` (scanning from the start).
std::size_t boundaryAtOrBefore(const std::string& text, std::size_t at) {
    // Walks from the start because a character's start can only be found forwards. With "a", a
    // two-byte character, then "b" and at = 2: i goes 0 to 1, the next step would reach 3 > 2, so
    // it returns 1.
    std::size_t i = 0;
    while (i < at && i < text.size()) {
        const std::size_t next = i + sjisCharSize(text, i);
        if (next > at) break;
        i = next;
    }
    return i;
}

// The start of the character that ends at `end`.
std::size_t previousBoundary(const std::string& text, std::size_t end) {
    // Also walks from the start. On the same text with end = 3: last takes 0, then 1, and i
    // reaches 3, so it returns 1; end = 0 returns 0.
    std::size_t i = 0;
    std::size_t last = 0;
    while (i < end) {
        last = i;
        i += sjisCharSize(text, i);
    }
    return last;
}

void queueSprite(int viewport, float x, float y, int width, int height, std::uint8_t layer,
                 Color colour, ResTexture* texture) {
    SpriteDesc sprite;
    sprite.set(texture, x, y, 0, 0, width, height, layer, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, colour,
               kSourceOver, false);
    // Set after set(), so this value is the one the sprite keeps.
    sprite.kind = kAfterText;
    SysRenderSprite::instance().draw(sprite, viewport);
}

}  // namespace

void TaskInputWindow::DeleteHandle::operator()(RenderTarget* handle) const {
    delete handle;
}

TaskInputWindow::TaskInputWindow(InputIME& entry, int fontId, int x, int y, int viewport,
                                 std::uint8_t layer, Colours colours)
    : entry_(entry),
      fontId_(fontId),
      x_(x),
      y_(y),
      viewport_(viewport),
      layer_(layer),
      colours_(colours) {}

TaskInputWindow::~TaskInputWindow() {
    release();
}

// Clamped to 8..16384; a width that clamps to the current one leaves the box alone, so it is not
// redrawn.
void TaskInputWindow::setWidth(int width) {
    const int fitted = std::clamp(width, kSmallestWidth, 1 << 14);
    if (fitted == width_) return;
    width_ = fitted;
    dirty_ = true;
}

// The font's height, or the default when the font is not found, at least 1, plus the two gaps: a
// 16-pixel font gives 18.
int TaskInputWindow::height() const {
    const SysRenderText::FontRecord* font = SysRenderText::instance().findFont(fontId_);
    const int fontHeight = font ? font->desc.height : SysRenderText::kDefaultHeight;
    return std::max(fontHeight, 1) + 2 * kTextY;
}

int TaskInputWindow::measure(const std::string& text) const {
    const SysRenderText::FontRecord* font = SysRenderText::instance().findFont(fontId_);
    if (font && font->font) return font->font->measure(text).width;
    // Without the font's glyphs (a lost device): its cells.
    const int column =
        font ? static_cast<int>(font->desc.width != 0 ? font->desc.width : font->desc.height / 2)
             : SysRenderText::kDefaultHeight / 2;
    // One cell per byte, so a two-byte character takes two cells: with height 16 and width 0,
    // "abc" measures 3 × 8 = 24.
    return static_cast<int>(text.size()) * column;
}

bool TaskInputWindow::holdTarget() {
    const int height = this->height();
    // An existing target at least as large is kept, so narrowing the box never makes a new target.
    if (target_ && static_cast<int>(target_->getTarget()->getWidth()) >= width_ &&
        static_cast<int>(target_->getTarget()->getHeight()) >= height)
        return true;
    release();
    target_.reset(SysResource::instance().createRenderTarget(static_cast<std::uint32_t>(width_),
                                                             static_cast<std::uint32_t>(height),
                                                             PixelFormat::A8R8G8B8));
    // On failure target_ stays empty and the caller draws nothing.
    if (!target_) return false;
    // Drawn into only when the box redraws; it never clears by itself.
    auto* view = new Viewport(Viewport::Rect{}, 0, 0, target_.get(), 0.0f, 1.0f);
    view->setClear(0, kClearTarget, colours_.back.argb(), 1.0f, 0);
    SysCamera::instance().setViewport(kTextSlot, view);
    return true;
}

bool TaskInputWindow::init() {
    dirty_ = true;
    return holdTarget();
}

// The camera slot is cleared only while it still shows this box's target, so a viewport put there
// by someone else stays.
void TaskInputWindow::release() {
    if (!target_) return;
    SysCamera& camera = SysCamera::instance();
    if (Viewport* view = camera.getViewport(kTextSlot); view && view->getTarget() == target_.get())
        camera.setViewport(kTextSlot, nullptr);
    target_.reset();
}

// first_ is the byte where the visible text starts; it moves only as far as needed to keep the
// caret in view.
void TaskInputWindow::scroll(const std::string& shown, int caret) {
    const std::size_t end = static_cast<std::size_t>(caret);
    // The room for text: the box less its frame, the gaps and the caret.
    const int room = std::max(width_ - 2 * kTextX - kCaretWidth, 1);
    // A stale first_ is snapped to a character start and never lies past the caret.
    std::size_t first = std::min(boundaryAtOrBefore(shown, static_cast<std::size_t>(first_)), end);
    // Drops characters from the front until the text up to the caret fits.
    while (first < end && measure(shown.substr(first, end - first)) > room)
        first += sjisCharSize(shown, first);
    // As much as fits: earlier characters come back when the end allows.
    while (first > 0) {
        const std::size_t earlier = previousBoundary(shown, first);
        // Measures to the end of the text, not to the caret, so an earlier character comes back
        // only when everything from it onwards fits.
        if (measure(shown.substr(earlier)) > room) break;
        first = earlier;
    }
    first_ = static_cast<int>(first);
    caretX_ = kTextX + measure(shown.substr(first, end - first));
}

void TaskInputWindow::redraw() {
    if (!holdTarget()) return;
    const InputIME::View& view = shown_;
    // A cursor outside the line is clamped to 0..line size.
    const std::size_t cursor =
        std::min(static_cast<std::size_t>(std::max(view.cursor, 0)), view.line.size());
    // The composition shows at the cursor, inside the line.
    const std::string shown =
        view.line.substr(0, cursor) + view.composition + view.line.substr(cursor);
    const std::size_t compositionEnd = cursor + view.composition.size();
    // The caret's byte in the shown text: the cursor plus the composition cursor, clamped into the
    // composition.
    const int caret = static_cast<int>(
        cursor + std::min(static_cast<std::size_t>(std::max(view.compositionCursor, 0)),
                          view.composition.size()));
    scroll(shown, caret);

    // The viewport never clears the target, so each redraw fills it first.
    target_->colorFill(colours_.back.argb());
    const std::size_t first = static_cast<std::size_t>(first_);
    const std::size_t split = std::max(static_cast<std::size_t>(caret), first);
    // The caret takes columns of its own: what follows it starts after them,
    // so the caret never covers a character.
    SysRenderText& text = SysRenderText::instance();
    text.drawText(fontId_, kTextSlot, kTextX, kTextY, shown.substr(first, split - first),
                  colours_.text);
    text.drawText(fontId_, kTextSlot, caretX_ + kCaretWidth, kTextY, shown.substr(split),
                  colours_.text);
    // Where the character at byte `at` of the shown text starts in the box,
    // and where the one ending there ends.
    const auto columnOf = [&](std::size_t at, bool starts) {
        const int before = kTextX + measure(shown.substr(first, at - first));
        // Bytes after the caret shift right by the caret's width; a character starting exactly at
        // the caret shifts too when `starts` is true, while one ending there does not.
        return at > split || (starts && at == split) ? before + kCaretWidth : before;
    };
    // The composition is underlined on the text's last row.
    if (!view.composition.empty() && compositionEnd > first) {
        const std::size_t from = std::max(cursor, first);
        const float left = static_cast<float>(columnOf(from, true));
        // Minus one so the underline ends on the character's last pixel, not the next one's first.
        const float right = static_cast<float>(columnOf(compositionEnd, false) - 1);
        const float row = static_cast<float>(height() - kTextY - 1);
        LineDesc underline;
        underline.points[0] = Vector2(left, row);
        underline.points[1] = Vector2(right, row);
        underline.colour = colours_.text;
        SysRenderLine::instance().drawLine(kTextSlot, underline);
    }
    const float right = static_cast<float>(width_ - 1);
    const float bottom = static_cast<float>(height() - 1);
    LineDesc frame;
    frame.points[0] = Vector2(0.0f, 0.0f);
    frame.points[1] = Vector2(right, 0.0f);
    frame.points[2] = Vector2(right, bottom);
    frame.points[3] = Vector2(0.0f, bottom);
    frame.points[4] = Vector2(0.0f, 0.0f);
    // Five points trace a closed rectangle on the box's outermost pixels.
    frame.count = 5;
    frame.colour = colours_.frame;
    SysRenderLine::instance().drawLine(kTextSlot, frame);
}

void TaskInputWindow::update() {
    InputIME::View now = entry_.view();
    // dirty_ forces a redraw after init or a width change even when the entry's view is unchanged.
    const bool changed = dirty_ || !(now == shown_);
    const bool wasShown = caretShown();
    if (changed) {
        shown_ = std::move(now);
        dirty_ = false;
        if (shown_.active) redraw();
        // The caret shows at once after every change.
        phase_ = 0;
        // revision_ counts every change to what the box shows: a new view here, a blink that shows
        // or hides the caret below.
        ++revision_;
        return;
    }
    phase_ = (phase_ + 1) % kBlinkPeriod;
    if (caretShown() != wasShown) ++revision_;
}

void TaskInputWindow::draw() {
    // An inactive entry, or a box without a target, draws nothing at all.
    if (!shown_.active || !target_) return;
    const int height = this->height();
    const float x = static_cast<float>(x_);
    const float y = static_cast<float>(y_);
    queueSprite(viewport_, x, y, width_, height, layer_, Color::WHITE, target_->getTexture());
    if (caretShown()) {
        // The caret is an untextured sprite in the text colour, as tall as the box less the gaps.
        queueSprite(viewport_, x + static_cast<float>(caretX_), y + kTextY, kCaretWidth,
                    height - 2 * kTextY, layer_, colours_.text, nullptr);
    }
    // An out-of-range mode is clamped to a valid label.
    const int mode = std::clamp(shown_.mode, 0, InputIME::kModeCount - 1);
    SysRenderText::instance().drawText(fontId_, viewport_, x_ + width_ + kTextX, y_ + kTextY,
                                       InputIME::kModeLabels[mode], Color::WHITE);
}

}  // namespace qel
