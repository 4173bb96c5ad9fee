/*
 * Implements the text-entry window. get() either hides and empties the live window, or builds a
 * new one: its target in viewport slot 12, handed to the program task, with the input box added as
 * a child. The caption and placement setters re-place the box and mark the window dirty. open and
 * close switch update and draw in the event mask and start or close the shared entry. Each draw
 * repaints the target only when it is dirty or the box's revision moved, then shows it as one
 * sprite at x_, y_.
 */
#include "game/shell/ui/task_name.h"

#include <algorithm>

#include "engine/core/register.h"
#include "engine/input/input_ime.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_render_line.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/sys_render_text.h"
#include "engine/task/sys_task.h"
#include "game/shell/settings.h"
#include "game/shell/ui/outline.h"
#include "game/shell/ui/program_task.h"
#include "game/shell/ui/shell_keys.h"

namespace {

// The two events a hidden window drops; isOpen reads the draw bit of this mask.
constexpr std::uint32_t kInputAndDraw = qel::TaskBase::kEventUpdate | qel::TaskBase::kEventDraw;

// The one entry object that both the window and its box are given and read.
qel::InputIME& entry() {
    return qel::InputIME::instance();
}

}  // namespace

TaskName* TaskName::find() {
    return qel::Register<TaskName>::instance().getSingle();
}

TaskName* TaskName::get() {
    if (TaskName* name = find()) {
        // A reused window is hidden and its entry closed and emptied, so every caller starts from
        // a closed, empty window; dirty_ forces a repaint at the next visible draw.
        name->setEventMask(name->getEventMask() & ~kInputAndDraw);
        entry().close();
        entry().setLine("");
        name->dirty_ = true;
        return name;
    }
    auto* name = new TaskName();
    name->target_ =
        target_view::make(kViewport, IMEWND_TEX_WIDTH, IMEWND_TEX_HEIGHT, IMEWND_BACKCOLOR);
    // The task is not yet adopted here, so it is deleted directly; after adoption below it is
    // ended with kill() instead.
    if (!name->target_) {
        delete name;
        return nullptr;
    }
    // adopt may give null, in which case null is returned without making a box.
    name = program_task::adopt(name, 0);
    if (name && !name->makeBox()) {
        name->kill();
        return nullptr;
    }
    return name;
}

int TaskName::entryY() const {
    // Without a caption the entry line takes the caption's place.
    if (caption_.empty()) return IMEWND_TOP_SPACE;
    return IMEWND_TOP_SPACE + static_cast<int>(FONT_HEIGHT) + IMEWND_LINE_SPACE;
}

bool TaskName::makeBox() {
    // The line in white on the window's own background, framed in black.
    auto* box = new qel::TaskInputWindow(
        entry(), kFont, IMEWND_IME_X, entryY(), kViewport, static_cast<std::uint8_t>(layer_),
        qel::TaskInputWindow::Colours{Color::WHITE, Color::TRANSPARENT_BLACK, Color::BLACK});
    // A box the tree refused belongs to nothing, so it is deleted here; registerSingle runs only
    // for a box that was added.
    if (!qel::SysTask::instance().add(box, this)) {
        delete box;
        return false;
    }
    qel::registerSingle(box);
    box_ = box;
    placeBox();
    return true;
}

void TaskName::placeBox() {
    if (!box_) return;
    box_->setPlace(IMEWND_IME_X, entryY());
    box_->setLayer(static_cast<std::uint8_t>(layer_));
    // A width below 1 counts as 1; e.g. with width_ 200, IMEWND_IME_X 8 and IMEWND_RIGHT_SPACE 8
    // the box is 184 wide.
    box_->setWidth(std::max(width_, 1) - IMEWND_RIGHT_SPACE - IMEWND_IME_X);
}

TaskName::TaskName() {
    // Made hidden: no updates or draws until open().
    setEventMask(kEventAll & ~kInputAndDraw);
}

TaskName::~TaskName() {
    target_view::drop(kViewport, target_.get());
}

