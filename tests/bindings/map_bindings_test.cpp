// C.Tile, C.Tile.INFO, C.Dungeon and C.CreateDungeon as the floor scripts
// use them, one snippet a row.
#include <gtest/gtest.h>

#include <string>

#include "game/world/game_data.h"
#include "tests/bindings/bound_lua.h"

namespace {

using lua_runner::LuaCase;

const LuaCase kTileInfoCases[] = {
    {"no number: the empty word", "return C.Tile.INFO()._data", "0"},
    {"a room word",
     "local i = C.Tile.INFO(25) local t = C.Tile() t:setInfo(i) "
     "return i._move, i._room, i._wall, t:isLight()",
     "true, true, false, true"},
    {"the light bit has no variable", "return C.Tile.INFO(16)._light", "nil"},
    {"a bit keeps the others",
     "local i = C.Tile.INFO(2^31 + 1) i._move = nil i._special = true return i._data",
     "2147483712"},
    {"the word is truncated to its low 32 bits",
     "local i = C.Tile.INFO() i._data = 2^32 + 5.7 return i._data", "5"},
    {"the copy form and equality",
     "local a = C.Tile.INFO(C.Tile.INFO(9)) return a._data, a == C.Tile.INFO(9), a == "
     "C.Tile.INFO(8)",
     "9, true, false"},
    {"a bit refuses a number", "local i = C.Tile.INFO() return pcall(function() i._wall = 1 end)",
     "false, invalid type in variable assignment.\n     value is 'number'; 'boolean' "
     "expected.\n"},
    {"no delete", "return C.Tile.INFO.delete", "nil"},
};

// A Tile takes a tag, a chip as a point or as two numbers, a colour and an info word, then a
// position. A trailing number is ignored, and 7.9 becomes 7. Equality ignores position and state,
// and the order compares the tag first. setMove with no argument takes 25 to 24, and setWall adds
// 2 to give 26. A tile built from another tile and one number sits at (0, 0).
const LuaCase kTileCases[] = {
    {"the default tile",
     "local t = C.Tile() return t:getTag(), t:getChip()._x, t:getColor()._val, t:getPos()._y, "
     "t:getInfo()._data, t:getState()",
     ", 0, 4294967295, 0, 0, 0"},
    {"chip as a point, trailing number ignored",
     "local t = C.Tile('w', C.Point(3, 4), C.Color.RED, 7.9, 5, 6, 99) return t:getChip()._y, "
     "t:getInfo()._data, t:getPos()._x, t:getPos()._y",
     "4, 7, 5, 6"},
    {"chip as two numbers",
     "local t = C.Tile('w', 3, 4, C.Color.RED, 1) return t:getChip()._x, t:getChip()._y, "
     "t:getColor() == C.Color.RED",
     "3, 4, true"},
    {"a tag is cut to 32 bytes",
     "local t = C.Tile() t:setTag(string.rep('a', 40)) return #t:getTag()", "32"},
    {"a nil tag is empty",
     "local t = C.Tile(nil, C.Point(1, 2), C.Color.WHITE, 1) t:setTag('x') t:setTag(nil) "
     "return t:getTag(), t:getChip()._y",
     ", 2"},
    {"setMove without an argument clears only bit 0",
     "local t = C.Tile('x', 0, 0, C.Color.WHITE, 25) t:setMove() t:setWall(true) return "
     "t:getInfo()._data, t:isMove(), t:isWall()",
     "26, false, true"},
    {"a tile and a number: the look at (0, 0)",
     "local t = C.Tile('x', 1, 2, C.Color.WHITE, 9, 3, 4) local c = C.Tile(t, 5) return "
     "c:getPos()._x, c:getPos()._y, c:getTag(), c == t",
     "0, 0, x, true"},
    {"a tile and two numbers: the look at that cell",
     "local c = C.Tile(C.Tile('x', 1, 2, C.Color.WHITE, 9), 5, 7) return c:getPos()._x, "
     "c:getPos()._y",
     "5, 7"},
    {"equal looks at other cells and states",
     "local a = C.Tile('x', 1, 1, C.Color.RED, 1) local b = C.Tile('x', 1, 1, C.Color.RED, 1, 4, "
     "4) b:setState(3) return a == b, a < b, b:getState()",
     "true, false, 3"},
    {"the look order starts with the tag",
     "return C.Tile('a', 9, 9, C.Color.WHITE, 9) < C.Tile('b', 0, 0, C.Color.WHITE, 0)", "true"},
    {"getInfo is a copy",
     "local t = C.Tile() local i = t:getInfo() i._move = true return t:isMove(), tolua.type(i)",
     "false, Tile::INFO"},
    {"setInfo refuses nil",
     "local t = C.Tile('x', 0, 0, C.Color.WHITE, 3) local ok = pcall(function() t:setInfo(nil) "
     "end) return ok, t:getInfo()._data",
     "false, 3"},
    {"a chip kept past its tile",
     "local t = C.Tile:new() local c = t:getChip() t:delete() return pcall(function() return "
     "c._x end)",
     "false, snippet:1: attempt to use a deleted object"},
};

const LuaCase kDungeonCases[] = {
    {"a new dungeon",
     "local d = C.Dungeon('B1', 2.7) return d:getTag(), d:getLevel(), d:getLuaFunc(), "
     "d:getRoomNum(), C.Dungeon():getTag()",
     "B1, 2, , 0, "},
    {"a cell is the map's own, changed in place",
     "local d = C.Dungeon() local c = d:getTile(3, 4) c:setWall(true) return c:getPos()._x, "
     "c:getPos()._y, d:getTile(C.Point(3, 4)):isWall(), rawequal(c, d:getTile(3, 4))",
     "3, 4, true, true"},
    {"a cell off the map is nil", "local d = C.Dungeon() return d:getTile(50, 0), d:getTile(0, -1)",
     "nil, nil"},
    {"setTile copies the look only",
     "local d = C.Dungeon() d:getTile(1, 1):setState(3) d:setTile(1, 1, C.Tile('w', 2, 2, "
     "C.Color.RED, 7, 9, 9)) d:setTile(C.Point(60, 1), C.Tile('w', 0, 0, C.Color.RED, 7)) local "
     "c = d:getTile(1, 1) return c:getTag(), c:getPos()._x, c:getState()",
     "w, 1, 3"},
    {"ranges",
     "local d = C.Dungeon() return d:checkRange(49, 29), d:checkRange(50, 0), "
     "d:checkRange(C.Point(-1, 0)), d:checkRangeX(49), d:checkRangeY(30)",
     "true, false, false, true, false"},
    {"default tiles take the look only",
     "local d = C.Dungeon() d:setDefRoom(C.Tile('room', 1, 0, C.Color.WHITE, 25, 4, 4)) return "
     "d:getDefRoom():getTag(), d:getDefRoom():getPos()._x, d:getDefPass():getTag()",
     "room, 0, "},
    {"the start position",
     "local d = C.Dungeon() d:setStartPos(C.Point(7, 8)) return d:getStartPos()._x, "
     "d:getStartPos()._y",
     "7, 8"},
    {"room points are copies that outlive updateRoom",
     "local d = C.Dungeon() local t = C.Tile('r', 0, 0, C.Color.WHITE, 25) d:setTile(2, 3, t) "
     "d:updateRoom() local p = d:getRoomPos(0) local q = d:getRoomRandomPos() d:setTile(2, 3, "
     "C.Tile()) d:setTile(5, 6, t) d:updateRoom() return p._x, p._y, q._y, d:getRoomPos(0)._x, "
     "tolua.type(p), d:getRoomNum()",
     "2, 3, 3, 5, const Point, 1"},
    {"no room point: (-1, -1)",
     "local d = C.Dungeon() return d:getRoomPos(0)._x, d:getRoomPos(-1)._y, "
     "d:getRoomRandomPos()._x",
     "-1, -1, -1"},
    {"setAllLight opens only dark cells",
     "local d = C.Dungeon() d:getTile(0, 0):setState(4) d:setAllLight() return "
     "d:getTile(0, 0):getState(), d:getTile(1, 0):getState()",
     "4, 1"},
    {"a cell kept after its dungeon was collected",
     "local c do local d = C.Dungeon() c = d:getTile(0, 0) end collectgarbage() collectgarbage() "
     "return pcall(function() return c:getTag() end)",
     "false, snippet:1: attempt to use a deleted object"},
    {"the game's dungeon, not the script's to delete",
     "local d = C_GetDungeon() return rawequal(d, C_GetDungeon()), tolua.type(d), "
     "pcall(function() d:delete() end)",
     "true, Dungeon, false, snippet:1: attempt to delete an object the program owns"},
    {"a start position kept after delete",
     "local d = C.Dungeon:new() local p = d:getStartPos() d:delete() return pcall(function() "
     "return p._x end)",
     "false, snippet:1: attempt to use a deleted object"},
};

// randomPoint over no rooms gives (-1, -1), and putRandom with a nil tile returns all 10 tries. A
// generator made without the two numbers puts nothing into rooms. putTile with a room tile adds
// its cell to the room list, and a plain tile takes it off again. The same point added twice
// leaves one room. door takes indexes 0..3, copies points in and refuses nil. doorNum holds
// 4294967295, and height truncates -2.5 to -2. With its dungeon deleted, a generator changes
// nothing and moveTile returns false.
const LuaCase kCreateDungeonCases[] = {
    {"constants and flags",
     "return C.CreateDungeon.DIR_DOWN, C.CreateDungeon.DIR_NUM, C.PUT_CANTOUCH, C.TILE_ROOM",
     "3, 4, 256, 25"},
    {"randomPoint over an empty room list",
     "local p = C.CreateDungeon(C.Dungeon(), 2, 3):randomPoint(4) return p._x, p._y", "-1, -1"},
    {"putRandom with a nil tile counts every plain try",
     "return C.CreateDungeon(C.Dungeon(), 2, 3):putRandom(nil, 10, 0)", "10"},
    {"putRandom in rooms without a grid",
     "return C.CreateDungeon(C.Dungeon()):putRandom(C.Tile(), 10, 4)", "0"},
    {"painting",
     "local d = C.Dungeon() local g = C.CreateDungeon(d) g:fillAll(C.Tile('wall', 0, 0, "
     "C.Color.WHITE, 7)) g:fillRect(C.Tile('room', 1, 0, C.Color.WHITE, 25), 2, 2, 3, 3) return "
     "d:getTile(0, 0):getTag(), d:getTile(4, 4):getTag(), d:getTile(5, 5):getTag()",
     "wall, room, wall"},
    {"putTile keeps the room list",
     "local g = C.CreateDungeon(C.Dungeon()) g:putTile(C.Tile('r', 0, 0, C.Color.WHITE, 25), 3, "
     "3) local n = g:getRoomPointNum() local p = g:getRoomPoint(0) g:putTile(C.Tile(), 3, 3) "
     "return n, p._x, g:getRoomPointNum(), g:getRoomPoint(0)._x",
     "1, 3, 0, -1"},
    {"updateRoomList copies into the dungeon",
     "local d = C.Dungeon() local g = C.CreateDungeon(d) g:addRoomList(4, 5) g:addRoomList(4, 5) "
     "g:updateRoomList() return d:getRoomNum(), d:getRoomPos(0)._y",
     "1, 5"},
    {"a full floor",
     "local d = C.Dungeon() d:setDefRoom(C.Tile('r', 0, 0, C.Color.WHITE, 25)) "
     "d:setDefPass(C.Tile('p', 0, 0, C.Color.WHITE, 1)) d:setDefWall(C.Tile('w', 0, 0, "
     "C.Color.WHITE, 7)) local g = C.CreateDungeon(d, 2, 3) g:create() local info = "
     "C.CreateDungeon.ROOM_INFO() local first = g:getRoomInfo(info, 0) return first, "
     "info.width > 0, g:getRoomNum() > 0, g:getPassPointNum() > 0",
     "true, true, true, true"},
    {"getRoomInfo past the last room leaves the record",
     "local g = C.CreateDungeon(C.Dungeon(), 2, 3) g:create() local info = "
     "C.CreateDungeon.ROOM_INFO() info.width = 77 return g:getRoomInfo(info, g:getRoomNum()), "
     "info.width, g:getRoomInfo(nil, 0)",
     "false, 77, false"},
    {"door index 4", "local i = C.CreateDungeon.ROOM_INFO() return i.door[4]",
     "error: array indexing out of range."},
    {"door elements are copied in and refuse nil",
     "local i = C.CreateDungeon.ROOM_INFO() local p = C.Point(3, 4) i.door[2] = p p._x = 0 local "
     "ok = pcall(function() i.door[1] = nil end) return i.door[2]._x, i.door[2]._y, ok, "
     "i.door[1]._x",
     "3, 4, false, 0"},
    {"the record's numbers",
     "local i = C.CreateDungeon.ROOM_INFO() i.doorNum = 4294967295 i.height = -2.5 return "
     "i.doorNum, i.height, i.width",
     "4294967295, -2, 0"},
    {"a shop record",
     "local s = C.CreateDungeon.SHOP() s.door = C.Point(1, 2) return s.door._y, s.vendor._x, "
     "C.CreateDungeon(C.Dungeon()):getShop(s), C.CreateDungeon(C.Dungeon()):getShop(nil)",
     "2, 0, false, false"},
    {"a generator after its dungeon was deleted paints nothing",
     "local d = C.Dungeon:new() local g = C.CreateDungeon(d, 2, 3) d:delete() g:create() "
     "g:fillAll(C.Tile()) g:fillRect(C.Tile(), 0, 0, 3, 3) g:putTile(C.Tile(), 1, 1) "
     "g:findAllRoomPoints() g:updateRoomList() return g:moveTile(C.Point(1, 1))",
     "false"},
};

// run and runAll, and the bound script state they use, come from BoundLua.
class MapBindings : public BoundLua {};

TEST_F(MapBindings, TileInfoSnippets) {
    runAll(kTileInfoCases);
}

TEST_F(MapBindings, TileSnippets) {
    runAll(kTileCases);
}

TEST_F(MapBindings, DungeonSnippets) {
    runAll(kDungeonCases);
}

// A dungeon hands out its 1500 cells, and each cell its chip, colour and
// position: far more members than the forgetting keeps pending at once, so
// most of them are forgotten by the nested walk. Every one of them a script
// kept reads as deleted once the dungeon goes, whichever way it goes.
TEST_F(MapBindings, EveryCellAndThePointsOfEachGoWithTheirDungeon) {
    // keep walks every cell of the 50 by 30 map. It stores the cell and the chip, colour and
    // position the cell hands out, four values per cell, 6000 in all.
    const std::string keep =
        "local kept = {}\n"
        "local function keep(d)\n"
        "  for y = 0, 29 do for x = 0, 49 do\n"
        "    local c = d:getTile(x, y)\n"
        "    kept[#kept + 1] = c kept[#kept + 1] = c:getChip()\n"
        "    kept[#kept + 1] = c:getColor() kept[#kept + 1] = c:getPos()\n"
        "  end end\n"
        "end\n";
    // Reading _x raises on a deleted object, so dead counts the kept values that went with their
    // dungeon; both counts must be 6000.
    const std::string count =
        "\nlocal dead = 0\n"
        "for _, v in ipairs(kept) do\n"
        "  if not pcall(function() return v._x end) then dead = dead + 1 end\n"
        "end\n"
        "return #kept, dead";
    const struct {
        const char* way;
        const char* chunk;
    } ways[] = {
        {"deleted", "local d = C.Dungeon:new() keep(d) d:delete()"},
        {"collected", "do local d = C.Dungeon() keep(d) end collectgarbage() collectgarbage()"},
    };
    // The dungeon goes either by an explicit delete or by two full collections once the local is
    // out of scope. Each way runs in a fresh chunk with the same keep and count code.
    for (const auto& w : ways) {
        EXPECT_EQ(run((keep + w.chunk + count).c_str()), "6000, 6000") << w.way;
    }
}

TEST_F(MapBindings, CreateDungeonSnippets) {
    runAll(kCreateDungeonCases);
}

TEST_F(MapBindings, SetLevelRaisesTheBestLevelOnly) {
    // GameData is a singleton, so the best level is saved here and restored at the end, keeping
    // this test's 5 and 9 from reaching others.
    GlobalRecord& record = *GameData::instance().getGlobalRecord();
    const std::uint32_t kept = record.getBestLevel();
    record.setBestLevel(5);
    // With the best level at 5, setLevel(3) leaves it unchanged, 9 raises it to 9, and -1 leaves
    // it at 9. The dungeon's own level still reads 3 and then -1.
    EXPECT_EQ(run("local d = C.Dungeon() d:setLevel(3) local a = d:getLevel() d:setLevel(9) "
                  "d:setLevel(-1) return a, d:getLevel()"),
              "3, -1");
    // A negative level is not a huge unsigned depth.
    EXPECT_EQ(record.getBestLevel(), 9u);
    record.setBestLevel(kept);
}

// A floor is never named what its save refuses: setTag refuses a name its
// floor file cannot take (a character, or a name too long for the file at
// the dungeon's level), and setLevel a level at which the name it has
// grows too long, each with the save's own words and changing nothing. At
// the bound the name is taken. (The save's side of the same judgement:
// tests/game/shell/save/save_data_test.cpp.)
TEST_F(MapBindings, NamesAndLevelsNoSaveTakesAreRefusedWhereTheyAreSet) {
    // Builds the text pcall returns for a refused name: false, the method, the save's message with
    // the name's bytes and the bound, and then the name itself.
    const auto tooLong = [](const char* call, std::size_t bytes, std::size_t most) {
        return std::string("false, Dungeon:") + call + ": ダンジョン名が長すぎて保存できません (" +
               std::to_string(bytes) + "バイト、" + std::to_string(most) +
               "バイトまで) : " + std::string(bytes, 'a');
    };
    // On success the chunk returns the new tag's length. On refusal it returns the error text,
    // with ' (changed)' appended if the tag is no longer 'kept'.
    const auto named = [](std::size_t bytes, int level) {
        return "local d = C.Dungeon('kept', " + std::to_string(level) +
               ") local ok, e = pcall(d.setTag, d, string.rep('a', " + std::to_string(bytes) +
               ")) return ok and #d:getTag() or tostring(ok) .. ', ' .. e .. (d:getTag() == "
               "'kept' and '' or ' (changed)')";
    };
    // Same shape for setLevel: the new level on success, otherwise the error, with ' (changed)' if
    // the level moved from the starting one.
    const auto leveled = [](std::size_t bytes, int from, int to) {
        return "local d = C.Dungeon(string.rep('a', " + std::to_string(bytes) + "), " +
               std::to_string(from) + ") local ok, e = pcall(d.setLevel, d, " + std::to_string(to) +
               ") return ok and d:getLevel() or tostring(ok) .. ', ' .. e .. " +
               "(d:getLevel() == " + std::to_string(from) + " and '' or ' (changed)')";
    };
    const struct {
        const char* name;
        std::string chunk;
        std::string expected;
    } kCases[] = {
        {"a name at the bound of a three-digit floor", named(210, 2), "210"},
        {"one past it", named(211, 2), tooLong("setTag", 211, 210)},
        {"a name at the bound of a four-digit floor", named(209, 1000), "209"},
        {"one past it", named(210, 1000), tooLong("setTag", 210, 209)},
        {"far past it", named(5000, 2), tooLong("setTag", 5000, 210)},
        {"a level the name still fits", leveled(209, 2, 1000), "1000"},
        {"a level the name no longer fits", leveled(210, 2, 1000), tooLong("setLevel", 210, 209)},
        {"a separator", "local d = C.Dungeon('kept', 1) return pcall(d.setTag, d, 'up/down')",
         "false, Dungeon:setTag: ダンジョン名に保存できない文字があります (/) : up/down"},
        {"a parent folder", "local d = C.Dungeon('kept', 1) return pcall(d.setTag, d, '..')",
         "false, Dungeon:setTag: ダンジョン名に保存できない文字があります (..) : .."},
        // A name no save takes on any floor (the unnamed default) leaves the
        // level free.
        {"any level of an unnamed floor",
         "local d = C.Dungeon() d:setLevel(100000) return d:getLevel()", "100000"},
    };
    for (const auto& c : kCases) {
        // Each row's expected text is compared whole, so a change in the save's wording or in the
        // order of the message's parts fails here.
        EXPECT_EQ(run(c.chunk.c_str()), c.expected) << "case: " << c.name;
    }
}

}  // namespace
