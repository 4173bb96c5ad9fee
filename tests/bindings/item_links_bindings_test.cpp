// What items are linked to, as scripts see it: the monster kinds of corpses
// and mimics, the character that equips an item and the monster bound to
// it, the kinds' read, zap and use targets; monsters made from a definition
// and from a distribution without a cell; and the skill levels a
// character's other skills give. Each link is shown with nil, and each held
// value after the program deletes what it stands for.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/identity_record.h"
#include "engine/script/sys_lua.h"
#include "game/data/skill.h"
#include "game/data/skill_list.h"
#include "game/world/npc_factory.h"
#include "game/world/object_player.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/data/skill_row.h"
#include "tests/game/world/item_fixture.h"
#include "tests/game/world/npc_row.h"

namespace {

using lua_runner::LuaCase;

// Uses the process-wide SysLua instance rather than a host of its own. Engine calls into scripts,
// such as RemoveDecorator in the teardown test, therefore reach the same state the snippets run
// in. This is also why each test that sets globals clears them at its end.
class ItemLinks : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        ASSERT_TRUE(startBoundLua(lua()));
        // Kind 2 has minimum level 4, which is the food size a corpse without a monster kind
        // reports. Kind 3 carries the read, zap and use target words 0x3, 0x11 and all bits set;
        // the target test reads these as 3, 17 and 4294967295.
        ASSERT_TRUE(loadItems(
            itemRow(1, {{C_TYPE, "1"}}) + itemRow(2, {{C_TYPE, "18"}, {C_MIN_LEVEL, "4"}}) +
            itemRow(3, {{C_TYPE, "14"}, {C_READ, "0x3"}, {C_ZAP, "0x11"}, {C_USE, "0xFFFFFFFF"}})))
            << message_.data();
        ASSERT_TRUE(loadMonsters()) << message_.data();
        // The distribution file lives in the fixture's scratch directory, and its path reaches
        // scripts as the string DIST.
        distribution_ = scratch_.file("dist.dat");
        // One normal (the slime) and one wandering monster (the bat) on key 1.
        writeScrambledTable(distribution_, "1,1,notes\n1,12,1,3,1,\n");
        // Every case relies on these globals: F and N for the item and monster factories, DIST,
        // raises for the deleted-object error, and exeRemove so a script can make the object
        // manager carry out pending removals.
        ASSERT_EQ(run("F = C_GetItemFactory() N = C_GetNpcFactory() DIST = '" + distribution_ +
                      "' function raises(f) local ok, err = pcall(f) "
                      "return not ok and string.find(err, 'deleted object', 1, true) ~= nil end "
                      "function exeRemove() C_GetObjectManager():exeRemove() end "
                      "return 'ok'"),
                  "ok");
    }
    void TearDown() override {
        // Script garbage is collected before the fixture tears down. The monster factory and the
        // skill list are then cleared, so no kinds or skills loaded by this test reach the next
        // one.
        run("collectgarbage() collectgarbage()");
        ItemFixture::TearDown();
        NpcFactory::instance().clear();
        SkillList::instance().clear();
    }
    // The slime (id 12, eaten it poisons, it may hold weapons in both hands)
    // and the bat (id 3); both leave corpses of size 6.
    bool loadMonsters() {
        // The slime's eat effect is Poison at 100, and its AI bits are given as a comma list. The
        // bat takes only an id and a name id; every other column keeps the row type's defaults.
        NpcRow slime;
        slime.id = "12";
        slime.eatEffects = {"Poison|100"};
        slime.aiBits = "1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1";
        NpcRow bat;
        bat.id = "3";
        bat.nameId = "bat";
        const std::string path = scratch_.file("npcs.dat");
        writeScrambledTable(path, npcTable({slime, bat}));
        // Returns false, with the reason in message_, when the file is refused. The corpse test
        // calls this again after clearing the factory, to load the same kinds a second time.
        return NpcFactory::instance().loadFile(message_, path);
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static lua_State* L() { return lua().state(); }
    // Runs a chunk in the shared state and returns its results as comma-joined text, the form
    // LuaCase expectations use.
    static std::string run(const std::string& chunk) { return lua_runner::run(L(), chunk.c_str()); }
    template <std::size_t N>
    static void runAll(const LuaCase (&cases)[N]) {
        // Each case runs even after an earlier one fails, and its name marks the failure.
        for (const LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << "case: " << c.name;
    }

    std::string distribution_;
};

TEST_F(ItemLinks, CorpsesAndMimicsHoldMonsterKinds) {
    // For kind 2, with no monster kind set, the food size is 4 (its minimum level) and there is no
    // effect. Setting the slime gives size 6 and Poison. A nil kind clears both again, while
    // rotting and level keep the values passed, -5 included. On kind 1, which is not a corpse, the
    // food size stays 0 whatever kind is set. Setting a mimic kind sets the mimic state bit, and
    // nil clears it.
    const LuaCase cases[] = {
        {"a corpse's kind, food size and eat effect; nil is no kind",
         "local k, c = N:getBaseId(12), F:createId(2) "
         "local none, size, effect = c:getCorpse(), c:getFoodSize(), c:getEatEffect() "
         "c:setCorpse(k, 30, 2) "
         "local same, size2, effect2 = c:getCorpse() == k, c:getFoodSize(), c:getEatEffect() "
         "local rotting, level = c:getRotting(), c:getLevel() "
         "c:setCorpse(nil, -5, 1) "
         "return none, size, effect, same, size2, effect2, rotting, level, c:getCorpse(), "
         "c:getFoodSize(), c:getEatEffect(), c:getRotting(), c:getLevel()",
         "nil, 4, nil, true, 6, Poison, 30, 2, nil, 4, nil, -5, 1"},
        {"a kind that gives no effect; food size outside corpses is the minimum level",
         "local c, it = F:createId(2), F:createId(1) c:setCorpse(N:getBaseId(3), 0, 0) "
         "it:setCorpse(N:getBaseId(12), 0, 0) "
         "return c:getEatEffect(), c:getFoodSize(), it:getFoodSize(), C.ObjectItem():getFoodSize()",
         "nil, 6, 0, 0"},
        {"a mimic's kind sets and clears its state bit",
         "local k, it = N:getBaseId(3), F:createId(1) it:setMimic(k) "
         "local on, same = it:isMimic(), it:getMimic() == k "
         "it:setMimic(nil) return on, same, it:isMimic(), it:getMimic()",
         "true, true, false, nil"},
        {"a kind read as const answers as any",
         "collectgarbage() local b = N:create(3, C.Point(1, 1)):getBase() "
         "return tolua.type(b), b:id(), b:nameId(), b:aiFlag()._walk",
         "const NpcBase, 3, bat, true"},
    };
    runAll(cases);
    // The factory deletes its definitions: a held kind raises, the items read
    // none, and a definition loaded again under the id is found again.
    ASSERT_EQ(run("K = N:getBaseId(12) CORPSE = F:createId(2) CORPSE:setCorpse(K, 1, 1) "
                  "MIMIC = F:createId(1) MIMIC:setMimic(K) return 'ok'"),
              "ok");
    // Clearing the factory deletes the definition K holds, so K raises. The corpse then reads no
    // kind, food size 4 and no effect. The mimic reads no kind, yet its state bit stays set.
    NpcFactory::instance().clear();
    EXPECT_EQ(run("return raises(function() return K:id() end), CORPSE:getCorpse(), "
                  "CORPSE:getFoodSize(), CORPSE:getEatEffect(), MIMIC:getMimic(), MIMIC:isMimic()"),
              "true, nil, 4, nil, nil, true");
    // Loading the same file again makes a new definition under id 12, and both items find it by
    // that id.
    ASSERT_TRUE(loadMonsters()) << message_.data();
    EXPECT_EQ(run("return CORPSE:getCorpse() == N:getBaseId(12), MIMIC:getMimic():id()"),
              "true, 12");
}

TEST_F(ItemLinks, HoldersAreTheCharactersAndGoWithThem) {
    // A one-handed weapon equipped in slot 1 counts as a sub weapon; one in slot 0, a loose item
    // and a kindless item do not. Binding an item to a second monster takes the leash from the
    // first. setLeash on a monster also takes the item from the monster that held it, and killing
    // the item then clears both sides.
    const LuaCase cases[] = {
        {"the equipper, and a one-handed weapon in the left hand",
         "local c = C.ObjectChara:new_local() local right, left, loose = F:createId(1), "
         "F:createId(1), F:createId(1) c:addItem(right) c:addItem(left, false) "
         "c:equip(right, 0) c:equip(left, 1) "
         "return left:isSubWeapon(), right:isSubWeapon(), loose:isSubWeapon(), "
         "C.ObjectItem():isSubWeapon(), left:getEquipChara() == c, "
         "tolua.type(right:getEquipChara()), loose:getEquipChara()",
         "true, false, false, false, true, ObjectChara, nil"},
        {"binding moves an item from monster to monster; nil unbinds",
         "local a, b, it = N:create(12, C.Point(1, 1)), N:create(3, C.Point(2, 2)), F:createId(1) "
         "it:setBindChara(a) local first = it:getBindChara() == a and a:getLeash() == it "
         "it:setBindChara(b) "
         "local moved = it:getBindChara() == b and b:getLeash() == it and a:getLeash() == nil "
         "it:setBindChara(nil) "
         "return first, moved, it:getBindChara(), b:getLeash(), tolua.type(a), "
         "C.ObjectItem():getBindChara()",
         "true, true, nil, nil, ObjectNpc, nil"},
        {"a monster taking the leash takes it from the one that held it",
         "local a, b, it = N:create(12, C.Point(1, 1)), N:create(3, C.Point(2, 2)), F:createId(1) "
         "it:setBindChara(a) b:setLeash(it) local left = a:getLeash() "
         "it:kill() exeRemove() return left, b:getLeash(), a:getLeash()",
         "nil, nil, nil"},
    };
    runAll(cases);
    // The program deletes the monster that equips one item and binds another.
    ASSERT_EQ(run("NPC = N:create(12, C.Point(3, 3)) WORN, BOUND = F:createId(1), F:createId(1) "
                  "NPC:addItem(WORN) assert(NPC:equip(WORN, 1)) BOUND:setBindChara(NPC) "
                  "WEARER, BINDER = WORN:getEquipChara(), BOUND:getBindChara() "
                  "return WEARER == NPC, BINDER == NPC, WORN:isSubWeapon()"),
              "true, true, true");
    // Killing the monster and running the removals makes the held wearer and binder raise. The two
    // items drop their links, and WORN stops being a sub weapon once no character wears it.
    EXPECT_EQ(run("NPC:kill() exeRemove() "
                  "return raises(function() return WEARER:getLevel() end), "
                  "raises(function() return BINDER:getLevel() end), WORN:getEquipChara(), "
                  "BOUND:getBindChara(), WORN:isSubWeapon()"),
              "true, true, nil, nil, false");
}

// Leashing from scripts: what may not leash, or be leashed, is refused and
// changes nothing; a monster that goes (killed, or removed without a kill)
// lets its item go from both sides, also when a script leashed the item to
// it again between the kill and the removal; what a script holds of either
// stays safe.
TEST_F(ItemLinks, LeashesFromScripts) {
    // The player is a character but not a monster, so every leash that involves it is refused. It
    // is pushed under its own type name so that scripts see an ObjectPlayer.
    auto* player = new ObjectPlayer("hero", Point(5, 5), Color::WHITE, Race(), Status());
    qel::pushScriptObject(L(), player, "ObjectPlayer");  // +1
    lua_setglobal(L(), "PLAYER");                        // -1
    // Each case starts from a monster A leashing item IT; B is another
    // monster, LOOSE an unleashed item, P the player. `unchanged` checks
    // that a refusal left those links as they were.
    ASSERT_EQ(run("function start() "
                  "local a, b = N:create(12, C.Point(1, 1)), N:create(3, C.Point(2, 2)) "
                  "local it, loose = F:createId(1), F:createId(1) a:setLeash(it) "
                  "return a, b, it, loose, PLAYER end "
                  "function unchanged(a, it, loose) return a:getLeash() == it and "
                  "it:getBindChara() == a and loose:getBindChara() == nil end return 'ok'"),
              "ok");
    // Each case calls start for a fresh A, B, IT and LOOSE. Refused calls run under pcall, and
    // unchanged then checks that A still leashes IT and that LOOSE stays loose. A kill releases IT
    // at once, before exeRemove. A removal without a kill releases it when the removal runs. IT
    // re-leashed to a killed A is moved off again when LOOSE is leashed to A, and the removal then
    // releases LOOSE.
    const LuaCase cases[] = {
        {"the player is no monster to leash to",
         "local A, B, IT, LOOSE, P = start() "
         "local ok = pcall(function() IT:setBindChara(P) end) "
         "local ok2 = pcall(function() LOOSE:setBindChara(P) end) "
         "local ok3 = pcall(function() P:setLeash(LOOSE) end) "
         "return ok, ok2, ok3, unchanged(A, IT, LOOSE)",
         "false, false, false, true"},
        {"an item is no monster, and no item is leashed to one or leashes one",
         "local A, B, IT, LOOSE, P = start() "
         "local ok = pcall(function() LOOSE:setBindChara(IT) end) "
         "local ok2 = pcall(function() A:setLeash(B) end) "
         "local ok3 = pcall(function() A:setLeash(P) end) "
         "local ok4 = pcall(function() IT:setLeash(LOOSE) end) "
         "return ok, ok2, ok3, ok4, unchanged(A, IT, LOOSE)",
         "false, false, false, false, true"},
        {"a deleted monster is refused on both sides",
         "local A, B, IT, LOOSE, P = start() B:kill() exeRemove() "
         "local r1 = raises(function() LOOSE:setBindChara(B) end) "
         "local r2 = raises(function() B:setLeash(LOOSE) end) "
         "local r3 = raises(function() B:getLeash() end) "
         "return r1, r2, r3, unchanged(A, IT, LOOSE)",
         "true, true, true, true"},
        {"a killed monster lets its item go at once",
         "local A, B, IT, LOOSE, P = start() A:kill() local now = IT:getBindChara() "
         "exeRemove() return now, IT:getBindChara(), raises(function() A:getLeash() end)",
         "nil, nil, true"},
        {"a monster removed without a kill lets its item go",
         "local A, B, IT, LOOSE, P = start() C_GetObjectManager():remove(A) exeRemove() "
         "return IT:getBindChara(), raises(function() A:getLeash() end)",
         "nil, true"},
        {"an item leashed again to a killed monster is let go as it is removed",
         "local A, B, IT, LOOSE, P = start() A:kill() IT:setBindChara(A) "
         "local again = IT:getBindChara() == A LOOSE:setBindChara(A) "
         "local moved = A:getLeash() == LOOSE and IT:getBindChara() == nil exeRemove() "
         "return again, moved, IT:getBindChara(), LOOSE:getBindChara()",
         "true, true, nil, nil"},
        {"the item held after its monster went leashes to another and goes itself",
         "local A, B, IT, LOOSE, P = start() A:kill() exeRemove() IT:setBindChara(nil) "
         "IT:setBindChara(B) local taken = B:getLeash() == IT and IT:getBindChara() == B "
         "IT:kill() exeRemove() "
         "return taken, B:getLeash(), raises(function() IT:getBindChara() end), "
         "raises(function() IT:setBindChara(B) end), raises(function() B:setLeash(IT) end)",
         "true, nil, true, true, true"},
    };
    runAll(cases);
    // Clears the player and the helpers from the shared state, so they do not reach later tests.
    run("PLAYER, start, unchanged = nil");
}

// A monster's teardown takes its worn items off, which tells the scripts
// with the monster in hand: a leash they ask for then, of the dying monster
// or onto it, is refused, so no item is taken from the monster that leashed
// it only to be let go with the dying one.
TEST_F(ItemLinks, AMonsterTearingDownTakesNoLeash) {
    SkillList::instance().clear();
    // A Sword skill with the decorator name SwordDeco. Wearing an item tagged Sword ties the
    // monster's teardown, which takes the worn item off, to the script's RemoveDecorator.
    ASSERT_TRUE(SkillList::instance().add(new Skill("Sword", "SwordDeco", 0)));
    // RemoveDecorator clears HOOK before calling it, so the hook runs only once, and dying returns
    // nil in its first place when it ran during the kill and removal. Before the kill, b leashes
    // it. The last two returns show that the leash the hook asked for was refused, leaving b
    // holding it.
    ASSERT_EQ(run("function AddDecorator() end "
                  "function RemoveDecorator(c) local h = HOOK HOOK = nil if h then h(c) end end "
                  "function dying(hook) "
                  "  local a, b = N:create(12, C.Point(1, 1)), N:create(3, C.Point(2, 2)) "
                  "  local worn, it = F:createId(1), F:createId(1) worn:setSubSkillTag('Sword') "
                  "  a:addItem(worn) assert(a:equip(worn, 0)) b:setLeash(it) "
                  "  HOOK = function(c) hook(c, it) end a:kill() exeRemove() "
                  "  return HOOK, b:getLeash() == it, it:getBindChara() == b end "
                  "return 'ok'"),
              "ok");
    const LuaCase cases[] = {
        {"the dying monster leashes", "return dying(function(c, it) c:setLeash(it) end)",
         "nil, true, true"},
        {"the item binds to the dying monster",
         "return dying(function(c, it) it:setBindChara(c) end)", "nil, true, true"},
    };
    runAll(cases);
    // Clears the decorator functions and the helper from the shared state so later kills do not
    // call them.
    run("AddDecorator, RemoveDecorator, dying = nil");
}

TEST_F(ItemLinks, ReadZapAndUseTargetsOfItemsAndKinds) {
    // Read word 0x3 reads as 3, with the dir bit set and item1 clear. Zap word 0x11 reads as 17,
    // with lock set. A use word with all bits set, 4294967295, leaves canUse false, and a kindless
    // item reports that value for all three words. The item's target is equal to the kind's, which
    // is handed out as const TARGET_FLAG, so a write through either one raises and the words stay
    // 3 and 17.
    const LuaCase cases[] = {
        {"an item shows its kind's targets",
         "local s, kind = F:createId(3), F:getBaseId(3) "
         "local r, z, u = s:getReadTarget(), s:getZapTarget(), s:getUseTarget() "
         "return r._val, r._dir, r._item1, z._val, z._lock, u._val, s:canUse(), kind:read() == r, "
         "kind:zap()._val, kind:use()._val, tolua.type(kind:read())",
         "3, true, false, 17, true, 4294967295, false, true, 17, 4294967295, const TARGET_FLAG"},
        {"an item without a kind can be used no way",
         "local it = C.ObjectItem() return it:getReadTarget()._val, it:getZapTarget()._val, "
         "it:getUseTarget()._val, it:canRead()",
         "4294967295, 4294967295, 4294967295, false"},
        {"the targets are the kind's and cannot be written",
         "local ok = pcall(function() F:createId(3):getReadTarget()._val = 0 end) "
         "local ok2 = pcall(function() F:getBaseId(3):zap()._dir = false end) "
         "return ok, ok2, F:getBaseId(3):read()._val, F:getBaseId(3):zap()._val",
         "false, false, 3, 17"},
    };
    runAll(cases);
    // The factory deletes its kinds (its items first): what a script held of
    // them raises.
    ASSERT_EQ(run("KIND = F:getBaseId(3) READ = F:createId(3):getReadTarget() USE = KIND:use() "
                  "return 'ok'"),
              "ok");
    // The manager's objects go before the factory clears its kinds, as the comment above
    // describes. Afterwards the held read word, use word and kind each raise the deleted-object
    // error.
    manager_->clearAll();
    ItemFactory::instance().clear();
    EXPECT_EQ(
        run("return raises(function() return READ._val end), "
            "raises(function() return USE._dir end), raises(function() return KIND:read() end)"),
        "true, true, true");
}

TEST_F(ItemLinks, MonstersFromADefinitionAndFromADistributionWithoutACell) {
    // A definition's create needs a live point: nil, a missing argument and a deleted point are
    // all refused. An EnemyMaker loaded from DIST puts its monsters at (0, 0) when no cell is
    // given and at the given cell otherwise. Key 9 has no entry and gives nil, while a nil key and
    // a nil cell are refused. Monsters from either source raise once killed and removed.
    const LuaCase cases[] = {
        {"a definition makes its monster at a cell",
         "local npc = N:getBaseId(12):create(C.Point(2, 3)) "
         "return tolua.type(npc), npc:getBase():id(), npc:getPos()._x, npc:getPos()._y",
         "ObjectNpc, 12, 2, 3"},
        {"the cell is required",
         "local q = C.Point:new(1, 1) q:delete() "
         "local a = pcall(function() return N:getBaseId(12):create(nil) end) "
         "local b = pcall(function() return N:getBaseId(12):create() end) "
         "local c = pcall(function() return N:getBaseId(12):create(q) end) return a, b, c",
         "false, false, false"},
        {"a distribution's monsters at (0, 0) without a cell, at the cell with one",
         "local m = C.EnemyMaker() assert(m:loadFile(DIST)) "
         "local n, w = m:createNormal(1), m:createWander(1) "
         "return n:getBase():id(), n:getPos()._x, n:getPos()._y, w:getBase():id(), "
         "w:getPos()._x, w:getPos()._y, m:createNormal(9), m:createWander(9), "
         "m:createNormal(1, C.Point(4, 5)):getPos()._y",
         "12, 0, 0, 3, 0, 0, nil, nil, 5"},
        {"the key is required, and nil is no cell",
         "local m = C.EnemyMaker() assert(m:loadFile(DIST)) "
         "local a = pcall(function() return m:createNormal(nil) end) "
         "local b = pcall(function() return m:createWander() end) "
         "local c = pcall(function() return m:createNormal(1, nil) end) return a, b, c",
         "false, false, false"},
        {"a monster the program deletes raises where a script held it",
         "local m = C.EnemyMaker() assert(m:loadFile(DIST)) "
         "local a, b = m:createWander(1), N:getBaseId(3):create(C.Point(1, 1)) "
         "a:kill() b:kill() exeRemove() "
         "return raises(function() return a:getPos() end), raises(function() return b:getPos() "
         "end)",
         "true, true"},
    };
    runAll(cases);
}

TEST_F(ItemLinks, SkillLevelsThatOtherSkillsGive) {
    const std::string path = scratch_.file("skills.dat");
    // The table starts with a header line. The Sword row lists four named entries, each with a
    // level; the Axe row lists one, Crit:Heavy.
    writeScrambledTable(path, "header\n" +
                                  skillRow(1, "Sword",
                                           {{"x", 0},
                                            {"Crit:Critical", 4},
                                            {"Crit:Again", 4},
                                            {"Parry:Beyond the last level", 4}}) +
                                  skillRow(2, "Axe", {{"Crit:Heavy", 4}}));
    ASSERT_TRUE(SkillList::instance().load(message_, path)) << message_.data();
    // With Sword at level 2 but not in effect, Crit gives 0. With Sword in effect it gives 1, and
    // at level 9 it gives 2, both Sword Crit entries. Axe at level 1 adds nothing until it is in
    // effect, which brings the total to 3. Parry gives 0 even with Sword at 9. A skill's own name,
    // nil and the empty name also give 0.
    const LuaCase cases[] = {
        {"levels reached of skills in effect count; nil names nothing",
         "local c = C.ObjectChara() c:setSkillLevel('Sword', 2) "
         "local off = c:getOtherSkillLevel('Crit') c:addEnableSkill('Sword') "
         "local two = c:getOtherSkillLevel('Crit') c:setSkillLevel('Sword', 9) "
         "local all = c:getOtherSkillLevel('Crit') c:setSkillLevel('Axe', 1) "
         "local axeOff = c:getOtherSkillLevel('Crit') c:addEnableSkill('Axe') "
         "return off, two, all, axeOff, c:getOtherSkillLevel('Crit'), "
         "c:getOtherSkillLevel('Parry'), c:getOtherSkillLevel('Sword'), "
         "c:getOtherSkillLevel(nil), c:getOtherSkillLevel('')",
         "0, 1, 2, 2, 3, 0, 0, 0, 0"},
    };
    runAll(cases);
}

}  // namespace
