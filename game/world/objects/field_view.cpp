/*
 * Recomputes the player's view in three passes run by putLight. objectPass gathers object pictures
 * and sight blockers from the manager's per-cell lists. spread walks outward from the origin and
 * marks the cells that are in sight and lit. memoryPass turns sight and distance into tile states
 * and remembered pictures. The two hooks are file-wide and shared by every view, and isBlock and
 * checkLineOfSight see the blockers left by the last object pass.
 */
#include "game/world/objects/field_view.h"

#include <cstdlib>
#include <utility>

#include "engine/file/file.h"
#include "game/world/common/world_settings.h"
#include "game/world/map/dungeon.h"
#include "game/world/map/tile.h"
#include "game/world/objects/object_base.h"
#include "game/world/objects/object_manager.h"

namespace {

FieldView::LiveFilter g_liveFilter = nullptr;
FieldView::AfterLight g_afterLight = nullptr;

// Stores the reason when the caller asked for one and always answers false, so each read failure
// returns in one line.
bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

FieldView::INFO::CHIP chipOf(const Point& chip, const Color& color) {
    return {static_cast<std::uint8_t>(chip.x), static_cast<std::uint8_t>(chip.y), color};
}

// A radius in cells as the squared distance it reaches: at least the eight
// neighbours.
std::int64_t squaredRadius(std::int32_t r) {
    // A negative radius counts as 0, and anything under 3 becomes 2, the squared distance of a
    // diagonal neighbour: r = 1 gives 2 and r = 3 gives 9.
    const std::int64_t sq = r < 0 ? 0 : static_cast<std::int64_t>(r) * r;
    return sq < 3 ? 2 : sq;
}

}  // namespace

// Each setter answers the hook it replaces, so the caller can put the old one back.
FieldView::LiveFilter FieldView::setLiveFilter(LiveFilter filter) {
    return std::exchange(g_liveFilter, filter);
}
FieldView::AfterLight FieldView::setAfterLight(AfterLight hook) {
    return std::exchange(g_afterLight, hook);
}

FieldView::FieldView(Dungeon* dungeon, ObjectManager* manager)
    : dungeon_(dungeon), manager_(manager) {}

FieldView::~FieldView() = default;

void FieldView::clear() {
    cells_.fill(INFO{});
    hasChip_.reset();
    hasLive_.reset();
}

bool FieldView::isBlock(std::int32_t x, std::int32_t y) const {
    const INFO* info = getInfo(x, y);
    // Off the map always blocks; on a cell with no tile, only an object's FLAG_BLOCK blocks.
    if (!info) return true;
    const Tile* tile = dungeon_->getTile(x, y);
    return (tile && tile->isWall()) || (info->flag & FLAG_BLOCK) != 0;
}

void FieldView::objectPass() {
    // Clears bits 0 to 4 and both layers but keeps FLAG_SHOW and FLAG_MEMORY, so blockers left by
    // objects that have since moved are dropped before the cells are gathered again.
    for (INFO& info : cells_) {
        info.flag &= ~FLAG_TRANSIENT;
        info.chip = {};
        info.priority = 0;
        info.chipLive = {};
        info.priorityLive = 0;
    }
    hasChip_.reset();
    hasLive_.reset();
    if (!manager_) return;
    for (std::int32_t x = 0; x < kWidth; ++x) {
        for (std::int32_t y = 0; y < kHeight; ++y) {
            LinkList<ObjectBase>* head = manager_->getLinkPosRoot(x, y);
            if (!head) continue;
            const std::int32_t index = x * kHeight + y;
            INFO& info = cells_[index];
            for (ObjectBase* object : *head) {
                if (!object->isVisible() || !object->isDrawField()) continue;
                // Objects with openView go to the kept layer and skip the live filter; all other
                // objects reach the live layer only when no filter is installed or the filter
                // accepts them.
                const bool kept = object->getInfo().openView();
                if (!kept && g_liveFilter && !g_liveFilter(object)) continue;
                const Color color = object->getFieldColor();
                // A sight-blocking object marks its cell even when its picture loses on priority.
                if (!object->canSight()) info.flag |= FLAG_BLOCK;
                // Among equal priorities the later object in the list wins.
                INFO::CHIP& chip = kept ? info.chip : info.chipLive;
                std::uint8_t& priority = kept ? info.priority : info.priorityLive;
                // Because a layer's priority starts at 0, the first object always sets that
                // layer's chip and has-bit, even at priority 0.
                if (object->getPriority() >= priority) {
                    chip = chipOf(object->getChip(), color);
                    priority = object->getPriority();
                    (kept ? hasChip_ : hasLive_).set(index);
                }
            }
        }
    }
}

