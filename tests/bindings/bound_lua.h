// A Lua host with the script bindings open and the snippet runner loaded
// (lua_runner.h), for the tables of snippets that check the script
// interface. Every setting the snippets may change is put back afterwards.
// startBoundLua starts the fixtures' own hosts the same way.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bindings/script_bindings.h"
#include "engine/script/sys_lua.h"
#include "game/shell/settings.h"
#include "tests/bindings/lua_runner.h"

// Starts `host`, opens the script bindings in it and loads the snippet
// runner, as every binding test's Lua starts; a failure names the step
// and the error it gave.
inline ::testing::AssertionResult startBoundLua(qel::SysLua& host) {
    if (!host.init()) return ::testing::AssertionFailure() << "the Lua host did not start";
    std::string error;
    if (openScriptBindings(host.state(), &error) != 1)
        return ::testing::AssertionFailure() << "the bindings did not open: " << error;
    if (!host.runBuffer(lua_runner::kRunner, 0, "runner"))
        return ::testing::AssertionFailure() << "the runner did not load: " << host.lastError();
    return ::testing::AssertionSuccess();
}

class BoundLua : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startBoundLua(host_)); }
    void TearDown() override { resetSettings(); }

    std::string run(const char* chunk) { return lua_runner::run(host_.state(), chunk); }
    // Runs a table of cases, naming the failing one.
    template <class Cases>
    void runAll(const Cases& cases) {
        for (const lua_runner::LuaCase& c : cases) {
            EXPECT_EQ(run(c.chunk), c.expected) << "case: " << c.name;
            resetSettings();
        }
    }

    qel::SysLua host_;
};
