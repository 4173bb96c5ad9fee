/*
 * Runs the scripts' four choice menus. get hands out menu n, either emptied for reuse or newly
 * made; scripts fill it with addItem, lay it out with setDrawParam and open it. Each frame, update
 * reads the arrows, shortcuts, Enter and Esc into a state that isSelect and isCancel report.
 * redraw paints the box into the menu's own render target only while dirty_ is set, and grows that
 * target when the box outgrows it; draw then shows the texture as one sprite, with the blinking
 * cursor chip over it. page_, rows_ and cursor_ together name the entry under the cursor, and
 * addItem, removeAll and setDrawParam reclamp page_.
 */
#include "game/shell/ui/task_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/register.h"
#include "engine/input/sys_input.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/sys_render_text.h"
#include "engine/render/text_format.h"
#include "game/shell/settings.h"
#include "game/shell/ui/icon_scale.h"
#include "game/shell/ui/outline.h"
#include "game/shell/ui/program_task.h"
#include "game/shell/ui/shell_keys.h"

namespace {

constexpr int kFont = 1;
// The largest side a menu's texture takes.
constexpr int kLargestSide = 1 << 14;
// Both bits together make a menu open and reading keys. Clearing them hides the menu without
// deleting it, and isOpen tests only the draw bit.
constexpr std::uint32_t kInputAndDraw = qel::TaskBase::kEventUpdate | qel::TaskBase::kEventDraw;

// One row's pitch in pixels: the font's height plus the given gap, so a gap of 4 on a font 16 high
// steps rows 20 apart.
int lineHeight(std::int32_t space) {
    return static_cast<int>(FONT_HEIGHT) + space;
}

}  // namespace

// Only the registry is asked, and numbers outside 0 to kCount - 1 return null without asking it.
TaskMenu* TaskMenu::find(int number) {
    if (number < 0 || number >= kCount) return nullptr;
    return qel::Register<TaskMenu>::instance().Find(number);
}

TaskMenu* TaskMenu::get(int number) {
    if (number < 0 || number >= kCount) return nullptr;
    if (TaskMenu* menu = find(number)) {
        // Reuse: hidden and empty, Esc and the cursor's wrap on again, every
        // entry in the menu's font; the last choice's tag stays readable
        // until the menu opens again.
        menu->setEventMask(menu->getEventMask() & ~kInputAndDraw);
        menu->selIndex_ = 0;
        menu->removeAll();
        menu->caption_.clear();
        menu->cancel_ = true;
        menu->loop_ = true;
        menu->wideSmall_ = false;
        return menu;
    }
    // A first request makes the menu and its target. When make fails, the task is deleted here, as
    // it was never added anywhere; otherwise program_task::adopt receives it under its number and
    // its result is returned.
    auto* menu = new TaskMenu();
    if (!menu->make(number)) {
        delete menu;
        return nullptr;
    }
    return program_task::adopt(menu, number);
}

// A new menu takes every event but update and draw, so it stays hidden and reads no keys until
// open sets both bits.
TaskMenu::TaskMenu() {
    setEventMask(kEventAll & ~kInputAndDraw);
}

TaskMenu::~TaskMenu() {
    // Scripts may still hold the window: their handle reads as deleted.
    target_view::drop(viewport(), target_.get());
}

// The target starts at the settings' size, filled with the back colour, and holdBox may swap it
// for a larger one later. The chip texture is kept for the cursor, and draw skips the cursor while
// it is null.
bool TaskMenu::make(int number) {
    number_ = number;
    target_ = target_view::make(ViewportInfo::menu(number), static_cast<int>(MENU_TEX_WIDTH),
                                static_cast<int>(MENU_TEX_HEIGHT), MENU_BACKCOLOR);
    if (!target_) return false;
    chips_ = target_view::chips();
    return true;
}

// getPageMax is never below 1, so the min cannot underflow. With rows of 10, cutting 25 entries
// down to 8 moves page 2 back to 0.
void TaskMenu::markDirty() {
    dirty_ = true;
    // Whatever the entries became, the page stays one of the menu's.
    page_ = std::min(page_, getPageMax() - 1);
}

