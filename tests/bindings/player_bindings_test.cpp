// C.ObjectPlayer as scripts use it, and a turn of an input script: keys fed
// to the input system, then a script that reads the direction, moves the
// player handed to it and edits the player's records.
#include <gtest/gtest.h>
#include <tolua++.h>

#include <string>

#include "engine/core/memory_allocator.h"
#include "engine/input/input_source.h"
#include "engine/input/key_code.h"
#include "engine/input/sys_input.h"
#include "engine/script/identity_record.h"
#include "engine/script/lua_param.h"
#include "engine/script/sys_lua.h"
#include "game/data/equip_flag.h"
#include "game/data/skill.h"
#include "game/data/skill_list.h"
#include "game/world/full_time_effect.h"
#include "game/world/game_data.h"
#include "game/world/object_player.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/item_fixture.h"

namespace {

using lua_runner::LuaCase;

// Lives at namespace scope, so the pointer handed to Lua as F stays valid all test long. SetUp
// resets it, so each test starts from a default flag.
EquipFlag g_flags;

// A source that hands back whatever snapshot the test last put in next. Each input.update() reads
// it once.
struct FedSource : qel::InputSource {
    qel::InputSnapshot next;
    void readInput(qel::InputSnapshot& out) override { out = next; }
};

class PlayerBindings : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        // "fire" must be known for setSkillLevel('fire') and AcquireSkill:add('fire', ...) to take
        // effect.
        SkillList::instance().add(new Skill("fire", "Skill", 2));
        ASSERT_TRUE(startBoundLua(lua()));
        player_ = new ObjectPlayer("hero", Point(0, 0), Color::WHITE, Race(), Status());
        qel::pushScriptObject(L(), player_, "ObjectPlayer");  // +1
        lua_setglobal(L(), "P");                              // -1
        // Scripts make no flag words; a program's record stands for one.
        g_flags = EquipFlag();
        qel::pushScriptObject(L(), &g_flags, "EquipFlag");  // +1
        lua_setglobal(L(), "F");                            // -1
    }
    void TearDown() override {
        // P and F are dropped and collected before the skills and the fixture go, so no script
        // reference outlives the object it names.
        run("P = nil F = nil collectgarbage() collectgarbage()");
        SkillList::instance().clear();
        FullTimeEffect::resetAll();
        ItemFixture::TearDown();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static lua_State* L() { return lua().state(); }
    static std::string run(const char* chunk) { return lua_runner::run(L(), chunk); }

    ObjectPlayer* player_ = nullptr;
};

// The cases run in this order on the same player, so each one sets the values it reads. Wrap
// example: 2147483647 + 256 gives -2147483393; -2147483648 - 1 gives 2147483647; 2147483647 +
// 2147483647 gives -2. Satiety: 50 - 1000 floors at 0, and 50 + 500 gives 550, above a maximum of
// 100.
const LuaCase kCases[] = {
    {"the class name", "return P:getClassName(), tolua.type(C.ObjectPlayer())",
     "ObjectPlayer, ObjectPlayer"},
    {"satiety floors at 0 and has no upper bound",
     "P:setSatietyMax(100) P:setSatiety(-10) local a = P:getSatiety() P:setSatiety(50) "
     "P:addSatiety(-1000) local b = P:getSatiety() P:setSatiety(50) P:addSatiety(500) "
     "return a, b, P:getSatiety()",
     "0, 0, 550"},
    {"ratios, a maximum of 0 gives 0",
     "P:setSatietyMax(200) P:setSatiety(50) local a = P:getSatietyPer() P:addSatietyMax(-500) "
     "P:setDarkIll(2) return a, P:getSatietyMax(), P:getSatietyPer(), P:getDarkIllPer()",
     "0.25, 0, 0, 0"},
    {"dark-illness tags",
     "local r = {P:addDarkIllTag('a'), P:addDarkIllTag('a'), P:addDarkIllTag('b'), "
     "P:addDarkIllTag('c'), P:getDarkIllNum(), P:removeDarkIllTag(0), P:getDarkIllTag(0), "
     "P:getDarkIllTag(2), P:getDarkIllTag(-1), P:removeDarkIllTag(5), P:getDarkIllNum(), "
     "P:checkDarkIll('c')} return unpack(r, 1, 12)",
     "true, false, true, true, 3, true, b, nil, nil, false, 2, true"},
    {"fates by Lua string",
     "P:addFate('luck', 5) local a = P:getFate('luck') P:setFate('luck', 0) P:addFate('luck', 5) "
     "P:addFate(nil, 3) return a, P:getFate('luck'), P:getFate(nil)",
     "0, 5, 0"},
    // Each list is saved ended by an empty text: the load would stop the
    // list early and refuse the player.
    {"an empty tag or fate name is refused and nothing added",
     "local r, n = {}, P:getDarkIllNum() for _, t in ipairs({'', '\\0b'}) do "
     "  r[#r + 1] = select(2, pcall(P.addDarkIllTag, P, t)) "
     "  r[#r + 1] = select(2, pcall(P.setFate, P, t, 3)) "
     "end r[#r + 1] = select(2, pcall(P.setFate, P, nil, 3)) "
     "return P:getDarkIllNum() - n, P:getFate(''), #r, r[1], r[2], r[3] == r[1], r[4] == r[2], "
     "r[5] == r[2]",
     "0, 0, 5, "
     "ObjectPlayer:addDarkIllTag: an empty text cannot be saved (it would end its saved list), "
     "ObjectPlayer:setFate: an empty text cannot be saved (it would end its saved list), "
     "true, true, true"},
    {"race and class with unsigned ids",
     "P:setCharaRace('エルフ', -1) P:setCharaClass('戦士', 4) return P:getCharaRace(), "
     "P:getCharaRaceId(), P:getCharaClass(), P:getCharaClassId()",
     "エルフ, 4294967295, 戦士, 4"},
    {"a character's acquired skills are the script's to delete",
     "P:setSkillLevel('fire', 3) local l, m = P:createAcquireSkill(), P:createAcquireSkill() "
     "local r = {l:size(), l[0]._level, rawequal(l, m)} l:delete() m:delete() return unpack(r)",
     "1, 3, false"},
    {"the signed figures' sums wrap through 32 bits",
     "P:setSkillPoint(2147483647) P:addSkillPoint(256) P:setFaith(-2147483648) P:addFaith(-1) "
     "P:setDarkIll(2147483647) P:addDarkIll(2147483647) "
     "return P:getSkillPoint(), P:getFaith(), P:getDarkIll()",
     "-2147483393, 2147483647, -2"},
    {"pressure is kept on the player",
     "P:setPressure(7) return P:getPressure(), C.ObjectChara.getPressure(P)", "7, 7"},
    {"the equip flag is the player's own record",
     "local f = P:getEquipFlag() local all = f._val F._val = 5 "
     "P:setEquipFlag(F) return all, f._val, f._twoHand, P:checkCanEquip(nil)",
     "4294967295, 5, true, false"},
};

