// Monsters through the real bindings, as the game's scripts use them: a
// distribution is loaded, 60 monsters are placed on an open floor and on a
// generated one (each alone on a cell the movement test passes), they
// search and the scripts free the answers, one is killed, and the light is
// cast; pools end where they began (ASan checks the rest).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/memory_allocator.h"
#include "engine/core/sys_rand.h"
#include "engine/script/sys_lua.h"
#include "game/world/npc_factory.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/item_fixture.h"

namespace {

// Builds one comma-separated monster row for the factory's table from an id and a name; every
// other column is fixed, so each monster made from it has the same stats and abilities.
std::string monsterRow(int id, const std::string& name) {
    std::string row = std::to_string(id) + ",0," + name + ",1,A,0x00FF00,b,m,1.0,";
    // Nine consecutive columns all take 10.
    for (int c = 0; c < 9; ++c) row += "10,";
    row += "1d6,0,0,";
    // Walks (LAND 1), neither floats nor passes walls, and is visible.
    for (int c = 0; c < 29; ++c) row += c == 7 ? "1," : (c >= 9 && c <= 11) ? "0," : "6,";
    // The row ends with the remaining fixed columns and a newline, so rows can be joined one after
    // another under the table's header line.
    return row + ",1,0,o,0,0,0,0,-,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-,-,-,-,\n";
}

// Binds Lua to the singleton SysLua, gives the dungeon default tiles, loads one item and two
// monsters (ids 1 and 2), and writes a distribution file for the enemy maker that each test loads
// from its own script.
class MonsterScenario : public ItemFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(startBoundLua(lua()));
        // Floors are generated from these tiles.
        ASSERT_EQ(run(R"(
            local d = C_GetDungeon()
            d:setDefRoom(C.Tile("room", 0, 0, C.Color.WHITE, 1))
            d:setDefPass(C.Tile("pass", 0, 0, C.Color.WHITE, 1))
            d:setDefWall(C.Tile("wall", 1, 0, C.Color.WHITE, 2))
            collectgarbage() return "ok")"),
                  "ok");
        ItemFixture::SetUp();
        // Taken after the item fixture has set up, so the TearDown comparison counts only General
        // blocks made by the test itself, such as the targets that searchNearestTarget hands back.
        generalBefore_ = qel::poolById(qel::Pool::General)->stats().usedBlocks;
        ASSERT_TRUE(loadItems(itemRow(1)));
        const std::string monsters = scratch_.file("monsters.dat");
        // The header line comes first, then the slime as id 1 and the bat as id 2; the scenario
        // scripts create only id 1.
        writeScrambledTable(monsters, "header\n" + monsterRow(1, "slime") + monsterRow(2, "bat"));
        ASSERT_TRUE(NpcFactory::instance().loadFile(message_, monsters)) << message_.data();
        distribution_ = scratch_.file("dist.dat");
        writeScrambledTable(distribution_, "2,1,notes\n1,1,1,2,3,0,0,\n");
        // A fixed seed makes place() draw the same cells on every run, so its counts and the
        // "true, 59" answer repeat.
        qel::SysRand::instance().seed(7);
    }
    void TearDown() override {
        // Collects twice before the enemy maker, items and factory are released, so values that
        // only the scripts still held are freed before the General pool is compared.
        run("collectgarbage() collectgarbage()");
        GameData::instance().getEnemyMaker()->release();
        ItemFixture::TearDown();
        NpcFactory::instance().clear();
        EXPECT_EQ(qel::poolById(qel::Pool::General)->stats().usedBlocks, generalBefore_)
            << "every AITarget freed";
        // The state is closed last, after the pool check.
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    // Runs a chunk on the singleton state and returns its results as one string, values joined by
    // ", ", which is the form the tests compare against.
    static std::string run(const std::string& chunk) {
        return lua_runner::run(lua().state(), chunk.c_str());
    }

    std::string distribution_;
    std::size_t generalBefore_ = 0;
};

// place(count) draws random cells, creates a monster off the map at (-1, -1), and keeps it only
// where C_CheckMove passes. A rejected monster is killed and exeRemove runs at once, so rejects
// never build up in the manager. After 100000 tries it returns "hung" rather than loop forever. A
// second pass counts the nodes on each kept monster's cell, and any count other than 1 returns
// "shared cell".
constexpr const char* kPlace = R"(
    local function place(count)
        local maker = C_GetEnemyMaker()
        local placed, tries = {}, 0
        while #placed < count do
            tries = tries + 1
            if tries > 100000 then return "hung" end
            local x, y = C_GetRandI_0toN(50), C_GetRandI_0toN(30)
            local npc = maker:createNormal(1, C.Point(-1, -1))
            if C_CheckMove(npc, x, y) then
                npc:setPos(x, y)
                placed[#placed + 1] = npc
            else
                npc:kill()
                C_GetObjectManager():exeRemove()
            end
        end
        -- Alone on every cell.
        for _, npc in ipairs(placed) do
            local p, n = npc:getPos(), 0
            local node = C_GetObjectLinkAtPos(p)
            while node do n = n + 1 node = node:next() end
            if n ~= 1 then return "shared cell" end
        end
        return placed
    end
)";

