// C.Anima as scripts read it: a row of the loaded table, its unsigned
// numbers, and records the scripts make for themselves.
#include <gtest/gtest.h>
#include <tolua++.h>

#include <string>

#include "engine/core/memory_allocator.h"
#include "engine/script/identity_record.h"
#include "engine/script/sys_lua.h"
#include "game/world/anima_list.h"
#include "game/world/world.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/item_fixture.h"

namespace {

// Loads item row 5 and an anima row with the same id, then starts a host with the bindings; the
// row's name reads back as that item row's name.
class AnimaBindings : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        ASSERT_TRUE(loadItems(itemRow(5, {{C_NAME_ID, "ほむら"}, {C_CHIP, "0x23"}})))
            << message_.data();
        const std::string path = scratch_.file("anima.dat");
        // The anima row holds id 5, no 12, tag flame, rarity -1, level -2, drop -1 and select 1,
        // so the negatives test both signed and unsigned reads.
        writeScrambledTable(path, "id,no,tag,rarity,level,drop,select\n5,12,flame,-1,-2,-1,1,\n");
        ASSERT_TRUE(AnimaList::instance().load(message_, path)) << message_.data();
        ASSERT_TRUE(startBoundLua(host_));
    }
    void TearDown() override {
        // The list is a singleton, so it is emptied here or the next test would still find row 5
        // loaded.
        AnimaList::instance().clear();
        World::setAnimaLookup(nullptr);
        ItemFixture::TearDown();
    }
    std::string run(const char* chunk) { return lua_runner::run(host_.state(), chunk); }

    qel::SysLua host_;
};

TEST_F(AnimaBindings, ARowReadsThroughItsAccessors) {
    qel::pushScriptObject(host_.state(), AnimaList::instance().get(5), "Anima");  // +1
    lua_setglobal(host_.state(), "A");                                            // -1
    // Level -2 reads back signed, select 1 reads as true, and the chip value comes back as x 3 and
    // y 2.
    EXPECT_EQ(run("return A:id(), A:name(), A:no(), A:tag(), A:level(), A:canSelect(), "
                  "A:explain(), A:chip()._x, A:chip()._y, tolua.type(A:color())"),
              "5, ほむら, 12, flame, -2, true, 説明, 3, 2, const Color");
    // Rarity and drop read unsigned.
    EXPECT_EQ(run("return A:rarity(), A:drop()"), "4294967295, 4294967295");
    // Calling through the dot with nil as self must raise tolua's self check rather than crash.
    EXPECT_EQ(run("return A.name(nil)"), "error: invalid 'self' in function 'name'");
}

TEST_F(AnimaBindings, AScriptsOwnRecordIsEmptyAndCollected) {
    // Takes the Resources pool count before any script record exists; the last check needs the
    // count to come back to exactly this.
    const auto before = qel::poolById(qel::Pool::Resources)->stats().usedBlocks;
    // The script drops a and b for the collector and frees c with delete; a fresh record reads
    // empty strings and zeros.
    EXPECT_EQ(run("local a = C.Anima() local b = C.Anima:new_local() local c = C.Anima:new() "
                  "local r = {a:name(), a:tag(), a:explain(), a:chip()._x, a:chip()._y, "
                  "b:id(), b:drop()} c:delete() return unpack(r)"),
              ", , , 0, 0, 0, 0");
    EXPECT_EQ(run("collectgarbage() collectgarbage()"), "");
    // Equal counts show that all three records were freed, whichever way each was made.
    EXPECT_EQ(qel::poolById(qel::Pool::Resources)->stats().usedBlocks, before);
}

}  // namespace
