/*
 * Implements the shared paged-list behaviour. init sizes a target to the caption line plus the
 * page's rows and takes the chip picture. update advances the cursor blink and, while waiting,
 * reads the keys. draw repaints the target only when dirty, shows it as one sprite, and puts the
 * cursor chip on top. Subclasses supply layout, entries and toggling through the pure virtuals,
 * which are asked afresh each time. readKeys moves the state from kWaiting to kSelected or
 * kCancelled, and callers poll it through isSelect and isCancel.
 */
#include "game/shell/ui/task_paged_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/input/key_code.h"
#include "engine/input/sys_input.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/sys_render_text.h"
#include "game/shell/settings.h"
#include "game/shell/ui/icon_scale.h"
#include "game/shell/ui/outline.h"
#include "game/shell/ui/shell_keys.h"

namespace {

constexpr int kFont = 1;
// Letter keys are read as consecutive codes from KEY_A: row 2 answers to KEY_A + 2.
constexpr int kFirstLetter = qel::KEY_A;
// Rows past Z have no letter to choose them by.
constexpr std::uint32_t kLetters = 26;
constexpr int kSelectAllKey = qel::KEY_OEM_1;  // the key of ";"
constexpr std::uint8_t kLayer = 10;

}  // namespace

TaskPagedList::TaskPagedList(int viewport) : viewport_(viewport) {
    // Made hidden and idle: start or resetForOpen turns the events on.
    setEventMask(kEventAll & ~(kEventUpdate | kEventDraw));
}

TaskPagedList::~TaskPagedList() {
    // Scripts may still hold the list: their handle reads as deleted.
    target_view::drop(viewport_, target_.get());
}

bool TaskPagedList::init() {
    // Any earlier target and chips are dropped first, so init can run again.
    release();
    const Layout l = layout();
    // The height holds the caption line plus one line per row, each line being font height plus
    // text space, less the last gap. E.g. font 16, space 4, 5 rows gives 20 * 6 - 4 = 116, plus
    // endSpace and textY. 64-bit maths and the clamp to 1..16384 keep large settings from
    // overflowing.
    const std::int64_t line = static_cast<std::int64_t>(FONT_HEIGHT) + l.textSpace;
    const std::int64_t height =
        line * (static_cast<std::int64_t>(l.rows) + 1) - l.textSpace + l.endSpace + l.textY;
    texHeight_ = static_cast<int>(std::clamp<std::int64_t>(height, 1, 1 << 14));
    const int width = static_cast<int>(std::clamp<std::uint32_t>(l.width, 1, 1 << 14));
    target_ = target_view::make(viewport_, width, texHeight_, l.back);
    if (!target_) return false;
    chips_ = target_view::chips();
    dirty_ = true;
    return true;
}

void TaskPagedList::release() {
    target_view::drop(viewport_, target_.get());
    target_.reset();
    chips_.reset();
}

bool TaskPagedList::reload() {
    // Only a list the tree draws and deletes holds a target: one outside it
    // never draws, would take the viewport slot from the game's own list,
    // and a script's may be collected only as the Lua state closes, after
    // the resources it would hold are gone.
    if (!getParent() || isDying()) return false;
    // The mask is saved and set back, so a reload neither opens nor closes the list.
    const std::uint32_t mask = getEventMask();
    release();
    const bool made = init();
    setEventMask(mask);
    // markDirty also pulls the page back below the page count.
    markDirty();
    return made;
}

void TaskPagedList::start() {
    setEventMask(getEventMask() | kEventUpdate);
    state_ = kWaiting;
}

std::uint32_t TaskPagedList::rowsPerPage() const {
    return layout().rows;
}

std::uint32_t TaskPagedList::getPageMax() const {
    const std::uint32_t rows = rowsPerPage();
    const std::uint32_t count = entryCount();
    // No rows per page or no entries still make one page, so callers never divide or subtract from
    // zero pages; e.g. 11 entries at 5 rows give 10 / 5 + 1 = 3.
    if (rows == 0 || count == 0) return 1;
    return (count - 1) / rows + 1;
}

void TaskPagedList::setPage(std::int64_t page) {
    const std::int64_t pages = getPageMax();
    // Wraps any page, negative too, into 0..pages-1: with 3 pages, -1 gives 2 and 3 gives 0.
    page_ = static_cast<std::uint32_t>(((page % pages) + pages) % pages);
    dirty_ = true;
}

void TaskPagedList::markDirty() {
    dirty_ = true;
    // getPageMax is at least 1, so the subtraction cannot wrap.
    page_ = std::min(page_, getPageMax() - 1);
}