// The tag and text are copied into std::strings, so the caller's strings need not outlive the
// call.
void TaskMenu::addItem(int key, const char* tag, const char* text, Color colour) {
    if (!tag || !text) return;
    entries_.push_back(Entry{key, tag, text, false, colour});
    markDirty();
}

void TaskMenu::addShiftItem(int key, const char* tag, const char* text, Color colour) {
    if (!tag || !text) return;
    entries_.push_back(Entry{key, tag, text, true, colour});
    markDirty();
}

void TaskMenu::removeAll() {
    entries_.clear();
    markDirty();
}

// A null caption clears it. The entry count is unchanged, so the page needs no reclamp, only a
// repaint.
void TaskMenu::setTag(const char* caption) {
    caption_ = caption ? caption : "";
    dirty_ = true;
}

void TaskMenu::setDrawParam(float x, float y, int layer, int width, int rows) {
    x_ = x;
    y_ = y;
    // Only the low 8 bits of the layer are kept, since draw casts it to a byte: 300 becomes 44.
    layer_ = static_cast<float>(layer & 0xFF);
    width_ = width;
    // A count of 0 or below means one page holding every entry.
    rows_ = rows > 0 ? static_cast<std::uint32_t>(rows) : 0;
    markDirty();
}

// Setting the same value again leaves the box clean, so no repaint is forced.
void TaskMenu::setWideEntriesSmall(bool on) {
    if (wideSmall_ == on) return;
    wideSmall_ = on;
    markDirty();
}

// The state becomes waiting, so a choice or cancel left from an earlier opening is no longer
// reported.
void TaskMenu::open(bool playSound) {
    setEventMask(getEventMask() | kInputAndDraw);
    state_ = kWaiting;
    page_ = 0;
    cursor_ = 0;
    blink_ = 0;
    dirty_ = true;
    // The key press that opened the menu is not read as a choice.
    setSkipCounter(1);
    if (playSound) shell_keys::requestSound(SE_OK);
}

// Only the two bits are cleared; state_, selTag_ and selIndex_ stay for the script to read after
// closing.
void TaskMenu::close() {
    setEventMask(getEventMask() & ~kInputAndDraw);
}

// Turns key reading back on after stop without touching the draw bit, and waits again even after a
// choice or cancel.
void TaskMenu::start() {
    setEventMask(getEventMask() | kEventUpdate);
    state_ = kWaiting;
}

// The page count, at least 1: 25 entries on rows of 10 give 24 / 10 + 1 = 3 pages, and 20 entries
// give 2.
std::uint32_t TaskMenu::getPageMax() const {
    if (rows_ == 0 || entries_.empty()) return 1;
    return (size() - 1) / rows_ + 1;
}

// The wanted page is taken modulo the page count, so page 5 of 3 pages lands on 2; without rows
// there is only page 0.
void TaskMenu::setPage(int page) {
    page_ = rows_ == 0 ? 0 : static_cast<std::uint32_t>(page) % getPageMax();
    dirty_ = true;
}

void TaskMenu::pageNext() {
    page_ = rows_ == 0 ? 0 : (page_ + 1) % getPageMax();
    dirty_ = true;
}

// The count is added before 1 is taken away, so the unsigned page never wraps below zero: page 0
// of 3 goes to 2.
void TaskMenu::pagePrev() {
    const std::uint32_t pages = getPageMax();
    page_ = rows_ == 0 ? 0 : (page_ + pages - 1) % pages;
    dirty_ = true;
}

std::uint32_t TaskMenu::firstOfPage() const {
    return page_ * rows_;
}

// The last page may hold fewer rows: with 25 entries on rows of 10, page 2 starts at 20 and holds
// 5. A page past the end holds none.
std::uint32_t TaskMenu::rowsOnPage() const {
    if (rows_ == 0) return size();
    const std::uint32_t first = firstOfPage();
    return first >= size() ? 0 : std::min(rows_, size() - first);
}

