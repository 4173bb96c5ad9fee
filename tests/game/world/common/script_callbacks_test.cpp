/*
 * Tests the catalogue of script callback names and decorator hooks, and ScriptCall, which calls a
 * named Lua function in the shared SysLua state and reads its result. The catalogue test checks
 * that every name is a valid Lua identifier listed once with a non-empty argument list, and that
 * the sets match what the scripts define. The fixture loads a small script before each test; a
 * call gathers arguments by chaining object and text, then uses askBoolean, askNumber, askText or
 * run, which fall back to false, 0 or nullopt when the function is missing or raises an error.
 */
#include "game/world/common/script_callbacks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/script/sys_lua.h"
#include "game/world/common/script_call.h"

namespace {

bool isLuaName(const char* name) {
    // A name must start with a letter or underscore; null and empty names are both rejected here,
    // before the loop.
    if (!name || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_')) return false;
    for (const char* c = name; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
    }
    return true;
}

TEST(ScriptCallbacksTest, CatalogueNamesWhatTheScriptsDefine) {
    // The names the game's scripts define, as they spell them.
    const std::set<std::string> expected = {
        "InputPlayer",
        "ProgressTurn",
        "ProgressTurnChange",
        "CallDecoratorFunc",
        "BeginTurn",
        "EndAction",
        "EndTurn",
        "BeginAction",
        "GetDamageDice",
        "ReceiveDamage",
        "ProcHealLife",
        "ProcDeath",
        "AfterDead",
        "AddDecorator",
        "RemoveDecorator",
        "RemoveAllDecorator",
        "IsFrozenWalk",
        "SerializeDecorator",
        "RegisterItemLib",
        "GetNpcName",
        "GetNpcRealName",
        "GetItemName",
        "SetNpcExp",
        "StrFmt",
        "SetEnemyNpc",
        "InputOpening",
        "DrawStatusView",
        "SerializeGame",
        "SerializeGlobal",
        "SetSaveFileName",
        "LoadItemGroupPer",
        "CheckConfig",
    };
    std::set<std::string> names;
    for (const ScriptCallback* callback : script_callback::kAll) {
        EXPECT_TRUE(isLuaName(callback->name)) << callback->name;
        // set::insert reports false for a duplicate, which catches a name listed twice.
        EXPECT_TRUE(names.insert(callback->name).second) << callback->name << " listed twice";
        EXPECT_NE(std::string(callback->arguments), "");
    }
    EXPECT_EQ(names, expected);

    const std::set<std::string> hooks = {
        "preInput",      "beginTurn",     "beginAction",   "endAction",     "endTurn",
        "getDamageDice", "preSendDamage", "receiveDamage", "receiveHarm",   "postSendDamage",
        "preCastSpell",  "postCastSpell", "calManaCost",   "checkMana",     "useMana",
        "healLife",      "death",         "afterDead",     "getEffectName", "getSubIconList",
    };
    std::set<std::string> hookNames;
    for (const DecoratorHook* hook : decorator_hook::kAll) {
        EXPECT_TRUE(hookNames.insert(hook->name).second) << hook->name << " listed twice";
    }
    EXPECT_EQ(hookNames, hooks);
}

class ScriptCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is one process-wide instance, so SetUp reloads the script for every test;
        // redefining the functions and resetting began is what keeps tests apart.
        ASSERT_TRUE(lua().init());
        ASSERT_TRUE(lua().runBuffer(
            "function IsFrozenWalk(c) return frozen end\n"
            "function ReceiveDamage(a, o, d) return 12.75 end\n"
            "function ProcDeath(o, cause) return -4294967297.5 end\n"
            "function GetItemName(item, corpse, mode) return corpse .. '/' .. mode end\n"
            "function BeginTurn(owner) began = (began or 0) + 1; return 5 end\n"
            "began = 0  -- the Lua state outlives a test: each counts its own\n"
            "function ProgressTurn() error('broken turn script') end\n",
            0, "=rules"));
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
};

TEST_F(ScriptCallTest, QuestionsAndHooksReadTheirAnswersAsCatalogued) {
    auto call = [](const ScriptCallback& callback) {
        auto made = std::make_unique<ScriptCall>(callback);
        // Every call gets the same three arguments, enough for GetItemName's (item, corpse, mode):
        // a null object, then two strings.
        made->object(nullptr).text("骨").text("default");
        return made;
    };
    ASSERT_TRUE(lua().runBuffer("frozen = true", 0, "=setup"));
    EXPECT_TRUE(call(script_callback::IsFrozenWalk)->askBoolean());
    ASSERT_TRUE(lua().runBuffer("frozen = 1", 0, "=setup"));
    // askBoolean accepts only a Lua boolean true; the number 1 reads as false.
    EXPECT_FALSE(call(script_callback::IsFrozenWalk)->askBoolean()) << "a number is not yes";
    // 12.75 is truncated to 12.
    EXPECT_EQ(call(script_callback::ReceiveDamage)->askNumber(), 12);
    // -4294967297.5 truncates to -4294967297, which modulo 2^32 is -1, so the number is wrapped to
    // 32 bits rather than clamped.
    EXPECT_EQ(call(script_callback::ProcDeath)->askNumber(), -1) << "wrapped to 32 bits";
    EXPECT_EQ(call(script_callback::GetItemName)->askText(),
              std::optional<std::string>("骨/default"));
    // A number is not converted to text, so askText gives nullopt.
    EXPECT_EQ(call(script_callback::ReceiveDamage)->askText(), std::nullopt) << "not a text";
    auto hook = call(script_callback::BeginTurn);
    // run reports that the function existed and returned without error, and ran() reads the same
    // outcome afterward.
    EXPECT_TRUE(hook->run());
    EXPECT_TRUE(hook->ran());
    // StrFmt and LoadItemGroupPer are not defined by the fixture's script, and ProgressTurn raises
    // an error; all three must give the fallback values.
    for (const ScriptCallback* missing :
         {&script_callback::StrFmt, &script_callback::LoadItemGroupPer,
          &script_callback::ProgressTurn}) {
        SCOPED_TRACE(missing->name);
        auto question = call(*missing);
        EXPECT_FALSE(question->askBoolean());
        EXPECT_FALSE(question->ran()) << "missing or failing";
        EXPECT_EQ(call(*missing)->askNumber(), 0);
        EXPECT_EQ(call(*missing)->askText(), std::nullopt);
    }
    // Every call, the failing ones included, must leave the Lua stack empty.
    EXPECT_EQ(lua_gettop(lua().state()), 0);
}

TEST_F(ScriptCallTest, HooksRunOncePerCallAndAFloorsFunctionIsOptional) {
    EXPECT_TRUE(ScriptCall(script_callback::BeginTurn).run());
    EXPECT_TRUE(ScriptCall(script_callback::BeginTurn).run());
    // SetUp reset began to 0, so two runs leave exactly 2; a failed Lua assert would make
    // runBuffer report failure.
    ASSERT_TRUE(lua().runBuffer("assert(began == 2)", 0, "=check"));
    // The script defines no function under this floor name, so run returns false.
    EXPECT_FALSE(ScriptCall(script_callback::floorFunction("Floor12Event")).run());
}

}  // namespace