void TaskPagedList::resetForOpen() {
    setEventMask(getEventMask() | kEventUpdate | kEventDraw);
    state_ = kWaiting;
    page_ = 0;
    cursor_ = 0;
    blink_ = 0;
    dirty_ = true;
    // The key press that opened the list is not read as a choice.
    setSkipCounter(1);
}

std::uint32_t TaskPagedList::rowsOnPage() const {
    const std::uint32_t rows = rowsPerPage();
    const std::uint32_t count = entryCount();
    // With rows 0 every entry sits on the single page.
    if (rows == 0) return count;
    const std::uint32_t first = firstOfPage();
    return first >= count ? 0 : std::min(rows, count - first);
}

std::uint32_t TaskPagedList::entryAtRow(int row) const {
    if (row < 0 || static_cast<std::uint32_t>(row) >= rowsOnPage()) return entryCount();
    return firstOfPage() + static_cast<std::uint32_t>(row);
}

int TaskPagedList::lineStep() const {
    return static_cast<int>(FONT_HEIGHT) + layout().textSpace;
}

bool TaskPagedList::cursorShown() const {
    if (!drawCursor_) return false;
    const Layout l = layout();
    // A cycle of 0 frames shows the cursor steadily.
    if (l.blinkOn + l.blinkOff == 0) return true;
    // E.g. blinkOn 10 and blinkOff 20: blink_ runs 0..29 and the cursor shows for 0..9.
    return static_cast<std::uint32_t>(blink_) < l.blinkOn;
}

void TaskPagedList::update() {
    const Layout l = layout();
    const std::uint32_t cycle = l.blinkOn + l.blinkOff;
    blink_ = cycle == 0 ? 0 : static_cast<int>((static_cast<std::uint32_t>(blink_) + 1) % cycle);
    if (state_ == kWaiting) readKeys();
}

void TaskPagedList::readKeys() {
    // Cancel is checked first and ends this frame's reading.
    if (shell_keys::pushCancel()) {
        state_ = kCancelled;
        return;
    }
    const qel::SysInput& input = qel::SysInput::instance();
    if (input.isKeyTrigger(qel::KEY_RIGHT)) pageNext();
    if (input.isKeyTrigger(qel::KEY_LEFT)) pagePrev();

    const std::uint32_t rows = rowsOnPage();
    // Clamped after paging, as the new page may hold fewer rows.
    cursor_ = rows == 0 ? 0 : std::min(cursor_, rows - 1);
    if (rows > 0) {
        bool moved = false;
        if (input.isKeyRepeat(qel::KEY_DOWN)) {
            cursor_ += 1;
            moved = true;
        }
        if (input.isKeyRepeat(qel::KEY_UP)) {
            // Adding rows - 1 steps back one row modulo rows, wrapping from 0 to the last; e.g.
            // rows 4, cursor 0 gives 3.
            cursor_ += rows - 1;
            moved = true;
        }
        cursor_ %= rows;
        // Restarting the blink shows the cursor at once after a move.
        if (moved) blink_ = 0;
    }

    // Only the first 26 rows have letters; a pressed letter toggles its row, moves the cursor
    // there, and the subclass decides whether that ends the choice.
    for (std::uint32_t row = 0; row < std::min(rows, kLetters); ++row) {
        if (!input.isKeyTrigger(kFirstLetter + static_cast<int>(row))) continue;
        const bool flipped = toggleEntry(firstOfPage() + row);
        dirty_ = true;
        cursor_ = row;
        blink_ = 0;
        if (letterDecides(flipped)) {
            state_ = kSelected;
            return;
        }
    }

    if (input.isKeyOn(qel::KEY_SHIFT) && input.isKeyRepeat(kSelectAllKey)) {
        selectAllOrNone();
        dirty_ = true;
    }

    const std::uint32_t count = entryCount();
    // Insert or Space toggles only in multiple mode and only when the cursor is on a row.
    if (multiple() && count > 0 && rows > 0 &&
        (input.isKeyRepeat(qel::KEY_INSERT) || input.isKeyRepeat(qel::KEY_SPACE))) {
        toggleEntry(firstOfPage() + cursor_);
        dirty_ = true;
    }
    if (!input.isKeyTrigger(qel::KEY_RETURN)) return;
    // Enter on an empty page cancels, with the cancel sound.
    if (count == 0 || rows == 0) {
        state_ = kCancelled;
        shell_keys::requestSound(SE_CANCEL);
        return;
    }
    const std::uint32_t index = firstOfPage() + cursor_;
    // In multiple mode Enter keeps an existing selection and selects the cursor's entry only when
    // none is selected; in single mode it toggles the cursor's entry.
    if (multiple()) {
        bool any = false;
        for (std::uint32_t i = 0; i < count && !any; ++i) any = entrySelected(i);
        if (!any) toggleEntry(index);
    } else {
        toggleEntry(index);
    }
    dirty_ = true;
    state_ = kSelected;
}

