// The item and monster kinds the save tests and the save fuzz target load,
// so the fuzz target reads the items and monsters of the tests' saves: a
// sword (1, one-handed), a potion (2) and a bag (3); a slime (1, an enemy)
// and a villager (2). No test framework here.
#pragma once

#include <string>

#include "tests/support/kind_rows.h"

inline std::string saveItemRows() {
    return itemRow(1, {{C_TYPE, "1"}}) + itemRow(2) + itemRow(3, {{C_TYPE, "16"}});
}

inline std::string saveMonsterTable() {
    return "header\n" + monsterRow(1, "slime", 1, 3) + monsterRow(2, "villager", 0, 5);
}
