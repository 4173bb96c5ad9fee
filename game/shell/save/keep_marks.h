// The keep marks: what stays on the map when the floor is left (the keep
// levels, SaveData::KEEP_*) and what a character's file holds. A
// character is marked with everything it carries and wears, an item with
// what it holds.
//
// What it keeps true: a marked character or item never leaves behind what
// it carries, wears or holds, whatever the level. Only the marks change;
// nothing is deleted here and no script runs. Game thread.
#pragma once

#include <cstdint>

class ObjectChara;

class KeepMarks {
public:
    // Clears every object's mark, then marks what `level` keeps: the
    // players; their neighbours (friends from KEEP_FRIEND, every one but a
    // monster from KEEP_ALL); leashed characters from KEEP_LEASH; and
    // whatever asks to be kept in any case.
    static void markLevel(std::int32_t level);
    // Marks the character with what it carries and wears.
    static void markChara(ObjectChara* chara);
};