void TaskPagedList::queueChip(Point chip, float x, float y, float anchorY, Color colour) const {
    if (!chips_) return;
    ui_icon::queueChip(chips_->getTexture(), viewport_, chip, x, y, anchorY, colour);
}

void TaskPagedList::redraw() {
    const Layout l = layout();
    target_->colorFill(l.back.argb());
    qel::SysRenderText& text = qel::SysRenderText::instance();
    text.drawText(kFont, viewport_, l.cursorX, l.textY, l.caption, Color::WHITE);
    const int step = lineStep();
    const std::uint32_t rows = rowsOnPage();
    for (std::uint32_t row = 0; row < rows; ++row) {
        // Row 0 is drawn one line below the caption.
        const int y = l.textY + static_cast<int>(row + 1) * step;
        if (row < kLetters) {
            const char letter[2] = {static_cast<char>('a' + row), '\0'};
            text.drawText(kFont, viewport_, l.codeX, y, letter, Color::WHITE);
        }
        drawRow(firstOfPage() + row, y);
    }
    char page[32];
    std::snprintf(page, sizeof page, "%d / %d", static_cast<int>(page_ + 1),
                  static_cast<int>(getPageMax()));
    // Where the settings put it; one that starts inside the box stays a
    // pixel's gap inside the frame (one put outside stays out of sight).
    const qel::SysRenderText::FontRecord* font = text.findFont(kFont);
    // The label width comes from the font's measure when the font is found, else from its byte
    // count times FONT_WIDTH.
    const int pageWidth = font && font->font ? font->font->measure(page).width
                                             : static_cast<int>(std::strlen(page) * FONT_WIDTH);
    const int width = static_cast<int>(std::min<std::uint32_t>(l.width, 1 << 14));
    int pageX = l.pageX;
    int pageY = l.pageY;
    if (pageX < width && pageY < texHeight_) {
        // E.g. width 200 and a label 40 wide: pageX 190 is pulled back to 200 - 2 - 40 = 158.
        pageX = std::max(2, std::min(pageX, width - 2 - pageWidth));
        pageY = std::max(2, std::min(pageY, texHeight_ - 2 - static_cast<int>(FONT_HEIGHT)));
    }
    text.drawText(kFont, viewport_, pageX, pageY, page, Color::WHITE);
    ui_outline::queueFrame(viewport_, static_cast<int>(l.width), texHeight_, Color::WHITE);
    // Cleared here, so draw repaints only after something marks the list dirty again.
    dirty_ = false;
}

void TaskPagedList::draw() {
    if (!target_) return;
    // Clamped again because entries may have shrunk since the last key read; max(…, 1) keeps the
    // subtraction from wrapping on an empty page.
    cursor_ = std::min(cursor_, std::max<std::uint32_t>(rowsOnPage(), 1) - 1);
    if (dirty_) redraw();
    const Layout l = layout();
    qel::SysRenderSprite& sprites = qel::SysRenderSprite::instance();
    qel::SpriteDesc box;
    box.set(target_->getTexture(), l.x, l.y, 0, 0,
            static_cast<int>(std::clamp<std::uint32_t>(l.width, 1, 1 << 14)), texHeight_, kLayer,
            0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color::WHITE, target_view::kSourceOver, false);
    sprites.draw(box, 0);
    if (!cursorShown() || !chips_) return;
    const int y =
        l.textY + static_cast<int>(cursor_ + 1) * lineStep() + static_cast<int>(FONT_HEIGHT) / 2;
    qel::SpriteDesc cursor;
    cursor.set(chips_->getTexture(), l.x + static_cast<float>(l.cursorX),
               l.y + static_cast<float>(y), ui_icon::chipPixel(l.cursorChip.x, CHIP_WIDTH),
               ui_icon::chipPixel(l.cursorChip.y, CHIP_HEIGHT), static_cast<int>(CHIP_WIDTH),
               static_cast<int>(CHIP_HEIGHT), kLayer, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, Color::WHITE,
               target_view::kSourceOver, false);
    ui_icon::setIconScale(cursor);
    sprites.draw(cursor, 0);
}