bool FieldView::step(std::int32_t tx, std::int32_t ty, std::int32_t ax, std::int32_t ay,
                     std::int32_t bx, std::int32_t by, std::int32_t ox, std::int32_t oy) {
    // Decides the target cell from the two neighbours a and b that lie nearer the origin, which
    // the walk has already decided. It answers false only for an off-map target, which ends the
    // caller's walk; every on-map target answers true, whether it is seen or not.
    INFO* target = getInfo(tx, ty);
    if (!target) return false;
    const INFO* a = getInfo(ax, ay);
    const INFO* b = getInfo(bx, by);
    // A neighbour carries sight only when it is on the map, does not block and is itself in sight;
    // when neither does, the target stays unseen.
    const bool sA = a && !isBlock(ax, ay) && (a->flag & FLAG_SIGHT);
    const bool sB = b && !isBlock(bx, by) && (b->flag & FLAG_SIGHT);
    if (!sA && !sB) return true;
    const bool lA = sA && (a->flag & FLAG_LIT);
    const bool lB = sB && (b->flag & FLAG_LIT);
    const Tile* tileT = dungeon_->getTile(tx, ty);
    const Tile* tileA = dungeon_->getTile(ax, ay);
    const Tile* tileB = dungeon_->getTile(bx, by);
    // Once a neighbour carries sight, FLAG_LIGHT is set whenever the target's tile or b's tile
    // gives light.
    if ((tileT && tileT->isLight()) || (tileB && tileB->isLight())) target->flag |= FLAG_LIGHT;
    // Lit through both neighbours keeps the cell lit, and lit through b alone gives sight without
    // lit. Otherwise sight needs both neighbours in sight, a wall on a's tile, or a clear line
    // from the origin.
    if (lA && lB) {
        target->flag |= FLAG_SIGHT | FLAG_LIT;
    } else if (lB) {
        target->flag |= FLAG_SIGHT;
    } else if ((sA && sB) || (tileA && tileA->isWall()) || checkLineOfSight(tx, ty, ox, oy)) {
        target->flag |= FLAG_SIGHT;
    }
    return true;
}