// The cursor may point past the entries, as on an empty menu, and then no tag is given.
const char* TaskMenu::getCurTag() const {
    const std::uint32_t index = getCurIndex();
    return index < size() ? entries_[index].tag.c_str() : nullptr;
}

// Negative rows become 0. The row is not checked against the page here; update clamps it while the
// menu waits.
void TaskMenu::setCursor(int row) {
    cursor_ = row > 0 ? static_cast<std::uint32_t>(row) : 0;
    blink_ = 0;
}

// Showing sets the phase to 0, the start of the on span. Hiding sets it to the cycle's last frame,
// which is hidden when the off span has frames, until update's next step wraps the phase to 0.
void TaskMenu::setCursorDraw(bool show) {
    const int cycle = static_cast<int>(ITEMLIST_BLINK_ON + ITEMLIST_BLINK_OFF);
    blink_ = show || cycle == 0 ? 0 : cycle - 1;
}

bool TaskMenu::cursorShown() const {
    // A cycle of 0 frames shows the cursor steadily.
    if (ITEMLIST_BLINK_ON + ITEMLIST_BLINK_OFF == 0) return true;
    return static_cast<std::uint32_t>(blink_) < ITEMLIST_BLINK_ON;
}

// The chosen index counts over the whole list: row 3 of page 2 on rows of 10 is entry 23. The tag
// is copied, so it stays readable after get or removeAll empties the menu.
void TaskMenu::choose(std::uint32_t row) {
    cursor_ = row;
    selIndex_ = firstOfPage() + row;
    selTag_ = entries_[selIndex_].tag;
    state_ = kSelected;
    blink_ = 0;
    dirty_ = true;
}

void TaskMenu::update() {
    // The phase runs on every frame, even after a choice or cancel, so the cursor keeps blinking
    // while the box is shown.
    const std::uint32_t cycle = ITEMLIST_BLINK_ON + ITEMLIST_BLINK_OFF;
    blink_ = cycle == 0 ? 0 : static_cast<int>((static_cast<std::uint32_t>(blink_) + 1) % cycle);
    // Only a waiting menu reads keys; a chosen or cancelled one keeps its state until open or
    // start.
    if (state_ != kWaiting) return;
    if (cancel_ && shell_keys::pushCancel()) {
        state_ = kCancelled;
        return;
    }
    const qel::SysInput& input = qel::SysInput::instance();
    // Pages turn before the rows are counted, so the cursor is clamped to the new page below: on a
    // last page of 5 rows, a cursor on row 8 moves to row 4.
    if (input.isKeyTrigger(qel::KEY_RIGHT)) pageNext();
    if (input.isKeyTrigger(qel::KEY_LEFT)) pagePrev();

    const std::uint32_t rows = rowsOnPage();
    if (rows > 0) {
        cursor_ = std::min(cursor_, rows - 1);
        int step = 0;
        if (input.isKeyRepeat(qel::KEY_DOWN)) step = 1;
        // When both arrows repeat in one frame, Up wins because it is checked last.
        if (input.isKeyRepeat(qel::KEY_UP)) step = -1;
        if (step != 0) {
            const std::int64_t moved = static_cast<std::int64_t>(cursor_) + step;
            // With loop on, the cursor wraps: row 0 of 5 rows goes up to row 4. With loop off, it
            // stops at the first or last row.
            if (loop_)
                cursor_ = static_cast<std::uint32_t>((moved + rows) % rows);
            else
                cursor_ = static_cast<std::uint32_t>(
                    std::clamp<std::int64_t>(moved, 0, static_cast<std::int64_t>(rows) - 1));
            blink_ = 0;
        }
    } else {
        cursor_ = 0;
    }

    // A shortcut matches only when the Shift state equals the entry's flag, and only entries on
    // the current page are tried. The first match wins and ends this frame's reading.
    const bool shift = input.isKeyOn(qel::KEY_SHIFT);
    for (std::uint32_t row = 0; row < rows; ++row) {
        const Entry& entry = entries_[firstOfPage() + row];
        if (entry.shift == shift && input.isKeyTrigger(entry.key)) {
            choose(row);
            return;
        }
    }
    // Enter on a page with no rows cancels the menu and asks for the cancel sound, since there is
    // nothing to choose.
    if (input.isKeyTrigger(qel::KEY_RETURN)) {
        if (rows > 0) {
            choose(cursor_);
        } else {
            state_ = kCancelled;
            shell_keys::requestSound(SE_CANCEL);
        }
        blink_ = 0;
    }
}

