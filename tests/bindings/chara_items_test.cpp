// Items on characters as scripts see them: an equipped item's skill puts a
// script decorator on the chain through AddDecorator and takes it off
// through RemoveDecorator, once per change of its sources, under the
// sanitizers; the chain calls the game's Lua host, so the round runs on it.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/sys_lua.h"
#include "game/data/skill.h"
#include "game/data/skill_list.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/item_fixture.h"

namespace {

class CharaItems : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        ASSERT_TRUE(loadItems(itemRow(1, {{C_TYPE, "1"}, {C_WEIGHT, "5"}, {C_SKILL, "Sword"}}) +
                              itemRow(2, {{C_TYPE, "2"}, {C_WEIGHT, "9"}})))
            << message_.data();
        SkillList::instance().clear();
        ASSERT_TRUE(SkillList::instance().add(new Skill("Sword", "SwordDeco", 0)));
        ASSERT_TRUE(SkillList::instance().add(new Skill("DoubleWeapon", "TwoDeco", 0)));
        ASSERT_TRUE(startBoundLua(lua()));
        ASSERT_TRUE(lua().runBuffer(R"lua(
            F = C_GetItemFactory()
            log = {}
            decos = {}
            function AddDecorator(c, class, name)
                log[#log + 1] = 'add ' .. class .. ' ' .. name
                decos[name] = C.CreateDecoLua()
                c:addDecorator(decos[name])
            end
            function RemoveDecorator(c, class, name)
                log[#log + 1] = 'remove ' .. class .. ' ' .. name
                c:removeDecorator(decos[name])
                decos[name] = nil
                -- A test's hook, run once.
                local hook = HOOK
                HOOK = nil
                if hook then hook() end
            end
            function RemoveAllDecorator(c) log[#log + 1] = 'gone' end
            function take() local r = table.concat(log, '; ') log = {} return r end
        )lua",
                                    0, "helpers"))
            << lua().lastError();
    }
    void TearDown() override {
        lua_runner::run(L(), "decos = nil collectgarbage() collectgarbage()");
        ItemFixture::TearDown();
        SkillList::instance().clear();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static lua_State* L() { return lua().state(); }
};

TEST_F(CharaItems, AnEquippedItemsSkillBringsADecorator) {
    const lua_runner::LuaCase cases[] = {
        {"equip, a second source, off again",
         "local c = C.ObjectChara:new_local() local a, b = F:createId(1), F:createId(1) "
         "c:addItem(a) c:addItem(b, false) c:equip(a) local one = take() "
         "local linked = c:searchDecoId(0) ~= nil "
         "b:setSubSkillTag('Sword') c:equip(b, 9) local two = take() "
         "c:desarm(0) local three = take() c:desarm(b) "
         "return one, linked, two, three, take(), c:searchDecoId(0), c:getItemNum()",
         "add SwordDeco Sword, true, , , remove SwordDeco Sword; gone, nil, 2"},
        {"a two-handed weapon frees the left hand; slots by number",
         "local c = C.ObjectChara:new_local() local a, g = F:createId(1), F:createId(2) "
         "c:equip(a, 1) local left = take() c:equip(g) "
         "return left, take(), c:getEquip(1), tolua.type(c:getEquip(0)), c:equip(g, 10), "
         "c:getEquip(10)",
         "add TwoDeco DoubleWeapon, remove TwoDeco DoubleWeapon; gone, nil, ObjectItem, false, "
         "nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lua_runner::run(L(), c.chunk), c.expected) << "case: " << c.name;
    }
}

// An equip takes the item and the slot's old item off first, and what that
// tells the scripts may equip either elsewhere or fill the slot: the equip
// then gives way, and every item and character still name each other both
// ways, also once one of them is deleted.
TEST_F(CharaItems, AHookThatEquipsWhileAnEquipTakesOffLeavesBothSidesAgreeing) {
    ASSERT_EQ(lua_runner::run(L(),
                              "function exeRemove() C_GetObjectManager():exeRemove() end "
                              "function agree(c, it) local at = nil "
                              "for s = 0, 9 do if c:getEquip(s) == it then at = s end end "
                              "return (at ~= nil) == (it:getEquipChara() == c) end "
                              "return 'ok'"),
              "ok");
    const lua_runner::LuaCase cases[] = {
        {"the slot's old item, taken off, has the new one equipped on another",
         "local a, b = C.ObjectChara:new_local(), C.ObjectChara:new_local() "
         "local old, new = F:createId(1), F:createId(2) a:equip(old, 0) "
         "HOOK = function() b:equip(new, 3) end local done = a:equip(new, 0) take() "
         "local both = agree(a, new) and agree(b, new) and agree(a, old) "
         "new:kill() exeRemove() "
         "return done, both, b:getEquip(3), a:getEquip(0), HOOK",
         "false, true, nil, nil, nil"},
        {"the item another wears stays on it, and the hook its teardown calls equips it on none",
         "local a, b, c = C.ObjectChara:new_local(), C.ObjectChara:new_local(), "
         "C.ObjectChara:new_local() local it = F:createId(1) b:equip(it, 0) take() "
         "HOOK = function() c:equip(it, 5) end local done = a:equip(it, 2) "
         "local kept = b:getEquip(0) == it and take() == '' "
         "local both = agree(a, it) and agree(b, it) and agree(c, it) "
         "it:kill() exeRemove() "
         "return done, kept, both, a:getEquip(2), c:getEquip(5), HOOK",
         "false, true, true, nil, nil, nil"},
        {"the slot, emptied, is filled again",
         "local a = C.ObjectChara:new_local() local old, new, other = F:createId(1), "
         "F:createId(2), F:createId(2) a:equip(old, 0) "
         "HOOK = function() a:equip(other, 0) end local done = a:equip(new, 0) take() "
         "local both = agree(a, other) and agree(a, new) "
         "local wearer = other:getEquipChara() == a a = nil collectgarbage() collectgarbage() "
         "return done, both, wearer, other:getEquipChara(), new:getEquipChara()",
         "false, true, true, nil, nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lua_runner::run(L(), c.chunk), c.expected) << "case: " << c.name;
    }
}

// Lua helpers over the characters A and B and the item BAG: whether a
// character and an item name each other both ways, and who holds an item
// ('a' or 'b' carrying or wearing it, 'bag', 'floor'; joined by '+').
constexpr const char* kWhoHolds = R"lua(
    M = C_GetObjectManager()
    function agree(c, it) local at = nil
        for s = 0, 9 do if c:getEquip(s) == it then at = s end end
        return (at ~= nil) == (it:getEquipChara() == c) end
    function holders(it)
        local out = {}
        for _, c in ipairs({{'a', A}, {'b', B}}) do
            local n, held = c[2]:getItemLink(), it:getEquipChara() == c[2]
            while n do held = held or n:getObj() == it n = n:next() end
            if held then out[#out + 1] = c[1] end
        end
        local n = BAG:getInventory()
        while n do if n:getObj() == it then out[#out + 1] = 'bag' end n = n:next() end
        local p = it:getPos()
        local cell = M:getLinkPos(p._x, p._y)
        while cell do
            if cell:getObj() == it then out[#out + 1] = 'floor' end
            cell = cell:next()
        end
        return table.concat(out, '+')
    end
    return 'ok')lua";

// An item has one holder. The take-off an equip makes first tells the
// scripts, which may give the item to another holder meanwhile: the equip
// then gives way, and the item stays with that holder alone. Given back to
// the equipping character's own items, it is equipped.
TEST_F(CharaItems, ATakeOffHookThatGivesTheItemToAnotherHolderStopsTheEquip) {
    ASSERT_EQ(lua_runner::run(L(), kWhoHolds), "ok");
    struct Case {
        const char* name;
        const char* hook;  // RemoveDecorator's act as the old item comes off
        const char* expected;
    };
    const Case cases[] = {
        {"on the floor", "it:put(3, 3)", "false, floor, true, true"},
        {"to another character", "B:addItem(it)", "false, b, true, true"},
        {"worn by another character", "B:addItem(it) B:equip(it, 4)", "false, b, true, true"},
        {"into a bag", "BAG:putInventory(it)", "false, bag, true, true"},
        {"into a bag the character carries", "A:addItem(BAG) BAG:putInventory(it)",
         "false, bag, true, true"},
        {"taken and given back", "it:put(3, 3) A:addItem(it)", "true, a, false, true"},
        {"only looked at", "local _ = it:getStock()", "true, a, false, true"},
    };
    for (const Case& c : cases) {
        const std::string chunk =
            std::string(
                "A, B = C.ObjectChara:new_local(), C.ObjectChara:new_local() "
                "BAG = F:createId(2) local old, it = F:createId(1), F:createId(1) "
                "A:addItem(old) A:addItem(it, false) A:equip(old, 0) take() "
                "HOOK = function() ") +
            c.hook +
            " end local done = A:equip(it, 0) take() "
            "local agreed = agree(A, it) and agree(B, it) "
            "local result = {done, holders(it), A:getEquip(0) ~= it, agreed} "
            "HOOK = nil it:kill() old:kill() BAG:kill() C_GetObjectManager():exeRemove() "
            "A, B = nil, nil collectgarbage() return unpack(result)";
        EXPECT_EQ(lua_runner::run(L(), chunk.c_str()), c.expected) << "case: " << c.name;
    }
}

// An item made by the plain constructor has no kind (which a save reads an
// item back by) and belongs to no manager. Every holder refuses it at the
// call, naming why, so it is never held outside the manager: the holders
// keep nothing of it. Handed to the manager afterwards (killed, queued for
// removal) it stands on the floor alone until it goes; an add of it is
// refused too.
TEST_F(CharaItems, AnItemWithNoKindIsRefusedByEveryHolder) {
    ASSERT_EQ(lua_runner::run(L(), kWhoHolds), "ok");
    struct Case {
        const char* name;
        const char* hold;      // would give `it` a holder
        const char* join;      // hands it to the manager
        const char* expected;  // the hold's answer, its holders after, whether the manager has it
    };
    const Case cases[] = {
        {"carried, killed", "A:addItem(it)", "it:kill()", "refused, floor, true"},
        {"carried, added", "A:addItem(it)", "M:add(it)", "refused, , false"},
        {"carried, queued for removal", "A:addItem(it)", "M:remove(it)", "refused, floor, true"},
        {"worn in no list, killed", "A:equip(it, 4)", "it:kill()", "refused, floor, true"},
        {"in a bag, killed", "BAG:putInventory(it)", "it:kill()", "refused, floor, true"},
    };
    for (const Case& c : cases) {
        const std::string chunk =
            std::string(
                "A, B = C.ObjectChara:new_local(), C.ObjectChara:new_local() "
                "BAG = F:createId(2) A:setPos(3, 4) BAG:put(5, 6) "
                "local it = C.ObjectItem:new() "
                "local held, why = pcall(function() ") +
            c.hold + " end) pcall(function() " + c.join +
            " end) take() local result = {held and 'held' or "
            "(string.find(why, 'an item with no kind cannot be saved', 1, true) and 'refused' "
            "or why), holders(it), M:search(it:getId()) == it} "
            "if M:search(it:getId()) ~= it then it:delete() end BAG:kill() M:exeRemove() "
            "A, B = nil, nil collectgarbage() return unpack(result)";
        EXPECT_EQ(lua_runner::run(L(), chunk.c_str()), c.expected) << "case: " << c.name;
    }
}

// Putting a worn item somewhere takes it off first, and the take-off tells
// the scripts, which may move it (or what it goes into) meanwhile: the move
// lands where it was asked to or gives way, and leaves the item one holder,
// in a list it does not hold.
TEST_F(CharaItems, AMoveWhoseTakeOffHookMovesThingsLeavesTheItemOneHolder) {
    ASSERT_EQ(lua_runner::run(L(), kWhoHolds), "ok");
    struct Case {
        const char* name;
        const char* hook;  // RemoveDecorator's act as the item comes off A
        const char* move;
        const char* expected;  // the move's answer, who holds it, its contents
    };
    const Case cases[] = {
        {"on the floor, given to another character meanwhile", "B:addItem(it)", "it:put(3, 3)",
         "false, b, 0"},
        {"on the floor, carried off and dropped elsewhere", "B:addItem(it) it:put(4, 4)",
         "it:put(3, 3) and 'moved' or it:getPos()._x", "4, floor, 0"},
        {"into a bag, dropped meanwhile", "it:put(4, 4)", "BAG:putInventory(it)", "nil, floor, 0"},
        {"into a bag the hook puts into the item", "it:putInventory(BAG)", "BAG:putInventory(it)",
         "nil, , 1"},
        {"into a bag whose last item the hook gives away", "B:addItem(last)",
         "BAG:putInventory(it)", "nil, bag, 0"},
    };
    for (const Case& c : cases) {
        const std::string chunk =
            std::string(
                "A, B = C.ObjectChara:new_local(), C.ObjectChara:new_local() "
                "BAG = F:createId(2) last = F:createId(2) BAG:putInventory(last) "
                "local it = F:createId(1) "
                "A:addItem(it) A:equip(it, 0) take() HOOK = function() ") +
            c.hook + " end local moved = " + c.move +
            " take() local result = {tostring(moved), holders(it), it:getInventoryCount()} "
            "local weight = it:getTotalWeight() + BAG:getTotalWeight() "
            "HOOK = nil it:kill() last:kill() BAG:kill() C_GetObjectManager():exeRemove() "
            "A, B = nil, nil collectgarbage() return unpack(result)";
        EXPECT_EQ(lua_runner::run(L(), chunk.c_str()), c.expected) << "case: " << c.name;
    }
}

// An item put into a bag or on the floor leaves its wearer first, and the
// take-off tells the scripts: an equip they ask for then is refused, so no
// character wears an item that names nobody.
TEST_F(CharaItems, AnItemLeavingItsWearerIsEquippedByNoHook) {
    ASSERT_EQ(lua_runner::run(L(),
                              "function exeRemove() C_GetObjectManager():exeRemove() end "
                              "function agree(c, it) local at = nil "
                              "for s = 0, 9 do if c:getEquip(s) == it then at = s end end "
                              "return (at ~= nil) == (it:getEquipChara() == c) end "
                              "return 'ok'"),
              "ok");
    const lua_runner::LuaCase cases[] = {
        {"into a bag",
         "local a, b = C.ObjectChara:new_local(), C.ObjectChara:new_local() "
         "local it, bag = F:createId(1), F:createId(2) a:equip(it, 0) take() "
         "local equipped HOOK = function() equipped = b:equip(it, 4) end "
         "bag:putInventory(it) local told = take() "
         "local both = agree(a, it) and agree(b, it) it:kill() exeRemove() "
         "return told, equipped, both, b:getEquip(4), bag:getInventoryCount()",
         "remove SwordDeco Sword; gone, false, true, nil, 0"},
        {"on the floor",
         "local a, b = C.ObjectChara:new_local(), C.ObjectChara:new_local() "
         "local it = F:createId(1) a:equip(it, 0) take() "
         "local equipped HOOK = function() equipped = b:equip(it, 4) end "
         "local placed = it:put(3, 3) take() "
         "local both = agree(a, it) and agree(b, it) it:kill() exeRemove() "
         "return placed, equipped, both, b:getEquip(4)",
         "true, false, true, nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lua_runner::run(L(), c.chunk), c.expected) << "case: " << c.name;
    }
}

}  // namespace