TEST_F(PlayerBindings, ScriptsReadAndEditThePlayer) {
    // A failing case is reported by its name.
    for (const LuaCase& c : kCases) EXPECT_EQ(run(c.chunk), c.expected) << "case: " << c.name;
}

TEST_F(PlayerBindings, AnInputScriptMovesThePlayerAndEditsItsRecords) {
    FedSource source;
    // The source is marked foreground before init, and keys are then fed through next.
    source.next.foreground = true;
    qel::SysInput& input = qel::SysInput::instance();
    input.readFrom(&source);
    ASSERT_TRUE(input.init());
    // Taken before the item and the script exist. The pool must be back at this count once the
    // globals are cleared and collected.
    const auto generalBefore = qel::poolById(qel::Pool::General)->stats().usedBlocks;
    ASSERT_TRUE(loadItems(itemRow(1))) << message_.data();
    ObjectItem* item = make(1);
    ASSERT_NE(item, nullptr);
    qel::pushScriptObject(L(), item, "ObjectItem");  // +1
    lua_setglobal(L(), "I");                         // -1
    // InputPlayer returns false when no direction is held. Otherwise it moves one step, copies the
    // flag word with _bow cleared, reads and adds a fate, adds a tag and the item, and returns
    // whether the AcquireSkill kept level 2.
    ASSERT_EQ(run(R"lua(
registered = {}
function RegisterItemLib(item) registered[#registered + 1] = item end
function InputPlayer(player)
    local d = C_GetInputDir()
    if d._x == 0 and d._y == 0 then return false end
    player:addPos(d)
    F._val = player:getEquipFlag()._val
    F._bow = false
    player:setEquipFlag(F)
    player:setFate('moves', player:getFate('moves'))
    player:addFate('moves', 1)
    player:addDarkIllTag('walked')
    player:addItem(I)
    local skills = C.AcquireSkill:new()
    skills:add('fire', true, 2, true)
    local level = skills[0]._level
    skills:delete()
    return level == 2
end
)lua"),
              "");
    // Left and up held together make one diagonal step, from (5, 5) to (4, 4).
    player_->setPos(Point(5, 5));
    // Hands the player in as an ObjectPlayer and returns the script's boolean. A failed call also
    // fails the test, with Lua's error.
    const auto call = [&] {
        qel::LuaParam arg;
        arg.addUserType(player_, "ObjectPlayer");
        qel::LuaParam result;
        EXPECT_TRUE(lua().call("InputPlayer", 1, &arg, &result)) << lua().lastError();
        return result.toBoolean();
    };
    source.next.keys[qel::KEY_LEFT] = 0x80;
    source.next.keys[qel::KEY_UP] = 0x80;
    input.update();
    EXPECT_TRUE(call());
    // With the keys released, the second call sees no direction and changes nothing. So the fate,
    // the tag and the position all show a single move.
    source.next.keys[qel::KEY_LEFT] = source.next.keys[qel::KEY_UP] = 0;
    input.update();
    EXPECT_FALSE(call());
    EXPECT_EQ(player_->getPos(), Point(4, 4));
    EXPECT_EQ(player_->getFate("moves"), 1);
    EXPECT_EQ(player_->getDarkIllNum(), 1);
    // The flag started with every bit set, as in the equip-flag case. Clearing _bow clears bit 4
    // only.
    EXPECT_EQ(player_->getEquipFlag().word(), 0xFFFFFFFFu & ~(1u << 4));
    // addItem handed the item to RegisterItemLib exactly once, and the player holds one item.
    EXPECT_EQ(run("return #registered, rawequal(registered[1], I), P:getItemNum()"), "1, true, 1");
    EXPECT_EQ(run("InputPlayer = nil RegisterItemLib = nil registered = nil I = nil "
                  "collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(qel::poolById(qel::Pool::General)->stats().usedBlocks, generalBefore);
    // The source is a local, so the input system ends and is detached from it before the test
    // returns.
    input.term();
    input.readFrom(nullptr);
}

}  // namespace
