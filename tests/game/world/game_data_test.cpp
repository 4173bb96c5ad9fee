/*
 * Tests GameData, the game's single root object, which owns the dungeon, world and global record
 * managers and tracks the current player. The player is held weakly: a newly built ObjectPlayer
 * makes itself the player, forgetPlayer clears the slot only for the player it names, and deletion
 * or letGo releases it. Other tests check that release destroys the managers once and that the
 * singleton's managers come from the world pool.
 */
#include "game/world/game_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/memory_allocator.h"
#include "game/world/common/version_file.h"
#include "game/world/map/create_dungeon.h"
#include "game/world/object_player.h"

namespace {

TEST(GameData, RootOwnsItsManagersAndForgetsThePlayer) {
    // instance() returns the same object on every call, so the tests in this file share its state.
    GameData& root = GameData::instance();
    EXPECT_EQ(&root, &GameData::instance());
    ASSERT_NE(root.getDungeon(), nullptr);
    ASSERT_NE(root.getWorld(), nullptr);
    ASSERT_NE(root.getGlobalRecord(), nullptr);
    EXPECT_EQ(root.getDungeon()->getTag(), "");
    EXPECT_EQ(root.getDungeon()->getLevel(), 0);
    EXPECT_EQ(root.getPlayer(), nullptr);
    EXPECT_EQ(root.getField(), nullptr);

    // A player becomes the game's as it is made; the latest one made wins.
    auto* first = new ObjectPlayer();
    EXPECT_EQ(root.getPlayer(), first);
    auto* second = new ObjectPlayer();
    // second was made last and is the player until setPlayer switches back to first.
    root.setPlayer(first);
    // forgetPlayer ignores a player that is not the current one.
    root.forgetPlayer(second);
    EXPECT_EQ(root.getPlayer(), first);
    root.forgetPlayer(first);
    EXPECT_EQ(root.getPlayer(), nullptr);

    // Deleted by any means, the player is let go; one going already is not
    // taken.
    root.setPlayer(second);
    // Deleting the current player clears the slot with no explicit forget.
    delete second;
    EXPECT_EQ(root.getPlayer(), nullptr);
    first->letGo();
    // first is already letting go, so setPlayer leaves the slot null.
    root.setPlayer(first);
    EXPECT_EQ(root.getPlayer(), nullptr);
    delete first;
}

TEST(GameData, ReleaseDestroysTheManagersOnce) {
    // A separate root built with new, so releasing it leaves the singleton untouched.
    auto* root = new GameData();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isKindOf(GameData::staticClassInfo()));
    root->release();
    EXPECT_EQ(root->getDungeon(), nullptr);
    EXPECT_EQ(root->getWorld(), nullptr);
    EXPECT_EQ(root->getGlobalRecord(), nullptr);
    // A second release finds nothing left to destroy.
    root->release();
    delete root;  // nothing left to destroy twice (the sanitizer would see it)
}

const qel::MemoryAllocatorBase* poolOf(const void* p) {
    return qel::MemoryAllocatorBase::ownerOf(p);
}
const qel::MemoryAllocatorBase* pool(qel::Pool which) {
    return qel::poolById(which);
}

TEST(GameData, TheRootsManagersComeFromTheWorldPool) {
    GameData& root = GameData::instance();
    EXPECT_EQ(poolOf(root.getDungeon()), pool(qel::Pool::World));
    EXPECT_EQ(poolOf(root.getWorld()), pool(qel::Pool::World));
    EXPECT_EQ(poolOf(root.getGlobalRecord()), pool(qel::Pool::World));
}

}  // namespace
