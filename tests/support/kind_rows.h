// Rows of the item and monster tables for tests and fuzz targets that make
// their own small tables: no test framework here, so a fuzz target can use
// them too.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Cells of an item row, 0-based.
enum ItemCell : int {
    C_ID = 0,
    C_LIBRARY,
    C_NAME_ID,
    C_SECOND_NAME,
    C_LUA_FUNC,
    C_TYPE,
    C_CHIP,
    C_NAME_TYPE,
    C_MATERIAL,
    C_WEIGHT,
    C_STOCK,
    C_DENOM,
    C_MIN_STOCK,
    C_MAX_STOCK,
    C_ENHANCE,
    C_CURSE,
    C_BLESS,
    C_IDENTIFY,
    C_COUNT_UNKNOWN,
    C_BURST,
    C_FIRE,
    C_RUST,
    C_MIN_LEVEL,
    C_MAX_LEVEL,
    C_EAT,
    C_QUAFF,
    C_READ,
    C_ZAP,
    C_USE,
    C_THROW,
    C_GIVE,
    C_BROKEN,
    C_CONSUME,
    C_EFFECT,
    C_GROUP,
    C_PER_GROUP,
    C_PER_PICK,
    C_PER_SHOP,
    C_PER_CHANGE,
    C_WISH,
    C_SELL,
    C_SELL_UP,
    C_BUY,
    C_BUY_UP,
    C_SCORE,
    C_SCORE_UP,
    C_SKILL,
    C_DICE,
    C_HIT,
    C_RANGE,
    C_DEFFENCE,
    C_AVOID,
    C_RESIST,
    C_MAGIC,
    C_TORCH,
    C_EXPLAIN,
    C_COUNT
};

inline const std::string kItemHeader = "id,header\n";

// One row: a plain identified potion of id `id`, in group 1 of no table.
inline std::string itemRow(int id, std::initializer_list<std::pair<int, std::string>> cells = {}) {
    // The cells after the id and the name key, one per comma.
    static constexpr const char* kPlain =
        "-,,13,0x10,0x0000FF,,1,0,個,1,1,0,0,0,1,0,0,0,0,0,0,,,0x0,0x0,0x0,1,1,0,0,0,1,0,0,0,0,0,"
        "0,0,0,0,0,0,,1d6,0,0,0,0,0,0,0,説明";
    std::vector<std::string> row = {std::to_string(id), "0", "item" + std::to_string(id)};
    std::string cell;
    for (const char* c = kPlain;; ++c) {
        if (*c == ',' || *c == '\0') {
            row.push_back(cell);
            cell.clear();
            if (*c == '\0') break;
        } else {
            cell += *c;
        }
    }
    if (row.size() != C_COUNT)
        throw std::logic_error("the plain item row has a cell too many or few");
    for (const auto& [index, text] : cells) row.at(static_cast<std::size_t>(index)) = text;
    std::string out;
    for (const std::string& text : row) out += text + ",";
    return out + "\n";
}

// One monster row: a plain definition of id `id` with the name key `name`,
// the type (0 a villager, 1 an enemy) and the control cell.
inline std::string monsterRow(int id, const std::string& name, int type, int control) {
    std::string row = std::to_string(id) + ",0," + name + ",3,A,0x00FF00,b,m,1.0,";
    for (int c = 0; c < 9; ++c) row += "10,";
    row += "1d6,0,0,";
    for (int c = 0; c < 29; ++c) row += "10,";
    row += "hello," + std::to_string(type) + "," + std::to_string(control) +
           ",o,0,0,2,0,-,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-,-,-,";
    return row + "\n";
}
