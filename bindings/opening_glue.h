// Hand-written pieces of the character-creation bindings: the table loads
// taking a path or nil (nil is the shipped table), the records' texts, and
// the start of a new game, whose argument is read and ignored.
#pragma once

#include <lua.hpp>

#include "game/shell/opening_param.h"
#include "game/world/class_base.h"
#include "game/world/race_base.h"

namespace opening_glue {

// A table that cannot be loaded has shown its box and asked the program to
// end: the script's call never answers false but stops with this error, so
// nothing runs on with a missing table before the program ends.
inline bool loadedOrStop(lua_State* L, bool loaded) {
    if (!loaded) luaL_error(L, "the data file could not be loaded; the program ends");
    return true;
}

}  // namespace opening_glue

inline bool openingLoadRaceFile(OpeningParam* self, lua_State* L, const char* path) {
    const bool loaded = path ? self->loadRaceFile(path) : self->loadRaceFile();
    return opening_glue::loadedOrStop(L, loaded);
}
inline bool openingLoadClassFile(OpeningParam* self, lua_State* L, const char* path) {
    const bool loaded = path ? self->loadClassFile(path) : self->loadClassFile();
    return opening_glue::loadedOrStop(L, loaded);
}
inline void openingBeginNewGame(OpeningParam* self, ObjectPlayer*) {
    self->beginNewGame();
}

inline unsigned int raceBaseId(RaceBase* self) {
    return static_cast<unsigned int>(self->id());
}
inline const char* raceBaseName(RaceBase* self) {
    return self->name().c_str();
}
inline const char* raceBaseNameMini(RaceBase* self) {
    return self->nameMini().c_str();
}
inline const char* raceBaseExpression(RaceBase* self) {
    return self->expression().c_str();
}

inline unsigned int classBaseId(ClassBase* self) {
    return static_cast<unsigned int>(self->id());
}
inline unsigned int classBaseBaseId(ClassBase* self) {
    return static_cast<unsigned int>(self->baseId());
}
inline const char* classBaseName(ClassBase* self) {
    return self->name().c_str();
}
inline const char* classBaseNameMini(ClassBase* self) {
    return self->nameMini().c_str();
}
inline const char* classBaseExpression(ClassBase* self) {
    return self->expression().c_str();
}