// A paged menu always reserves rows_ lines, even on a short last page, so the box keeps one height
// while paging, plus the page text's strip that redraw fills. An unpaged menu sizes to its entries
// plus MENU_END_SPACE. A caption adds one line, and the result is kept between 1 and kLargestSide.
int TaskMenu::layoutHeight() const {
    const std::int64_t line = lineHeight(MENU_TEXT_SPACE);
    const std::int64_t shownRows = rows_ != 0 ? rows_ : size();
    std::int64_t height = shownRows * line - MENU_TEXT_SPACE + MENU_TEXT_Y;
    if (rows_ == 0) height += MENU_END_SPACE;
    if (!caption_.empty()) height += line;
    // With pages, the page text's line below the rows.
    if (rows_ != 0)
        height += MENU_TEXT_SPACE + static_cast<std::int64_t>(FONT_HEIGHT) + MENU_END_SPACE;
    return static_cast<int>(std::clamp<std::int64_t>(height, 1, kLargestSide));
}

// A target already large enough is kept. Otherwise each side of the new one is the largest of the
// asked size, the current size and the settings' size capped at kLargestSide, so the texture never
// shrinks. If the new one cannot be made, the old one stays and false is returned.
bool TaskMenu::holdBox(int width, int height) {
    const qel::ResTarget* held = target_->getTarget();
    if (static_cast<int>(held->getWidth()) >= width &&
        static_cast<int>(held->getHeight()) >= height)
        return true;
    // A box larger than the texture the settings give gets one that holds it.
    const int w =
        std::max({width, static_cast<int>(held->getWidth()),
                  static_cast<int>(std::min<std::uint32_t>(MENU_TEX_WIDTH, kLargestSide))});
    const int h =
        std::max({height, static_cast<int>(held->getHeight()),
                  static_cast<int>(std::min<std::uint32_t>(MENU_TEX_HEIGHT, kLargestSide))});
    OwnedTarget larger = target_view::make(ViewportInfo::menu(number_), w, h, MENU_BACKCOLOR);
    if (!larger) return false;
    target_ = std::move(larger);
    return true;
}

