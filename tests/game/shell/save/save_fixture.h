// Save tests: a scratch working folder (the saves go to its "save"), item
// and monster tables of a few rows, an open lit floor named "cave" 2, and a
// built world to save: the player carrying a bag with a potion and wielding
// a sword, a friend beside it, a leashed monster far off, an enemy and an
// effect synchronised to the enemy left on the floor.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file/file.h"
#include "game/shell/save/save_data.h"
#include "game/shell/settings.h"
#include "game/world/npc_factory.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/objects/object_effect.h"
#include "game/world/world.h"
#include "tests/game/shell/save/save_kinds.h"
#include "tests/game/world/item_fixture.h"
#include "tests/support/message_box_recorder.h"

// Builds on ItemFixture, whose manager_, make and loadItems are inherited. Each test runs with the
// working directory moved into the scratch folder, so relative paths such as "save/..." and the
// monster table land there. old_ keeps the previous directory so TearDown can return to it.
class SaveFixture : public ItemFixture {
protected:
    // The base SetUp runs first so its item factory exists before loadItems. The working directory
    // changes before anything is written.
    void SetUp() override {
        ItemFixture::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.path());
        // TearDown puts this back to 100, the start value that settings_test checks.
        FILE_VERSION = 109;
        CURRENT_PLAYER_ID = 0;
        // An ASSERT inside a void SetUp returns early, so a failed table load stops the test
        // before the world is built.
        ASSERT_TRUE(loadItems(saveItemRows()));
        const std::string path = scratch_.file("monsters.dat");
        // The monster table goes into the scratch folder in scrambled form, and the factory is
        // given that file's path. message_ carries the factory's error text into the failure
        // message.
        writeScrambledTable(path, saveMonsterTable());
        ASSERT_TRUE(NpcFactory::instance().loadFile(message_, path)) << message_.data();
        Dungeon& dungeon = *GameData::instance().getDungeon();
        dungeon.setTag("cave");
        dungeon.setLevel(2);
        // Every tile becomes walkable and wall-free, so buildWorld can place objects at any point
        // it uses, from 5,5 out to 40,10 and 30,20.
        for (int x = 0; x < Dungeon::kWidth; ++x)
            for (int y = 0; y < Dungeon::kHeight; ++y) {
                Tile* tile = dungeon.getTile(x, y);
                tile->setMove(true);
                tile->setWall(false);
            }
        // Friend data, ranking and save list are cleared after init so nothing from an earlier
        // test ends up in a save or in describe().
        world().init();
        world().getFriendData().clear();
        GameData::instance().getRanking()->clear();
        GameData::instance().getSaveFileList()->clear();
        SaveData::installHooks();
        SaveData::startRun();
    }
    // Undoes SetUp, the working directory first. The factory is cleared after the base TearDown.
    void TearDown() override {
        std::filesystem::current_path(old_);
        FILE_VERSION = 100;
        CURRENT_PLAYER_ID = 0;
        world().getFriendData().clear();
        world().init();
        GameData::instance().getRanking()->clear();
        GameData::instance().getSaveFileList()->clear();
        ItemFixture::TearDown();
        NpcFactory::instance().clear();
    }

    static World& world() { return *GameData::instance().getWorld(); }

    // Uses EXPECT_NE rather than ASSERT_NE because gtest's ASSERT macros only work in functions
    // returning void, and this one returns the monster.
    ObjectNpc* npc(int id, int x, int y) {
        ObjectNpc* made = NpcFactory::instance().create(id, Point(x, y));
        EXPECT_NE(made, nullptr);
        return made;
    }

    // The world described above.
    void buildWorld() {
        // The player registers with manager_ when it is built, which the assertion checks. The
        // fixture keeps no pointer of its own to free.
        auto* player = new ObjectPlayer("hero", Point(5, 5), Color::WHITE, Race(), Status());
        ASSERT_EQ(player->getManager(), manager_);
        player->setPos(5, 5);
        ObjectItem* sword = make(1);
        // The sword is both carried and equipped, so describe() lists its id under "carries" and
        // under a slot.
        player->addItem(sword, false);
        ASSERT_TRUE(player->equip(sword));
        ObjectItem* bag = make(3);
        player->addItem(bag, false);
        // The potion goes into the bag's inventory, not the player's list, so it shows under the
        // bag's "holds".
        ASSERT_TRUE(bag->putInventory(make(2)));
        ObjectNpc* pal = npc(2, 6, 5);
        pal->setFriend(4);
        world().getFriendData().addFriend(pal);
        ObjectNpc* leashed = npc(1, 30, 20);
        // The collar lies on the floor beside the leashed monster. A save must restore the link
        // between two objects in different places.
        ObjectItem* collar = make(2);
        collar->setPos(31, 20);
        leashed->setLeash(collar);
        ObjectNpc* enemy = npc(1, 40, 10);
        // The effect sits at 0,0 with 40,10 as its second point and is synced to the enemy.
        // describe() prints its getSyncId.
        auto* fx = new ObjectEffect("fx", Point(0, 0), Color(0u), Point(40, 10));
        fx->setSyncObject(enemy);
        ASSERT_EQ(fx->getManager(), manager_);
        ObjectItem* loose = make(2);
        loose->setPos(10, 10);
        // Each counter is moved off its start value so a load that drops one shows in describe()'s
        // first line.
        world().addTurn(41);
        world().addScore(-7);
        world().setCause("cause", "result");
        world().addGenocide(9);
    }

    // Everything a save must bring back, one object a line, in the order of
    // the object list sorted by id.
    static std::string describe() {
        // The first line holds the world counters and friend id:cost pairs. After it comes one
        // line per object.
        std::ostringstream out;
        World& w = world();
        out << "turn " << w.getTurn() << " score " << w.getScore() << " " << w.getCause() << "/"
            << w.getResult() << " genocide " << w.genocideSet().size() << " friends";
        for (const auto& [id, cost] : w.getFriendData().entries()) out << " " << id << ":" << cost;
        out << "\n";
        std::vector<ObjectBase*> objects;
        for (ObjectBase* o : *GameData::instance().getObjectManager()->getLinkAllRoot())
            objects.push_back(o);
        // Sorting by id makes the text independent of the order in which a load re-links objects.
        std::sort(objects.begin(), objects.end(),
                  [](ObjectBase* a, ObjectBase* b) { return a->getId() < b->getId(); });
        for (ObjectBase* o : objects) {
            out << o->getClassName() << " " << o->getId() << " at " << o->getPos().x << ","
                << o->getPos().y;
            // The casts are not exclusive. An ObjectNpc is also an ObjectChara, so a monster's
            // line gets "carries" and may get "leash".
            if (auto* chara = dynamic_cast<ObjectChara*>(o)) {
                out << " carries";
                for (LinkList<ObjectItem>* n = chara->getItemLink(); n; n = n->next)
                    if (n->obj) out << " " << n->obj->getId();
                for (int s = 0; s < ObjectChara::EQUIP_POS_MAX; ++s)
                    if (ObjectItem* e = chara->getEquip(s))
                        out << " slot" << s << "=" << e->getId();
            }
            if (auto* item = dynamic_cast<ObjectItem*>(o)) {
                out << " holds";
                for (LinkList<ObjectItem>* n = item->getInventory(); n; n = n->next)
                    if (n->obj) out << " " << n->obj->getId();
            }
            if (auto* n = dynamic_cast<ObjectNpc*>(o); n && n->getLeash())
                out << " leash " << n->getLeash()->getId();
            if (auto* fx = dynamic_cast<ObjectEffect*>(o)) out << " sync " << fx->getSyncId();
            out << "\n";
        }
        return out.str();
    }

    // The bytes of every file under save/, by path.
    static std::map<std::string, std::string> saveTree() {
        std::map<std::string, std::string> files;
        // Without a save folder the map is empty, so a test can compare the tree before any save.
        if (!std::filesystem::exists("save")) return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("save")) {
            if (!entry.is_regular_file()) continue;
            std::vector<unsigned char> bytes;
            qel::File::readWhole(entry.path().string(), bytes);
            // generic_string uses forward slashes, so keys read "save/..." on every platform.
            files[entry.path().generic_string()] = std::string(bytes.begin(), bytes.end());
        }
        return files;
    }

    // A save file's plain bytes, and writing them back scrambled.
    static std::string plain(const std::string& path) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(
            qel::File::readWhole(path, bytes, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY));
        return std::string(bytes.begin(), bytes.end());
    }
    static void putPlain(const std::string& path, const std::string& bytes) {
        qel::File out(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
        ASSERT_TRUE(out.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(out.close());
    }

    // Reads the bytes as stored, with no unscrambling, for files kept as text.
    static std::string plainText(const std::string& path) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(qel::File::readWhole(path, bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    std::filesystem::path old_;
    qel::test::MessageBoxRecorder boxes_;
};