void TaskName::setTag(const char* caption) {
    // A null caption clears it, which moves the box up to the top margin.
    caption_ = caption ? caption : "";
    placeBox();
    dirty_ = true;
}

void TaskName::setDrawParam(float x, float y, int layer, int width) {
    x_ = x;
    y_ = y;
    // Only the low byte of layer is kept, matching the sprite's 8-bit layer; e.g. 300 becomes 44.
    layer_ = static_cast<float>(layer & 0xFF);
    width_ = width;
    placeBox();
    dirty_ = true;
}

void TaskName::open(const char* text, bool playSound, bool hiragana) {
    // Turning the draw bit on is what makes isOpen true.
    setEventMask(getEventMask() | kInputAndDraw);
    entry().start();
    entry().setLine(text ? text : "");
    if (playSound) shell_keys::requestSound(SE_OK);
    const int mode = hiragana ? kHiragana : kAlphanumeric;
    if (entry().conversionMode() != mode) entry().setConversionMode(mode);
    dirty_ = true;
}

void TaskName::close() {
    setEventMask(getEventMask() & ~kInputAndDraw);
    entry().close();
    // Closing also drops the caption, so the next request has none unless setTag is called again.
    caption_.clear();
    placeBox();
    dirty_ = true;
}

std::string TaskName::getInput() {
    std::string line;
    // takeFinished fills line only when a finished line is waiting; otherwise "" is returned.
    return entry().takeFinished(line) ? line : std::string();
}

int TaskName::boxHeight() const {
    // The caption's line if there is one, then the entry box with its frame.
    const int entry = box_ ? box_->height() : static_cast<int>(FONT_HEIGHT) + 2;
    return entryY() + entry + IMEWND_BOTTOM_SPACE;
}

void TaskName::redraw() {
    // The whole target is cleared first, so nothing of an earlier caption or layout is left.
    target_->colorFill(IMEWND_BACKCOLOR.argb());
    if (!caption_.empty()) {
        qel::SysRenderText& text = qel::SysRenderText::instance();
        text.drawText(kFont, kViewport, IMEWND_TAG_X, IMEWND_TOP_SPACE, caption_, Color::WHITE);
        // The separator runs between the caption and the entry line.
        const int separator =
            IMEWND_TOP_SPACE + static_cast<int>(FONT_HEIGHT) + IMEWND_LINE_SPACE / 2;
        qel::LineDesc line;
        line.points[0] = Vector2(0.0f, static_cast<float>(separator));
        line.points[1] =
            Vector2(static_cast<float>(std::max(width_, 1) - 1), static_cast<float>(separator));
        line.colour = Color::WHITE;
        qel::SysRenderLine::instance().drawLine(kViewport, line);
    }
    ui_outline::queueFrame(kViewport, width_, boxHeight(), Color::WHITE);
}

void TaskName::update() {
    if (entry().takeRefused()) shell_keys::requestSound(SE_CANCEL);
}

void TaskName::draw() {
    if (!target_) return;
    // The box draws itself into the window each frame; the window is made
    // afresh under it whenever the box's picture changed.
    if (dirty_ || (box_ && box_->revision() != drawnRevision_)) {
        redraw();
        // Remembering the revision lets later frames skip the repaint while the box's picture
        // stays the same.
        drawnRevision_ = box_ ? box_->revision() : 0;
        dirty_ = false;
    }
    qel::SpriteDesc window;
    // Only the used height (boxHeight) of the target is shown, so the window shrinks when the
    // caption goes.
    window.set(target_->getTexture(), x_, y_, 0, 0, std::max(width_, 1), boxHeight(),
               static_cast<std::uint8_t>(layer_), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color::WHITE,
               target_view::kSourceOver, false);
    qel::SysRenderSprite::instance().draw(window, 0);
}

void TaskName::release() {
    target_view::drop(kViewport, target_.get());
    // Closing the shared entry here also stops input when the window is released while open.
    entry().close();
}

void TaskName::setLimit(int bytes) {
    entry().setLimit(bytes);
}
