#include "bindings/map_glue.h"

#include <algorithm>
#include <cstdint>

#include "game/shell/save/save_data.h"
#include "game/world/game_data.h"

void dungeonSetTag(Dungeon* self, lua_State* L, const std::string& tag) {
    const std::string refused = SaveData::floorNameRefusal(tag, self->getLevel());
    if (!refused.empty()) luaL_error(L, "Dungeon:setTag: %s", refused.c_str());
    self->setTag(tag);
}

void dungeonSetLevel(Dungeon* self, lua_State* L, int level) {
    // Only a level that makes a name the save took too long is refused: a
    // name refused on every floor was refused where it was set.
    if (SaveData::floorNameRefusal(self->getTag(), self->getLevel()).empty()) {
        const std::string refused = SaveData::floorNameRefusal(self->getTag(), level);
        if (!refused.empty()) luaL_error(L, "Dungeon:setLevel: %s", refused.c_str());
    }
    self->setLevel(level);
    if (level < 0) return;
    if (GlobalRecord* record = GameData::instance().getGlobalRecord()) {
        record->setBestLevel(std::max(record->getBestLevel(), static_cast<std::uint32_t>(level)));
    }
}

Point dungeonRoomPos(const Dungeon* self, int i) {
    const Point* p = self->getRoomPos(i);
    return p ? *p : Point(-1, -1);
}

Point dungeonRoomRandomPos(const Dungeon* self) {
    const Point* p = self->getRoomRandomPos();
    return p ? *p : Point(-1, -1);
}
