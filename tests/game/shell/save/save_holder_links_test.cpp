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

#include <cstring>
#include <fstream>
#include <sstream>

#include "game/world/objects/object_linker.h"
#include "tests/game/shell/save/save_fixture.h"
#include "tests/support/source_tree.h"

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

// What disagrees in the holder links, one line each: a slot whose item does
// not name its character or is worn twice, an item naming a wearer that
// does not wear it, a leash and its item not naming each other.
std::string halfLinks(ObjectManager& manager) {
    std::ostringstream out;
    for (ObjectBase* object : *manager.getLinkAllRoot()) {
        if (auto* chara = dynamic_cast<ObjectChara*>(object)) {
            int worn[ObjectChara::EQUIP_POS_MAX] = {};
            for (int slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot) {
                ObjectItem* item = chara->getEquip(slot);
                if (!item) continue;
                for (int other = 0; other < slot; ++other)
                    worn[slot] += chara->getEquip(other) == item;
                if (item->getEquipChara() != chara || worn[slot] > 0)
                    out << chara->getId() << " slot " << slot << " holds " << item->getId() << "\n";
            }
        }
        if (auto* npc = dynamic_cast<ObjectNpc*>(object); npc && npc->getLeash()) {
            if (npc->getLeash()->getBindChara() != npc)
                out << npc->getId() << " leashes " << npc->getLeash()->getId() << "\n";
        }
        if (auto* item = dynamic_cast<ObjectItem*>(object)) {
            auto* wearer = dynamic_cast<ObjectChara*>(item->getEquipChara());
            bool worn = false;
            for (int slot = 0; wearer && slot < ObjectChara::EQUIP_POS_MAX; ++slot)
                worn = worn || wearer->getEquip(slot) == item;
            if (item->getEquipChara() && !worn)
                out << item->getId() << " names wearer " << item->getEquipChara()->getId() << "\n";
            auto* binder = dynamic_cast<ObjectNpc*>(item->getBindChara());
            if (item->getBindChara() && (!binder || binder->getLeash() != item))
                out << item->getId() << " names leasher " << item->getBindChara()->getId() << "\n";
        }
    }
    return out.str();
}

// A damaged player file whose player names another object in its head
// slot: the load matches both sides of every link, keeping what each side
// can keep.
TEST_F(SaveHolderLinks, DamagedSlotsAreMatchedFromBothSides) {
    buildHolders();
    ObjectPlayer* hero = GameData::instance().getPlayer();
    const std::uint32_t sword = hero->getEquip(ObjectChara::EQUIP_RIGHT)->getId();
    const std::uint32_t cap = hero->getEquip(ObjectChara::EQUIP_HEAD)->getId();
    const std::uint32_t charm = dynamic_cast<ObjectChara*>(manager_->getPosChara(6, 5))
                                    ->getEquip(ObjectChara::EQUIP_ACCESSORY)
                                    ->getId();
    const std::uint32_t enemy = manager_->getPosChara(40, 10)->getId();
    ObjectItem* bag = nullptr;
    for (LinkList<ObjectItem>* n = hero->getItemLink(); n; n = n->next)
        if (n->obj && n->obj->getInventory()) bag = n->obj;
    ASSERT_NE(bag, nullptr);
    const std::uint32_t potion = bag->getInventory()->obj->getId();
    ASSERT_TRUE(SaveData(1).saveGame());
    const std::string good = plain("save/data01/player.dat");
    std::uint32_t slots[ObjectChara::EQUIP_POS_MAX] = {sword};
    slots[ObjectChara::EQUIP_HEAD] = cap;
    const std::string pattern(reinterpret_cast<const char*>(slots), sizeof slots);
    const std::size_t at = good.find(pattern);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(good.find(pattern, at + 1), std::string::npos);
    struct Row {
        const char* name;
        std::uint32_t head;  // the id the head slot names
        std::uint32_t worn;  // what the player wears there after the load (0 none)
    };
    const Row rows[] = {
        {"the sword, worn in the right hand too", sword, 0},
        {"the friend's charm, which it wears", charm, 0},
        {"a monster", enemy, 0},
        {"the potion in the bag, which names no wearer: it stays in the bag alone", potion, 0},
        {"no object", 99999, 0},
    };
    for (const Row& row : rows) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at + 4 * ObjectChara::EQUIP_HEAD, &row.head, 4);
        putPlain("save/data01/player.dat", bytes);
        std::string message;
        ASSERT_TRUE(SaveData(1).loadGame(message)) << row.name << ": " << message;
        EXPECT_EQ(halfLinks(*manager_), "") << row.name;
        ObjectItem* head = GameData::instance().getPlayer()->getEquip(ObjectChara::EQUIP_HEAD);
        EXPECT_EQ(head ? head->getId() : 0u, row.worn) << row.name;
        EXPECT_NE(GameData::instance().getPlayer()->getEquip(ObjectChara::EQUIP_RIGHT), nullptr)
            << row.name;
    }
}

TEST_F(SaveHolderLinks, DISABLED_WriteSaveFuzzSeeds) {
    const std::string corpus = ::qel::test::sourceDir() + "/tests/fuzz/corpus/save_files/";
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