// Each of the 60 monsters searches, and the script deletes every target it gets back, which
// TearDown's General pool check relies on. Killing placed[1] and running exeRemove leaves 59
// objects on list type 1, so the answer is "true, 59" when at least one search found something.
TEST_F(MonsterScenario, PlaceSearchKillAndLight) {
    ASSERT_EQ(run(std::string(kPlace) + R"(
        assert(C_GetEnemyMaker():loadFile(")" +
                  distribution_ + R"("))
        local d = C_GetDungeon()
        C.CreateDungeon(d):fillAll(C.Tile("floor", 0, 0, C.Color.WHITE, 1))
        d:setTile(10, 10, C.Tile("wall", 1, 0, C.Color.WHITE, 2))
        local placed = place(60)
        if type(placed) == "string" then return placed end
        local found = 0
        for _, npc in ipairs(placed) do
            local t = npc:searchNearestTarget(C_GetObjectManager(), 1)
            if t._pointLen2 ~= -1 then found = found + 1 end
            t:delete()
        end
        placed[1]:kill()
        C_GetObjectManager():exeRemove()
        C_GetFieldView():putLight(5, 5, 3, 6)
        local left = 0
        local node = C_GetObjectLinkType(1)
        while node do left = left + 1 node = node:next() end
        return found > 0, left
    )"),
              "true, 59");
}

TEST_F(MonsterScenario, PlacedOnAGeneratedFloor) {
    // A new floor may grow the dungeon's room list, which it keeps.
    const std::size_t before = qel::poolById(qel::Pool::World)->stats().usedBlocks;
    ASSERT_EQ(run("C.CreateDungeon(C_GetDungeon()):create() collectgarbage() return 'ok'"), "ok");
    // The growth is measured around create() alone, before any monster exists, and added to
    // pool7Before_ so the room list the dungeon keeps is part of the baseline.
    pool7Before_ += qel::poolById(qel::Pool::World)->stats().usedBlocks - before;
    ASSERT_EQ(run(std::string(kPlace) + R"(
        assert(C_GetEnemyMaker():loadFile(")" +
                  distribution_ + R"("))
        local placed = place(60)
        if type(placed) == "string" then return placed end
        return #placed
    )"),
              "60");
}

// Expected in order: the wall at (10, 10) and the pit at (11, 10) refuse; the cell held by the
// other monster refuses unless the fourth argument is true; open floor at (4, 5) passes; (-1, 0)
// off the map refuses; and a nil monster gives false rather than an error.
TEST_F(MonsterScenario, TheMovementTestAsAScriptSeesIt) {
    ASSERT_EQ(run(R"(
        local d = C_GetDungeon()
        C.CreateDungeon(d):fillAll(C.Tile("floor", 0, 0, C.Color.WHITE, 1))
        d:setTile(10, 10, C.Tile("wall", 1, 0, C.Color.WHITE, 2))
        d:setTile(11, 10, C.Tile("pit", 2, 0, C.Color.WHITE, 0))
        local npc = C_GetNpcFactory():create(1, C.Point(5, 5))
        local other = C_GetNpcFactory():create(2, C.Point(6, 5))
        local r = {C_CheckMove(npc, 10, 10), C_CheckMove(npc, 11, 10), C_CheckMove(npc, 6, 5),
                   C_CheckMove(npc, 6, 5, true), C_CheckMove(npc, 4, 5), C_CheckMove(npc, -1, 0),
                   C_CheckMove(nil, 4, 5)}
        for i = 1, #r do r[i] = tostring(r[i]) end
        return table.concat(r, ",")
    )"),
              "false,false,false,true,true,false,false");
}

// The base's flag has _walk and _hit set and reads 3 packed, the same value a monster created from
// it reports. The base returns its flag as const, so the pcall fails with tolua's const error.
TEST_F(MonsterScenario, AiAbilitiesReadAsNamedBits) {
    EXPECT_EQ(run(R"(
        local base = C_GetNpcFactory():getBaseId(1)
        local npc = C_GetNpcFactory():create(1)
        local f = base:aiFlag()
        return f._walk, f._hit, f._eqRight, f._read, f._val, npc:getAiFlag()._val,
               pcall(function() f._walk = false end)
    )"),
              "true, true, false, false, 3, 3, false, attempt to assign '_walk' of a const object");
}

}  // namespace