void TaskMenu::redraw() {
    // The width is clamped as in draw, so the painted box and the sprite showing it agree.
    const int width = std::clamp(width_, 1, kLargestSide);
    height_ = layoutHeight();
    if (!holdBox(width, height_)) {
        // The box is cut to the texture it has.
        height_ = std::min(height_, static_cast<int>(target_->getTarget()->getHeight()));
    }
    target_->colorFill(MENU_BACKCOLOR.argb());
    qel::SysRenderText& text = qel::SysRenderText::instance();
    const int line = lineHeight(MENU_TEXT_SPACE);
    int y = MENU_TEXT_Y;
    if (!caption_.empty()) {
        text.drawText(kFont, viewport(), MENU_CURSOR_X, y, caption_, Color::WHITE);
        y += line;
    }
    const std::uint32_t first = firstOfPage();
    const std::uint32_t rows = rowsOnPage();
    // Every entry in the menu's font; a menu that asks for it writes an
    // entry wider than its row (from the name's column to the cursor's
    // margin before the right edge) in the small font, once it is made, as
    // the item list writes a long name.
    const qel::SysRenderText::FontRecord* font = text.findFont(kFont);
    const qel::SysRenderText::FontRecord* small = wideSmall_ ? text.findFont(MINI_FONT) : nullptr;
    const int room = width - MENU_NAME_X - MENU_CURSOR_X;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const Entry& entry = entries_[first + row];
        // The small font is used only when both fonts are loaded; otherwise the entry falls back
        // to the menu's font.
        const bool wide = font && font->font && small && small->font &&
                          font->font->measure(entry.text).width > room;
        if (wide) {
            text.drawText(MINI_FONT, viewport(), MENU_NAME_X,
                          y + static_cast<int>(MINI_FONT_OFFSET_Y), entry.text, entry.colour);
        } else {
            text.drawText(kFont, viewport(), MENU_NAME_X, y, entry.text, entry.colour);
        }
        y += line;
    }
    if (rows_ != 0) {
        // The page text reads like "1 / 3": the page left-aligned in two places and the count
        // right-aligned in two.
        char page[32];
        std::snprintf(page, sizeof page, "%-2d/%2d", static_cast<int>(page_ + 1),
                      static_cast<int>(getPageMax()));
        // MENU_PAGE_X_RIGHT from the right edge; a distance shorter than
        // the text's width would run it out of the box, which then ends it
        // at the edge (its last column under the frame), never left of the
        // frame's left line.
        const int textWidth = font && font->font ? font->font->measure(page).width
                                                 : static_cast<int>(std::strlen(page) * FONT_WIDTH);
        // Without the font, the width is taken as FONT_WIDTH per byte. The text starts
        // MENU_PAGE_X_RIGHT from the right edge, or its own width from it when that is longer, and
        // never left of x 1.
        const int x = std::max(1, width - std::max(MENU_PAGE_X_RIGHT, textWidth));
        // The page line sits in the strip layoutHeight added at the bottom, one MENU_TEXT_SPACE
        // below the rows. It is measured from height_, which may have been cut to the texture.
        const int pageY = height_ -
                          (MENU_TEXT_SPACE + static_cast<int>(FONT_HEIGHT) + MENU_END_SPACE) +
                          MENU_TEXT_SPACE;
        text.drawText(kFont, viewport(), x, pageY, page, Color::WHITE);
    }
    // The frame is queued at the box's final height, which may have been cut to the texture.
    ui_outline::queueFrame(viewport(), width, height_, Color::WHITE);
    // Clearing the flag last lets draw skip repainting until something marks the menu dirty again.
    dirty_ = false;
}

void TaskMenu::draw() {
    if (!target_) return;
    // Repainting waits for draw, so many changes in one frame cost one repaint.
    if (dirty_) redraw();
    qel::SysRenderSprite& sprites = qel::SysRenderSprite::instance();
    qel::SpriteDesc box;
    box.set(target_->getTexture(), x_, y_, 0, 0, std::clamp(width_, 1, kLargestSide), height_,
            static_cast<std::uint8_t>(layer_), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color::WHITE,
            target_view::kSourceOver, false);
    sprites.draw(box, 0);
    if (!cursorShown() || !chips_) return;
    // The cursor steps by the menu's own lines.
    const int line = lineHeight(MENU_TEXT_SPACE);
    // The cursor sits at the row's half height because its sprite is anchored at 0.5 vertically. A
    // caption moves it down one line.
    int cursorY = static_cast<int>(y_) + ITEMLIST_TEXT_Y + static_cast<int>(cursor_) * line +
                  static_cast<int>(FONT_HEIGHT) / 2;
    if (!caption_.empty()) cursorY += line;
    qel::SpriteDesc cursor;
    cursor.set(chips_->getTexture(), x_ + static_cast<float>(ITEMLIST_CURSOR_X),
               static_cast<float>(cursorY), ui_icon::chipPixel(ITEMLIST_CURSOR.x, CHIP_WIDTH),
               ui_icon::chipPixel(ITEMLIST_CURSOR.y, CHIP_HEIGHT), static_cast<int>(CHIP_WIDTH),
               static_cast<int>(CHIP_HEIGHT), static_cast<std::uint8_t>(layer_), 0.0f, 0.5f, 1.0f,
               1.0f, 0.0f, Color::WHITE, target_view::kSourceOver, false);
    ui_icon::setIconScale(cursor);
    sprites.draw(cursor, 0);
}

// Gives up the viewport's record and the chip texture and forgets the entries; target_ is not
// reset here.
void TaskMenu::release() {
    target_view::drop(viewport(), target_.get());
    chips_.reset();
    entries_.clear();
}
