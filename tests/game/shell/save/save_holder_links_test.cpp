// Worn and leashed items across the two files of a game: the built world
// with items worn by the player, a friend and two enemies, and leashed items
// lying on the floor and carried in the player's bag, saved at every keep
// level (each splits the holders between the player file and the floor
// file differently) and loaded back whole.
//
// The same saves are the save fuzz target's seeds (input kinds 0 and 2 of
// tests/fuzz/save_files_fuzz.cpp): to write them again after the format
// changes, run test_game_shell_save with --gtest_also_run_disabled_tests
// --gtest_filter='*WriteSaveFuzzSeeds*'.
#include <gtest/gtest.h>

#include <fstream>

#include "game/world/objects/object_linker.h"
#include "tests/game/shell/save/save_fixture.h"

namespace {

class SaveHolderLinks : public SaveFixture {
protected:
    // buildWorld, the player first (id 1, the id the fuzz target loads a
    // character file of), with more holders.
    void buildHolders() {
        ObjectBase::SetNextId(1);
        buildWorld();
        ObjectPlayer* hero = GameData::instance().getPlayer();
        ASSERT_TRUE(hero);
        ObjectItem* cap = make(2);
        hero->addItem(cap, false);
        ASSERT_TRUE(hero->equip(cap, ObjectChara::EQUIP_HEAD));
        auto* pal = dynamic_cast<ObjectNpc*>(manager_->getPosChara(6, 5));
        auto* enemy = dynamic_cast<ObjectNpc*>(manager_->getPosChara(40, 10));
        ASSERT_TRUE(pal && enemy);
        ObjectItem* charm = make(2);
        pal->addItem(charm, false);
        ASSERT_TRUE(pal->equip(charm, ObjectChara::EQUIP_ACCESSORY));
        ObjectItem* left = make(1);
        enemy->addItem(left, false);
        ASSERT_TRUE(enemy->equip(left, ObjectChara::EQUIP_LEFT));
        // An enemy beside the player (kept at KEEP_ALL only), wearing a
        // sword that it does not carry.
        ObjectNpc* foe = npc(1, 4, 4);
        ASSERT_TRUE(foe->equip(make(1), ObjectChara::EQUIP_RIGHT));
        // A monster whose leashed item the player carries.
        ObjectNpc* tracker = npc(1, 20, 20);
        ObjectItem* token = make(2);
        hero->addItem(token, false);
        tracker->setLeash(token);
    }

    // A game as the fuzz target takes it: 0, the player file's length (4
    // bytes, high first), the player file, the floor file.
    static std::string gameInput() {
        const std::string player = plain("save/data01/player.dat");
        const std::string floor = plain("save/data01/cave002.dat");
        std::string input(1, '\0');
        for (int shift = 24; shift >= 0; shift -= 8)
            input += static_cast<char>((player.size() >> shift) & 0xFF);
        return input + player + floor;
    }
};

TEST_F(SaveHolderLinks, EveryKeepLevelBringsTheHoldersBack) {
    buildHolders();
    const std::string before = describe();
    for (const std::int32_t level :
         {SaveData::KEEP_PLAYER, SaveData::KEEP_LEASH, SaveData::KEEP_FRIEND, SaveData::KEEP_ALL}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(SaveData(1).saveGame(level));
        manager_->clearAll();
        std::string message;
        ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
        EXPECT_EQ(describe(), before);
        EXPECT_EQ(ObjectLinker::instance().size(), 0u);
    }
}

TEST_F(SaveHolderLinks, DISABLED_WriteSaveFuzzSeeds) {
    const std::string corpus = QEL_SOURCE_DIR "/tests/fuzz/corpus/save_files/";
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(corpus + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    };
    buildHolders();
    const char* names[] = {"holders_keep_player", "holders_keep_leash", "holders_keep_friend",
                           "holders_keep_all"};
    for (std::int32_t level = SaveData::KEEP_PLAYER; level <= SaveData::KEEP_ALL; ++level) {
        ASSERT_TRUE(SaveData(1).saveGame(level));
        write(names[level], gameInput());
        manager_->clearAll();
        std::string message;
        ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
    }
    // The player's character file: what it carries and wears.
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_TRUE(hero && hero->getId() == 1);
    ASSERT_TRUE(SaveData(1).saveCharacter(hero));
    write("holders_character", std::string(1, '\2') + plain("save/data01/chara00000001.dat"));
}

}  // namespace