void FieldView::spread(std::int32_t ox, std::int32_t oy) {
    // The origin and its eight neighbours are always in sight and lit, walls included, so every
    // walk starts from a seen cell.
    mark(ox, oy, FLAG_SIGHT | FLAG_LIT);
    static constexpr std::pair<std::int32_t, std::int32_t> kRays[8] = {
        {0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (const auto& [dx, dy] : kRays) {
        std::int32_t px = ox + dx;
        std::int32_t py = oy + dy;
        mark(px, py, FLAG_SIGHT | FLAG_LIT);
        // Along a ray, a and b are both the previous cell, so sight runs on only while each cell
        // passes it on; the loop itself stops only at the map edge.
        while (step(px + dx, py + dy, px, py, px, py, ox, oy)) {
            px += dx;
            py += dy;
        }
    }
    // The four triangles between the rays; in each, a cell looks back at the
    // cell beside it toward the origin's row (or column) and the one
    // diagonally nearer the origin.
    for (int side = 0; side < 2; ++side) {
        const std::int32_t dir = side == 0 ? 1 : -1;
        // Rows below (dir 1) and above (dir -1).
        for (std::int32_t y = oy + 2 * dir; y >= 0 && y < kHeight; y += dir) {
            // Rows are taken outward, so each cell looks back at cells already decided. Here k is
            // the row's distance, and x runs strictly between the straight and the diagonal ray:
            // with the origin at (10, 10), row 13 gives k = 3 and x = 11..12, and (12, 13) looks
            // at (12, 12) and (11, 12).
            const std::int32_t k = (y - oy) * dir;
            for (std::int32_t x = ox + 1; x <= ox + k - 1; ++x)
                if (!step(x, y, x, y - dir, x - 1, y - dir, ox, oy)) break;
            for (std::int32_t x = ox - 1; x >= ox - k + 1; --x)
                if (!step(x, y, x, y - dir, x + 1, y - dir, ox, oy)) break;
        }
        // Columns right (dir 1) and left (dir -1).
        for (std::int32_t x = ox + 2 * dir; x >= 0 && x < kWidth; x += dir) {
            // The same walk with the axes swapped: (x, y) looks back at (x - dir, y) and at the
            // diagonal cell toward the origin's row.
            const std::int32_t k = (x - ox) * dir;
            for (std::int32_t y = oy + 1; y <= oy + k - 1; ++y)
                if (!step(x, y, x - dir, y, x - dir, y - 1, ox, oy)) break;
            for (std::int32_t y = oy - 1; y >= oy - k + 1; --y)
                if (!step(x, y, x - dir, y, x - dir, y + 1, ox, oy)) break;
        }
    }
}

void FieldView::memoryPass(std::int32_t ox, std::int32_t oy, std::int32_t r1, std::int32_t r2) {
    // A cell in sight within the inner radius gets full light. One in sight within the outer
    // radius, on a FLAG_LIGHT cell, is dimmed. A FLAG_SHOW cell, or a tile already at state 2 or
    // more, gets the open colour. Every other cell keeps its tile state and picture.
    const std::int64_t inner = squaredRadius(r1);
    const std::int64_t outer = squaredRadius(r2);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::int32_t index = x * kHeight + y;
            INFO& info = cells_[index];
            Tile* tile = dungeon_->getTile(x, y);
            const std::int64_t dx = x - ox;
            const std::int64_t dy = y - oy;
            const std::int64_t d2 = dx * dx + dy * dy;
            const bool seen = (info.flag & FLAG_SIGHT) != 0;
            float factor = 1.0f;
            std::int32_t state = 0;
            if (seen && d2 <= inner) {
                state = TILE_LIGHT;
            } else if (seen && d2 <= outer && (info.flag & FLAG_LIGHT)) {
                factor = CHIP_VIEW_COLOR;
                state = TILE_VIEW;
            } else if (info.flag & FLAG_SHOW) {
                factor = CHIP_OPEN_COLOR;
                state = 2;
            } else if (tile->getState() >= 2) {
                factor = CHIP_OPEN_COLOR;
                state = TILE_OPEN;
            } else {
                continue;
            }
            tile->setState(state);
            INFO::CHIP picture;
            // The live layer shows only on a cell in sight. Failing that comes the kept object,
            // and the tile's own chip where the cell has no kept object or is a wall.
            if (seen && hasLive_[index]) {
                picture = info.chipLive;
            } else if (!hasChip_[index] || tile->isWall()) {
                picture = chipOf(tile->getChip(), tile->getColor());
            } else {
                picture = info.chip;
            }
            if (factor != 1.0f) picture.color = picture.color * factor;
            info.flag |= FLAG_MEMORY;
            // FLAG_CHANGED is raised only when the new picture differs from the remembered one.
            if (!(picture == info.chipLight)) {
                info.chipLight = picture;
                info.flag |= FLAG_CHANGED;
            }
        }
    }
}

void FieldView::putLight(std::int32_t x, std::int32_t y, std::int32_t r1, std::int32_t r2) {
    if (!checkRange(x, y) || !dungeon_) return;
    // The order matters: objectPass sets the blockers that spread reads through isBlock, and
    // memoryPass reads the sight and light bits that spread leaves.
    objectPass();
    spread(x, y);
    memoryPass(x, y, r1, r2);
    if (g_afterLight) g_afterLight();
    // FLAG_SHOW is outside the transient bits, so a cell marked between recomputations stays shown
    // through exactly one of them.
    for (INFO& info : cells_) info.flag &= ~FLAG_SHOW;
}

