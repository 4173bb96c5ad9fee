// The parts of the map's script interface that are not plain calls of the
// map classes (dungeon.pkg, create_dungeon.pkg).
//
// What it keeps true: a room point reaches the script as its own copy (the
// dungeon's list moves when it is rebuilt), (-1, -1) when there is none;
// setLevel raises the global record's best level only for a level of 0 or
// more, so a negative level never reads as a huge unsigned depth. A floor
// is never named what its save would refuse: setTag refuses a name, and
// setLevel a level that makes the name too long for the floor's file, with
// the save's own words (SaveData::floorNameRefusal), changing nothing.
#pragma once

#include <lua.hpp>
#include <string>

#include "game/world/common/value_types.h"
#include "game/world/map/dungeon.h"

void dungeonSetTag(Dungeon* self, lua_State* L, const std::string& tag);
void dungeonSetLevel(Dungeon* self, lua_State* L, int level);
Point dungeonRoomPos(const Dungeon* self, int i);
Point dungeonRoomRandomPos(const Dungeon* self);
