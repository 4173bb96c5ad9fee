/*
 * A paged list task of anima entries for browsing and choosing, registered in GameData as the
 * current list. Entries hold their anima weakly, so one deleted while listed leaves a blank row
 * rather than a dangling pointer. open sets how many may be chosen and clears past choices.
 * mayFlip enforces that limit for single toggles and for selectAllOrNone, and getSelNum and
 * getSelAnima read the result in list order. close stops updating and drawing and empties the
 * entries.
 */
#include "game/shell/ui/task_anima_list.h"

#include <algorithm>

#include "engine/render/sys_render_text.h"
#include "engine/task/sys_task.h"
#include "game/shell/settings.h"
#include "game/shell/ui/shell_keys.h"
#include "game/world/anima.h"
#include "game/world/anima_list.h"
#include "game/world/game_data.h"
#include "game/world/world.h"

namespace {

constexpr int kFont = 1;
// More marks than this would only run off the row.
constexpr std::int64_t kMostMarks = 64;

// Times of 0 or less give an empty string.
std::string repeated(const std::string& mark, std::int64_t times) {
    std::string out;
    for (std::int64_t i = 0; i < times; ++i) out += mark;
    return out;
}

}  // namespace

// The list becomes current only once it is in the task tree; otherwise it is deleted and null is
// returned.
TaskAnimaList* TaskAnimaList::create(qel::TaskBase* scene) {
    auto* list = new TaskAnimaList();
    if (!qel::SysTask::instance().add(list, scene)) {
        delete list;
        return nullptr;
    }
    GameData::instance().setAnimaList(list);
    return list;
}

TaskAnimaList* TaskAnimaList::current() {
    return GameData::instance().getAnimaList();
}

TaskAnimaList::TaskAnimaList() : TaskPagedList(kViewport) {}

// A newer list registered in the meantime stays current.
TaskAnimaList::~TaskAnimaList() {
    if (current() == this) GameData::instance().setAnimaList(nullptr);
}

TaskPagedList::Layout TaskAnimaList::layout() const {
    Layout l;
    l.rows = ANIMALIST_MAX;
    l.x = ANIMALIST_X;
    l.y = ANIMALIST_Y;
    l.width = ANIMALIST_WIDTH;
    l.textY = ANIMALIST_TEXT_Y;
    l.textSpace = ANIMALIST_TEXT_SPACE;
    l.endSpace = ANIMALIST_END_SPACE;
    l.cursorX = ANIMALIST_CURSOR_X;
    l.codeX = ANIMALIST_CODE_X;
    l.pageX = ANIMALIST_PAGE_X;
    l.pageY = ANIMALIST_PAGE_Y;
    l.back = ANIMALIST_BACKCOLOR;
    l.caption = ANIMALIST_TAG;
    l.cursorChip = ANIMALIST_CURSOR;
    l.blinkOn = ANIMALIST_BLINK_ON;
    l.blinkOff = ANIMALIST_BLINK_OFF;
    return l;
}

// An anima that is already going is not listed.
void TaskAnimaList::addAnima(const Anima* anima, bool selectable) {
    if (!anima || anima->isGoing()) return;
    entries_.push_back(Entry{qel::WeakRef<const Anima>(anima), selectable, false});
    markDirty();
}

const Anima* TaskAnimaList::getAnima(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= entries_.size()) return nullptr;
    return entries_[static_cast<std::size_t>(index)].anima.get();
}

bool TaskAnimaList::removeAnima(std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= entries_.size()) return false;
    entries_.erase(entries_.begin() + index);
    markDirty();
    return true;
}

void TaskAnimaList::removeAll() {
    entries_.clear();
    markDirty();
}

// Every anima of the AnimaList is added in its order. Membership of its id in `known` decides only
// whether the entry can be chosen; the others draw with ANIMALIST_OFF_NAME.
bool TaskAnimaList::setList(const std::set<std::uint32_t>* known) {
    if (!known) return false;
    for (const Anima* anima : AnimaList::instance().inOrder())
        addAnima(anima, known->count(static_cast<std::uint32_t>(anima->id())) != 0);
    return true;
}

bool TaskAnimaList::setList(const World* world) {
    return setList(world ? &world->animaSet() : nullptr);
}

void TaskAnimaList::open(int limit, bool playSound) {
    limit_ = limit;
    // A new choice starts with nothing chosen: the count is 0 and no more
    // than the new limit can ever be selected.
    for (Entry& entry : entries_) entry.selected = false;
    resetForOpen();
    if (playSound) shell_keys::requestSound(SE_OK);
}