bool FieldView::checkLineOfSight(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2) const {
    if (!checkRange(x1, y1) || !checkRange(x2, y2)) return false;
    // Always step from the lesser end so that the answer is symmetric.
    if (std::pair(x2, y2) < std::pair(x1, y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const std::int32_t dx = x2 - x1;
    const std::int32_t dy = y2 - y1;
    const std::int32_t adx = std::abs(dx);
    const std::int32_t ady = std::abs(dy);
    if (adx <= 1 && ady <= 1) return true;
    const std::int32_t sx = dx < 0 ? -1 : 1;
    const std::int32_t sy = dy < 0 ? -1 : 1;
    // A knight's move passes between two cells and is stopped only by both.
    if ((adx == 1 && ady == 2) || (adx == 2 && ady == 1)) {
        // The two cells beside the middle of the move: sight passes unless both of them block.
        if (adx == 1) return !(isBlock(x1, y1 + sy) && isBlock(x2, y1 + sy));
        return !(isBlock(x1 + sx, y1) && isBlock(x1 + sx, y2));
    }
    // Along the longer axis, each step's cell on the shorter axis is the
    // nearest to the line (error terms in whole numbers: the line's offset is
    // i * minor / major cells); exactly halfway, both cells are tested.
    const bool xMajor = adx >= ady;
    const std::int32_t major = xMajor ? adx : ady;
    const std::int32_t minor = xMajor ? ady : adx;
    // From (0, 0) to (4, 1): i = 1 tests (1, 0); i = 2 lies exactly halfway (twice 4 equals major
    // 4) and tests both (2, 0) and (2, 1); i = 3 tests (3, 1). The two ends are never tested.
    for (std::int32_t i = 1; i < major; ++i) {
        const std::int64_t offset = static_cast<std::int64_t>(i) * minor;
        const std::int32_t base = static_cast<std::int32_t>(offset / major);
        const std::int64_t twice = 2 * (offset % major);
        const std::int32_t lo = twice > major ? base + 1 : base;
        const std::int32_t hi = twice >= major ? base + 1 : base;
        for (std::int32_t j = lo; j <= hi; ++j) {
            const std::int32_t cx = xMajor ? x1 + sx * i : x1 + sx * j;
            const std::int32_t cy = xMajor ? y1 + sy * j : y1 + sy * i;
            if (isBlock(cx, cy)) return false;
        }
    }
    return true;
}

bool FieldView::serialize(qel::File& file, std::string* error) {
    // Each cell, in storage order, has a 4-byte remembered word; a nonzero word is followed by an
    // 8-byte record of chip x, chip y, two unused bytes and the colour, low byte first.
    if (file.isReadMode()) {
        clear();
        for (INFO& info : cells_) {
            std::uint32_t remembered = 0;
            if (!file.read(&remembered, 4)) {
                clear();
                return fail(error, "field view: cell cut short");
            }
            if (remembered == 0) continue;
            unsigned char record[8];
            if (!file.read(record, sizeof record)) {
                clear();
                return fail(error, "field view: picture cut short");
            }
            // Only the remembered bit and picture come back; sight, light and the object layers
            // wait for the next putLight.
            info.flag = FLAG_MEMORY;
            info.chipLight.x = record[0];
            info.chipLight.y = record[1];
            info.chipLight.color =
                Color(static_cast<std::uint32_t>(record[4] | record[5] << 8 | record[6] << 16 |
                                                 static_cast<std::uint32_t>(record[7]) << 24));
        }
        return true;
    }
    // Writing carries on past a failed write and reports the failure only at the end; remembered
    // is written as 0 or 1.
    bool ok = true;
    for (const INFO& info : cells_) {
        const std::uint32_t remembered = (info.flag & FLAG_MEMORY) ? 1 : 0;
        ok &= file.write(&remembered, 4);
        if (!remembered) continue;
        const std::uint32_t argb = info.chipLight.color.argb();
        const unsigned char record[8] = {info.chipLight.x,
                                         info.chipLight.y,
                                         0,
                                         0,
                                         static_cast<unsigned char>(argb),
                                         static_cast<unsigned char>(argb >> 8),
                                         static_cast<unsigned char>(argb >> 16),
                                         static_cast<unsigned char>(argb >> 24)};
        ok &= file.write(record, sizeof record);
    }
    return ok;
}
