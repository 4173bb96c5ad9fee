// A character whose own hook kills it and runs the removal: it leaves the
// world and the scripts at once (its script value errors inside the hook)
// and is deleted only when the outermost question returns.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/memory_allocator.h"
#include "engine/script/sys_lua.h"
#include "game/world/object_chara.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/item_fixture.h"

namespace {

// Runs on the game's singleton host, which SetUp starts and TearDown closes last.
class CharaDeath : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        ASSERT_TRUE(startBoundLua(lua()));
    }
    void TearDown() override {
        // The global kept still names the deleted character, so it is dropped and collected before
        // the fixture goes.
        run("kept = nil collectgarbage()");
        ItemFixture::TearDown();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static std::string run(const char* chunk) { return lua_runner::run(lua().state(), chunk); }
};

TEST_F(CharaDeath, AHookThatRemovesItsOwnerDefersTheDelete) {
    // Defines the BeginTurn script that the character's beginTurn reaches; it keeps the value,
    // kills the character and runs the removal, then records whether the value still works and
    // what link type 4 gives.
    ASSERT_EQ(run(R"(
        function BeginTurn(c)
            kept = c
            c:kill()
            C_GetObjectManager():exeRemove()
            inside = tostring(pcall(function() return c:getLevel() end))
            listed = tostring(C_GetObjectLinkType(4))
            c = nil
        end
        return "ok")"),
              "ok");
    auto used = [] { return qel::poolById(qel::Pool::World)->stats().usedBlocks; };
    const std::size_t before = used();
    auto* chara =
        new ObjectChara("doomed", Point(0, 0), Color::WHITE, ObjectBase::TYPE_NONE,
                        ObjectBase::INFO_NPC, Point(2, 2), true, false, Race(), 1, Status());
    // The world pool grows by the new character, so a later return to before shows that it was
    // deleted.
    const std::size_t made = used();
    ASSERT_GT(made, before);
    // Nothing calls delete here; the removal run inside the hook frees the character once
    // beginTurn returns.
    chara->beginTurn();
    EXPECT_EQ(run("return inside, listed"), "false, nil")
        << "out of the scripts and the lists while the hook still runs";
    EXPECT_EQ(used(), before) << "deleted once the question returned";
    EXPECT_EQ(run("return pcall(function() return kept:getLevel() end)"),
              "false, snippet:1: attempt to use a deleted object");
}

}  // namespace