// The update and draw bits are taken off the event mask before the entries go.
void TaskAnimaList::close() {
    setEventMask(getEventMask() & ~(kEventUpdate | kEventDraw));
    setState(kClosed);
    setDrawCursor(true);
    removeAll();
}

std::uint32_t TaskAnimaList::getSelNum() const {
    return static_cast<std::uint32_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return chosen(e); }));
}

// Counts down through the chosen entries in list order: n = 1 returns the second chosen anima, and
// n past the count returns null.
const Anima* TaskAnimaList::getSelAnima(std::int64_t n) const {
    if (n < 0) return nullptr;
    for (const Entry& entry : entries_) {
        if (chosen(entry) && n-- == 0) return entry.anima.get();
    }
    return nullptr;
}

// Unchoosing is allowed whenever the entry is selectable and its anima can be selected. Choosing
// also needs the count below limit_: with a limit of 2 and two chosen, no other entry may flip.
bool TaskAnimaList::mayFlip(const Entry& entry) const {
    if (!entry.selectable || !entry.anima || !entry.anima->canSelect()) return false;
    return entry.selected || static_cast<std::int64_t>(getSelNum()) < limit_;
}

bool TaskAnimaList::toggleEntry(std::uint32_t index) {
    if (index >= entries_.size() || !mayFlip(entries_[index])) return false;
    entries_[index].selected = !entries_[index].selected;
    return true;
}

bool TaskAnimaList::toggleSelect(int row) {
    if (!toggleEntry(entryAtRow(row))) return false;
    markDirty();
    resetBlink();
    return true;
}

// The count is rechecked as the second loop chooses. With a limit of 2 and three free entries, the
// first two are chosen and the third is refused. A second call finds nothing left that may be
// chosen and clears all three.
void TaskAnimaList::selectAllOrNone() {
    // Everything that may be chosen is chosen: clear; else choose in list
    // order while the limit allows.
    bool all = true;
    for (const Entry& entry : entries_) {
        if (!entry.selected && mayFlip(entry)) all = false;
    }
    for (Entry& entry : entries_) {
        if (all)
            entry.selected = false;
        else if (!entry.selected && mayFlip(entry))
            entry.selected = true;
    }
}

// Rarity is clamped to 0..kMostMarks, and the blanks fill up to ANIMALIST_RARITY_MAX: with a
// maximum of 5 and rarity 3, three marks and two blanks are drawn. Each part goes through
// escapeFormat before "##" joins them, and drawFormat gets one colour for the marks and one for
// the blanks.
void TaskAnimaList::drawRow(std::uint32_t index, int y) {
    const Entry& entry = entries_[index];
    // An anima deleted while listed leaves its row blank.
    if (!entry.anima) return;
    const Anima& anima = *entry.anima.get();
    qel::SysRenderText& text = qel::SysRenderText::instance();
    const int vp = viewport();
    // The +/- mark appears only in a list that allows several choices, and only on entries that
    // can be chosen.
    if (multiple() && entry.selectable && anima.canSelect())
        text.drawText(kFont, vp, ANIMALIST_SELECT_X, y, entry.selected ? "+" : "-", Color::WHITE);
    if (!entry.selectable) {
        text.drawText(kFont, vp, ANIMALIST_NAME_X, y, ANIMALIST_OFF_NAME, COLOR_ANIMA_OFF);
        return;
    }
    // Placed at half the font height with anchorY 0.5, the icon is centred on the middle of the
    // text row.
    queueChip(anima.chip(), static_cast<float>(ANIMALIST_ICON_X),
              static_cast<float>(y + static_cast<int>(FONT_HEIGHT) / 2), 0.5f, anima.color());
    text.drawText(kFont, vp, ANIMALIST_NAME_X, y, anima.name(), COLOR_ANIMA_ON);
    // Rarity above the mark count draws no blanks.
    const std::int64_t rarity = std::clamp<std::int64_t>(anima.rarity(), 0, kMostMarks);
    const std::int64_t blanks = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(ANIMALIST_RARITY_MAX) - rarity, 0, kMostMarks);
    const std::string marks =
        qel::SysRenderText::escapeFormat(repeated(ANIMALIST_RARITY_CHAR, rarity)) + "##" +
        qel::SysRenderText::escapeFormat(repeated(ANIMALIST_RARITY_BLANK, blanks));
    text.drawFormat(vp, kFont, ANIMALIST_RARITY_X, y, marks, COLOR_ANIMA_RARITY, COLOR_ANIMA_BLANK);
}
