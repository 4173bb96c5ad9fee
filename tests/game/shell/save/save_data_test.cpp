// The slot files: a built world saved and loaded back whole, the keep
// levels, versions, damaged files of every length, the grouped commit and
// its recovery, character and floor files, the slot folder and the log.
#include "game/shell/save/save_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/shell/save/slot_commit.h"
#include "game/world/objects/object_linker.h"
#include "tests/game/shell/save/faulty_files.h"
#include "tests/game/shell/save/save_fixture.h"

namespace {

class SaveDataTest : public SaveFixture {
protected:
    // Builds the world and saves it in `slot` with its hero's own file:
    // the hero's id and that file's path.
    void saveWorldWithHero(const SaveData& slot, std::uint32_t& heroId, std::string& chara) {
        buildWorld();
        ASSERT_TRUE(slot.saveGame());
        ObjectChara* hero = GameData::instance().getPlayer();
        ASSERT_NE(hero, nullptr);
        heroId = hero->getId();
        ASSERT_TRUE(slot.saveCharacter(hero));
        char path[64];
        std::snprintf(path, sizeof path, "save/data01/chara%08u.dat", heroId);
        chara = path;
    }

    std::size_t boxesBefore_ = 0;
};

TEST_F(SaveDataTest, AGameSavedLoadsBackWhole) {
    buildWorld();
    const std::uint32_t nextId = ObjectBase::GetNextId();
    const std::string before = describe();
    ASSERT_TRUE(SaveData(1).saveGame()) << (boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text);
    EXPECT_TRUE(std::filesystem::exists("save/data01/player.dat"));
    EXPECT_TRUE(std::filesystem::exists("save/data01/cave002.dat"));
    EXPECT_FALSE(std::filesystem::exists("save/data01/commit.lst"));

    // Everything changes before the load brings it back.
    manager_->clearAll();
    world().init();
    world().getFriendData().clear();
    ObjectBase::SetNextId(5000);
    std::string message;
    ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
    EXPECT_EQ(describe(), before);
    EXPECT_EQ(ObjectBase::GetNextId(), nextId);
    EXPECT_EQ(ObjectLinker::instance().size(), 0u);
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(SaveDataTest, KeepLevelsChooseWhatTheGameFileHolds) {
    buildWorld();
    ObjectNpc* stranger = npc(2, 4, 5);  // a plain NPC beside the player
    ObjectNpc* foe = npc(1, 4, 4);       // an enemy beside the player
    ObjectNpc* pal = dynamic_cast<ObjectNpc*>(manager_->getPosChara(6, 5));
    ObjectNpc* leashed = dynamic_cast<ObjectNpc*>(manager_->getPosChara(30, 20));
    ASSERT_TRUE(pal && leashed);
    struct Row {
        int level;
        bool pal, leashed, foe;
    };
    const Row rows[] = {{0, false, false, false},
                        {1, false, true, false},
                        {2, true, true, false},
                        {3, true, true, true}};
    for (const Row& row : rows) {
        SaveData::removeUnkeepObject(row.level);
        EXPECT_TRUE(GameData::instance().getPlayer()->isKeep());
        EXPECT_EQ(pal->isKeep(), row.pal) << "level " << row.level;
        EXPECT_EQ(leashed->isKeep(), row.leashed) << "level " << row.level;
        EXPECT_EQ(foe->isKeep(), row.foe) << "level " << row.level;
        EXPECT_FALSE(stranger->isKeep()) << "level " << row.level;
    }
    // What the player carries goes with it, bag contents too.
    for (LinkList<ObjectItem>* n = GameData::instance().getPlayer()->getItemLink(); n;
         n = n->next) {
        ASSERT_TRUE(n->obj->isKeep());
        for (LinkList<ObjectItem>* c = n->obj->getInventory(); c; c = c->next)
            EXPECT_TRUE(c->obj->isKeep());
    }
    // An object kept regardless stays at every level.
    ObjectItem* relic = make(2);
    relic->setPos(45, 25);
    relic->setExceptionKeep(true);
    SaveData::removeUnkeepObject(0);
    EXPECT_TRUE(relic->isKeep());
}

TEST_F(SaveDataTest, VersionsAreCheckedBeforeAnythingChanges) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    const std::string good = plain("save/data01/player.dat");
    struct Row {
        std::uint32_t version;
        const char* message;
    };
    const Row rows[] = {
        {103,
         "ゲームデータのファイルバージョンが未対応です セーブファイルバージョン:1.03 "
         "現行ファイルバージョン:1.09"},
        {110,
         "ゲームデータのファイルバージョンが未対応です セーブファイルバージョン:1.10 "
         "現行ファイルバージョン:1.09"},
    };
    const std::string before = describe();
    for (const Row& row : rows) {
        std::string bytes = good;
        std::memcpy(bytes.data(), &row.version, 4);
        putPlain("save/data01/player.dat", bytes);
        std::string message;
        EXPECT_FALSE(SaveData(1).loadGame(message));
        EXPECT_EQ(message, row.message);
        EXPECT_EQ(describe(), before) << "a refused version removes nothing";
    }
    std::string message;
    EXPECT_FALSE(SaveData(7).loadGame(message));
    EXPECT_EQ(message,
              std::string("ゲームデータファイルのオープンに失敗 : save/data07/player.dat (") +
                  qel::File::failureText(qel::ReadFailure::Missing) + ")");

    // A newer floor or character file is refused with its box.
    putPlain("save/data01/player.dat", good);
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    const std::uint32_t heroId = hero->getId();
    ASSERT_TRUE(SaveData(1).saveCharacter(hero));
    const std::string charaPath = "save/data01/chara" +
                                  std::string(8 - std::to_string(heroId).size(), '0') +
                                  std::to_string(heroId) + ".dat";
    for (const char* path : {"save/data01/cave002.dat", charaPath.c_str()}) {
        std::string bytes = plain(path);
        const std::uint32_t newer = 110;
        std::memcpy(bytes.data(), &newer, 4);
        putPlain(path, bytes);
    }
    EXPECT_EQ(SaveData(1).loadDungeon(SaveData::KEEP_ALL, "cave", 2), -1);
    EXPECT_EQ(boxes_.boxes().back().text,
              "ダンジョンデータのファイルバージョンが未対応です セーブファイルバージョン:1.10 "
              "現行ファイルバージョン:1.09");
    EXPECT_EQ(SaveData(1).loadCharacter(heroId + 500), nullptr);
    EXPECT_EQ(SaveData(1).loadCharacter(heroId), nullptr);
    EXPECT_EQ(boxes_.boxes().back().text,
              "キャラクターデータのファイルバージョンが未対応です セーブファイルバージョン:1.10 "
              "現行ファイルバージョン:1.09");
    boxesBefore_ = boxes_.boxes().size();

    // Saving while the program's own version is one loading would refuse
    // (at a new start: the files refused above are written over by no save
    // of the run that met them).
    SaveData::startRun();
    ASSERT_TRUE(SaveData(1).saveGame());
    putPlain("save/data01/player.dat", good);
    const auto tree = saveTree();
    FILE_VERSION = 100;
    EXPECT_FALSE(SaveData(1).saveGame());
    EXPECT_EQ(saveTree(), tree);
    ASSERT_EQ(boxes_.boxes().size(), boxesBefore_ + 1);
    EXPECT_EQ(boxes_.boxes().back().text,
              "ゲームデータを保存できません 現行ファイルバージョン:1.00");
    EXPECT_EQ(boxes_.boxes().back().caption, "エラー");
}

// A player file whose floor name cannot name a floor file (a '/', a '\\',
// "..", a control byte, nothing) is the damaged player file, named so: no
// floor file without a name is blamed.
TEST_F(SaveDataTest, APlayerFileWhoseFloorNameIsRefusedIsNamedAsTheDamagedPlayerFile) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    const std::string good = plain("save/data01/player.dat");
    // The floor's name and number end the program's sections: "cave", its
    // NUL, then floor 2.
    const std::string tail = std::string("cave", 5) + std::string("\x02\0\0\0", 4);
    const std::size_t at = good.rfind(tail);
    ASSERT_NE(at, std::string::npos);
    for (const char* name : {"c/ve", "c\\ve", "c..e", "c\nve"}) {
        SCOPED_TRACE(name);
        std::string bytes = good;
        bytes.replace(at, 4, name);
        putPlain("save/data01/player.dat", bytes);
        std::string message;
        EXPECT_FALSE(SaveData(1).loadGame(message));
        EXPECT_EQ(message, "ゲームデータファイルが壊れています : save/data01/player.dat");
    }
    // An empty name likewise.
    std::string bytes = good;
    bytes.replace(at, 4, "");
    putPlain("save/data01/player.dat", bytes);
    std::string message;
    EXPECT_FALSE(SaveData(1).loadGame(message));
    EXPECT_EQ(message, "ゲームデータファイルが壊れています : save/data01/player.dat");
}

// Every cut of the player file and of the floor file fails the load with
// the message naming the file (damaged, or its scripts' section unread),
// removes what was read and leaves the files alone.
TEST_F(SaveDataTest, DamagedFilesFailWholeAtEveryLength) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    ASSERT_TRUE(SaveData::saveGlobal());
    const std::string player = plain("save/data01/player.dat");
    const std::string floor = plain("save/data01/cave002.dat");
    struct Target {
        const char* path;
        const std::string& bytes;
        std::set<std::string> messages;
    };
    for (const Target& target :
         {Target{"save/data01/player.dat",
                 player,
                 {"ゲームデータファイルが壊れています : save/data01/player.dat",
                  "スクリプトゲームデータの読込に失敗 : save/data01/player.dat"}},
          Target{"save/data01/cave002.dat",
                 floor,
                 {"ダンジョンデータファイルが壊れています : save/data01/cave002.dat"}}}) {
        // Every length, except inside the floor's 1,500 cells (every 61st).
        const std::size_t cellsFrom = 64;
        const std::size_t cellsTo = target.bytes.find("Object") - 16;
        for (std::size_t cut = 4; cut < target.bytes.size();
             cut += (cut >= cellsFrom && cut < cellsTo) ? 61 : 1) {
            putPlain(target.path, target.bytes.substr(0, cut));
            const auto tree = saveTree();
            std::string message;
            ASSERT_FALSE(SaveData(1).loadGame(message)) << target.path << " cut at " << cut;
            ASSERT_EQ(target.messages.count(message), 1u) << message << " at " << cut;
            ASSERT_EQ(manager_->ownedCount(), 0u) << "cut at " << cut;
            ASSERT_EQ(ObjectLinker::instance().size(), 0u);
            ASSERT_EQ(saveTree(), tree);
        }
        putPlain(target.path, target.bytes);
    }
    std::string message;
    EXPECT_TRUE(SaveData(1).loadGame(message)) << message;
}

TEST_F(SaveDataTest, HugeCountsAndBadIndicesEndAtOnce) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    const std::string player = plain("save/data01/player.dat");
    const std::string floor = plain("save/data01/cave002.dat");
    // The friend count follows turn, score, cause, result and the genocide
    // set inside the world section, after the version and the next id.
    const std::size_t causeAt = 16;
    const std::size_t friendsAt =
        causeAt + std::string("cause").size() + 1 + std::string("result").size() + 1 + 4 + 4;
    std::uint32_t count = 0;
    std::memcpy(&count, player.data() + friendsAt, 4);
    ASSERT_EQ(count, 1u);
    std::string huge = player;
    const std::uint32_t many = 0xFFFFFFFFu;
    std::memcpy(huge.data() + friendsAt, &many, 4);
    putPlain("save/data01/player.dat", huge);
    std::string message;
    EXPECT_FALSE(SaveData(1).loadGame(message));
    EXPECT_EQ(message, "ゲームデータファイルが壊れています : save/data01/player.dat");

    // A cell naming a palette record the floor does not have.
    putPlain("save/data01/player.dat", player);
    std::uint16_t records = 0;
    const std::size_t paletteAt = 4 + 4 + std::string("cave").size() + 1 + 4;
    std::memcpy(&records, floor.data() + paletteAt, 2);
    std::string bad = floor;
    const std::uint16_t index = records;
    std::memcpy(bad.data() + paletteAt + 2 + records * 58u, &index, 2);
    putPlain("save/data01/cave002.dat", bad);
    EXPECT_FALSE(SaveData(1).loadGame(message));
    EXPECT_EQ(message, "ダンジョンデータファイルが壊れています : save/data01/cave002.dat");
    EXPECT_EQ(manager_->ownedCount(), 0u);
}

TEST_F(SaveDataTest, ACutOffCommitIsFinishedOrForgotten) {
    buildWorld();
    SaveData slot(1);
    ASSERT_TRUE(slot.saveGame());
    const auto old = saveTree();
    // Staged files without a record: the old save stands.
    putPlain("save/data01/player.dat.new", "junk");
    putPlain("save/data01/cave002.dat.new", "junk");
    EXPECT_TRUE(slot.existDungeon("cave", 2));
    EXPECT_EQ(saveTree(), old);
    // Staged files with a record: the new files take over.
    const std::string newPlayer = plain("save/data01/player.dat") + "X";
    putPlain("save/data01/player.dat.new", newPlayer);
    {
        qel::File record("save/data01/commit.lst", qel::File::MODE_WRITE);
        const std::string text = "player.dat\ncave002.dat\nend\n";
        ASSERT_TRUE(record.write(text.data(), text.size()));
        ASSERT_TRUE(record.close());
    }
    EXPECT_TRUE(slot.existDungeon("cave", 2));
    EXPECT_EQ(plain("save/data01/player.dat"), newPlayer);
    EXPECT_FALSE(std::filesystem::exists("save/data01/commit.lst"));
    EXPECT_FALSE(std::filesystem::exists("save/data01/player.dat.new"));
}

// A disc that refuses a commit's renames from its record on (gone
// read-only, say) leaves the record in force: the save reports failing,
// but every load until the renames can be made reads the new pair through
// the staged files, never the new player file with the old floor or the
// old pair the record has replaced. Once the disc is healed the next
// access finishes the commit.
TEST_F(SaveDataTest, ACommitWhoseRenamesAreRefusedIsReadAsTheNewPair) {
    const struct {
        const char* name;
        std::string refused;
    } kCases[] = {
        {"the player file's rename", "/data01/player.dat"},
        {"the floor file's rename", "/data01/cave003.dat"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all("save");
        buildWorld();
        ASSERT_TRUE(SaveData(1).saveGame());
        // The adventure goes on to the floor below and saves there.
        GameData::instance().getDungeon()->setLevel(3);
        GameData::instance().getPlayer()->setPos(9, 9);
        make(2)->setPos(12, 12);
        world().addTurn(5);
        // What the new pair loads as, through a slot nothing refuses.
        ASSERT_TRUE(SaveData(2).saveGame());
        manager_->clearAll();
        std::string loaded;
        ASSERT_TRUE(SaveData(2).loadGame(loaded)) << loaded;
        const std::string after = describe();
        std::string player;  // the player file the record counts
        {
            FaultyFiles files;
            files.refuse(FaultyFiles::Call::Rename, row.refused);
            EXPECT_FALSE(SaveData(1).saveGame());
            ASSERT_EQ(files.refused(), 1);
            ASSERT_TRUE(std::filesystem::exists("save/data01/commit.lst"));
            player = plain(std::filesystem::exists("save/data01/player.dat.new")
                               ? "save/data01/player.dat.new"
                               : "save/data01/player.dat");
            const auto tree = saveTree();
            EXPECT_FALSE(SaveData(1).saveGame()) << "no save over a commit not yet finished";
            // The file the commit stopped at, and why: never the record,
            // which was written whole.
            EXPECT_EQ(boxes_.boxes().back().text,
                      std::string(row.refused.ends_with("player.dat")
                                      ? "ゲームデータファイルの書き込みに失敗 : save"
                                      : "ダンジョンデータファイルの書き込みに失敗 : save") +
                          row.refused + " (" + qel::File::failureText(qel::WriteFailure::NoSpace) +
                          ")");
            EXPECT_EQ(saveTree(), tree);
            manager_->clearAll();
            EXPECT_TRUE(SaveData(1).existDungeon("cave", 3));
            std::string message;
            EXPECT_TRUE(SaveData(1).loadGame(message)) << message;
            EXPECT_EQ(describe(), after);
            manager_->clearAll();
            EXPECT_EQ(SaveData(1).loadDungeon(SaveData::KEEP_ALL, "cave", 3), 0)
                << "the floor saved with the record";
            manager_->clearAll();
            // A floor removed now stays removed once the commit finishes.
            EXPECT_TRUE(SaveData(1).removeDungeon("cave", 3));
            EXPECT_FALSE(SaveData(1).existDungeon("cave", 3));
        }
        EXPECT_FALSE(SaveData(1).existDungeon("cave", 3)) << "not back";
        EXPECT_FALSE(std::filesystem::exists("save/data01/commit.lst")) << "finished";
        EXPECT_EQ(plain("save/data01/player.dat"), player);
        manager_->clearAll();
        world().init();
        world().getFriendData().clear();
        GameData::instance().getDungeon()->setLevel(2);
    }
}

// A read that fails (an I/O error, a refused open, no descriptor to spare)
// says nothing of the file: it is reported as a file that could not be
// opened, naming it, never as damage; it stays byte for byte, and no save
// of the run writes over it (the load told why). Once a read of it
// succeeds the saves go on.
TEST_F(SaveDataTest, AFailedReadIsNoDamageAndNothingIsSavedOverIt) {
    const SaveData slot(1);
    std::uint32_t heroId = 0;
    std::string chara;
    ASSERT_NO_FATAL_FAILURE(saveWorldWithHero(slot, heroId, chara));
    const auto hero = [] { return GameData::instance().getPlayer(); };
    const auto lastBox = [this] {
        return boxes_.boxes().empty() ? std::string() : boxes_.boxes().back().text;
    };
    const auto loadGame = [&] {
        std::string message;
        return slot.loadGame(message) ? std::string() : message;
    };
    const auto loadFloor = [&] {
        return slot.loadDungeon(SaveData::KEEP_ALL, "cave", 2) >= 0 ? std::string() : lastBox();
    };
    const auto loadChara = [&] { return slot.loadCharacter(heroId) ? std::string() : lastBox(); };
    const struct {
        const char* name;
        std::string file;
        std::function<std::string()> load;  // "" when it loaded, else what it said
        std::function<bool()> save;
        std::string unread;   // what the load says
        std::string refused;  // what the save says ("": the load told it)
    } kCases[] = {
        {"the player file", "save/data01/player.dat", loadGame, [&] { return slot.saveGame(); },
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat", ""},
        {"a floor file", "save/data01/cave002.dat", loadFloor, [&] { return slot.saveDungeon(); },
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat", ""},
        {"a character file", chara, loadChara, [&] { return slot.saveCharacter(hero()); },
         std::string("キャラクターデータファイルのオープンに失敗 : ") + chara, ""},
        // Whether the record puts the staged player file in force is not
        // known while it cannot be read.
        {"a commit record in force", "save/data01/commit.lst", loadGame,
         [&] { return slot.saveGame(); },
         "ゲームデータファイルのオープンに失敗 : save/data01/commit.lst",
         "ゲームデータファイルのオープンに失敗 : save/data01/commit.lst"},
    };
    const struct {
        const char* name;
        qel::ReadFailure failure;
    } kFailures[] = {{"an I/O error", qel::ReadFailure::IoError},
                     {"a refused open", qel::ReadFailure::Refused},
                     {"no descriptor to spare", qel::ReadFailure::Shortage}};
    for (const auto& failure : kFailures) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(failure.name) + ", " + c.name);
            if (c.file.ends_with("commit.lst")) {
                putPlain("save/data01/player.dat.new", plain("save/data01/player.dat"));
                qel::File record(c.file, qel::File::MODE_WRITE);
                ASSERT_TRUE(record.write("player.dat\nend\n", 15));
                ASSERT_TRUE(record.close());
            }
            const auto tree = saveTree();
            {
                FaultyFiles files;
                files.refuseRead("/" + c.file, failure.failure);
                // The load names the file and why it could not be read.
                const std::string why =
                    std::string(" (") + qel::File::failureText(failure.failure) + ")";
                EXPECT_EQ(c.load(), c.unread + why);
                const std::size_t before = boxes_.boxes().size();
                EXPECT_FALSE(c.save());
                EXPECT_EQ(boxes_.boxes().size(), before + (c.refused.empty() ? 0 : 1));
                if (!c.refused.empty()) {
                    EXPECT_EQ(lastBox(), c.refused + why);
                }
                if (c.file.ends_with("player.dat")) {
                    EXPECT_FALSE(slot.removeData()) << "a slot whose save was not read stays";
                }
            }
            EXPECT_TRUE(saveTree() == tree) << "left byte for byte";
            // Read whole now: the same run saves there again.
            EXPECT_EQ(c.load(), "");
            EXPECT_TRUE(c.save());
            EXPECT_FALSE(std::filesystem::exists("save/data01/commit.lst"));
            EXPECT_TRUE(slot.loadGame(*std::make_unique<std::string>()));
        }
    }
}

// A slot file that cannot be read is named once a run, with why, by the
// load that meets it: the saves it then stops, and the floor and character
// loads that meet it again, tell only the log (a continue answers with it
// each time it is asked). The same file failing for another reason is
// named again.
TEST_F(SaveDataTest, AnUnreadSlotFileIsNamedOnceARun) {
    const SaveData slot(1);
    std::uint32_t heroId = 0;
    std::string chara;
    ASSERT_NO_FATAL_FAILURE(saveWorldWithHero(slot, heroId, chara));
    const auto hero = [] { return GameData::instance().getPlayer(); };
    // What the steps told the player: their boxes, and a continue's answer.
    std::vector<std::string> told;
    const auto boxesOf = [&](const std::function<void()>& step) {
        const std::size_t before = boxes_.boxes().size();
        step();
        for (std::size_t i = before; i < boxes_.boxes().size(); ++i)
            told.push_back(boxes_.boxes()[i].text);
    };
    const auto continueGame = [&] {
        std::string message;
        if (!slot.loadGame(message)) told.push_back(message);
    };
    const struct {
        const char* name;
        std::string file;
        std::string said;  // what the load says, before why
        std::function<void()> load;
        std::function<bool()> save;
        bool continues;  // the load is a continue, answered each time
    } kCases[] = {
        {"the player file at a continue", "save/data01/player.dat",
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat", continueGame,
         [&] { return slot.saveGame(); }, true},
        {"a floor file at a continue", "save/data01/cave002.dat",
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat", continueGame,
         [&] { return slot.saveGame(); }, true},
        {"a floor file", "save/data01/cave002.dat",
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat",
         [&] { boxesOf([&] { slot.loadDungeon(SaveData::KEEP_ALL, "cave", 2); }); },
         [&] { return slot.saveDungeon(); }, false},
        {"a character file", chara,
         std::string("キャラクターデータファイルのオープンに失敗 : ") + chara,
         [&] { boxesOf([&] { slot.loadCharacter(heroId); }); },
         [&] { return slot.saveCharacter(hero()); }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto said = [&](qel::ReadFailure failure) {
            return c.said + " (" + qel::File::failureText(failure) + ")";
        };
        told.clear();
        {
            FaultyFiles files;
            files.refuseRead("/" + c.file, qel::ReadFailure::IoError);
            c.load();
            boxesOf([&] { EXPECT_FALSE(c.save()); });
            boxesOf([&] { EXPECT_FALSE(c.save()); });
            if (!c.continues) c.load();
            EXPECT_EQ(told, std::vector<std::string>{said(qel::ReadFailure::IoError)});
            // Another reason is another cause.
            told.clear();
            files.heal();
            files.refuseRead("/" + c.file, qel::ReadFailure::Refused);
            c.load();
            boxesOf([&] { EXPECT_FALSE(c.save()); });
            EXPECT_EQ(told, std::vector<std::string>{said(qel::ReadFailure::Refused)});
        }
        // Read whole again: the slot saves.
        told.clear();
        c.load();
        EXPECT_TRUE(told.empty());
        EXPECT_TRUE(c.save());
        std::string message;
        EXPECT_TRUE(slot.loadGame(message)) << message;
    }
}

// Every load that cannot read a file of the slot or the record names the
// file and why: nothing there, something other than a plain file in its
// place (a folder, a link the tree never follows).
TEST_F(SaveDataTest, AReadThatFailsNamesTheFileAndWhy) {
    namespace fs = std::filesystem;
    buildWorld();
    const SaveData slot(1);
    const auto loadGame = [&] {
        std::string message;
        return slot.loadGame(message) ? std::string() : message;
    };
    const auto loadFloor = [&] {
        const std::size_t before = boxes_.boxes().size();
        if (slot.loadDungeon(SaveData::KEEP_ALL, "cave", 2) >= 0) return std::string();
        return boxes_.boxes().size() == before ? std::string("no box") : boxes_.boxes().back().text;
    };
    const auto loadRecord = [&] {
        const std::size_t before = boxes_.boxes().size();
        if (SaveData::loadGlobal()) return std::string();
        return boxes_.boxes().size() == before ? std::string("no box") : boxes_.boxes().back().text;
    };
    const auto folderAt = [](const char* path) {
        return [path] {
            fs::remove(path);
            fs::create_directories(std::string(path) + "/in");
        };
    };
    const std::string missing = qel::File::failureText(qel::ReadFailure::Missing);
    const std::string notPlain = qel::File::failureText(qel::ReadFailure::NotPlain);
    const struct {
        const char* name;
        std::function<void()> put;
        std::function<std::string()> load;
        std::string said;
    } kCases[] = {
        {"the player file missing", [] { fs::remove("save/data01/player.dat"); }, loadGame,
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat (" + missing + ")"},
        {"a link at the player file",
         [] {
             fs::rename("save/data01/player.dat", "elsewhere.dat");
             fs::create_symlink(fs::absolute("elsewhere.dat"), "save/data01/player.dat");
         },
         loadGame,
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat (" + notPlain + ")"},
        {"a folder at the player file", folderAt("save/data01/player.dat"), loadGame,
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat (" + notPlain + ")"},
        {"a folder at the floor file", folderAt("save/data01/cave002.dat"), loadFloor,
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat (" + notPlain + ")"},
        {"a folder at the floor file, as the game loads", folderAt("save/data01/cave002.dat"),
         loadGame,
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat (" + notPlain + ")"},
        {"a folder at the record", folderAt("save/global.dat"), loadRecord,
         "グローバルデータファイルのオープンに失敗 : save/global.dat (" + notPlain + ")"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("save");
        fs::remove("elsewhere.dat");
        SaveData::startRun();
        ASSERT_TRUE(slot.saveGame());
        ASSERT_TRUE(SaveData::saveGlobal());
        c.put();
        EXPECT_EQ(c.load(), c.said);
        manager_->clearAll();
    }
}

// A commit whose rename onto the player file fails (no space) names that
// file and why, and so does every later save meeting the same rename: the
// commit record, written whole, is never blamed. Once the disc takes it the
// next save finishes the commit.
TEST_F(SaveDataTest, ACommitStoppedAtARenameNamesTheFileAndWhyEverySave) {
    buildWorld();
    const SaveData slot(1);
    ASSERT_TRUE(slot.saveGame());
    const auto lastBox = [this] { return boxes_.boxes().back().text; };
    const struct {
        const char* name;
        qel::WriteFailure failure;
    } kFailures[] = {{"no space", qel::WriteFailure::NoSpace},
                     {"refused", qel::WriteFailure::Refused},
                     {"an I/O error", qel::WriteFailure::IoError}};
    for (const auto& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        const std::string said = std::string("ゲームデータファイルの書き込みに失敗 : ") +
                                 "save/data01/player.dat (" +
                                 qel::File::failureText(failure.failure) + ")";
        {
            FaultyFiles files;
            files.refuseWritesAs(failure.failure);
            files.refuse(FaultyFiles::Call::Rename, "/save/data01/player.dat");
            const std::size_t before = boxes_.boxes().size();
            EXPECT_FALSE(slot.saveGame());
            ASSERT_EQ(boxes_.boxes().size(), before + 1);
            EXPECT_EQ(lastBox(), said);
            EXPECT_FALSE(slot.saveGame());
            ASSERT_EQ(boxes_.boxes().size(), before + 2);
            EXPECT_EQ(lastBox(), said);
            EXPECT_FALSE(slot.saveDungeon());
            EXPECT_EQ(lastBox(), said);
        }
        EXPECT_TRUE(slot.saveGame());
        EXPECT_FALSE(std::filesystem::exists("save/data01/commit.lst"));
    }
}

// The message log names why a line could not be written (a folder at its
// name; the save folder gone), once until a line is written again; with
// the save folder gone it is the one box of the save folder gone, told by
// whichever save or line meets it first, saying what follows, and the
// scripts can ask whether it went away.
TEST_F(SaveDataTest, TheLogNamesWhyALineIsLostAndTheFolderGoneOnce) {
    namespace fs = std::filesystem;
    const SaveData slot(1);
    // A tree held on a deleted folder takes nothing: it is let go whatever
    // the test meets.
    struct LetGo {
        ~LetGo() { qel::File::holdTree("save", -1); }
    } letGo;
    ASSERT_TRUE(slot.appendLog("first\n"));
    fs::remove("save/data01/log.txt");
    fs::create_directories("save/data01/log.txt/in");
    std::size_t before = boxes_.boxes().size();
    EXPECT_FALSE(slot.appendLog("lost\n"));
    EXPECT_FALSE(slot.appendLog("lost too\n"));
    ASSERT_EQ(boxes_.boxes().size(), before + 1);
    EXPECT_EQ(boxes_.boxes().back().text,
              std::string("ログファイルに書き込めません : save/data01/log.txt (") +
                  qel::File::failureText(qel::WriteFailure::NotPlain) + ")");
    fs::remove_all("save/data01/log.txt");
    EXPECT_TRUE(slot.appendLog("again\n"));

    const std::string gone =
        "セーブフォルダがなくなりました : save\n"
        "ゲームを終えるまで、冒険もログも保存されません (メニューの終了は保存せずに終了します)";
    enum class First { Line, Save, Continue };
    for (const First first : {First::Line, First::Save, First::Continue}) {
        SCOPED_TRACE(first == First::Line   ? "a line meets it first"
                     : first == First::Save ? "a save meets it first"
                                            : "a continue meets it first");
        SaveData::startRun();
        fs::remove_all("save");
        ASSERT_TRUE(slot.appendLog("here\n"));
        buildWorld();
        ASSERT_TRUE(slot.saveGame());
        EXPECT_FALSE(SaveData::folderGone());
        // The tree held by its descriptor, as the running program holds it.
        const int handle = ::open("save", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(handle, 0);
        ASSERT_TRUE(qel::File::holdTree("save", handle));
        ::close(handle);
        fs::remove_all("save");
        before = boxes_.boxes().size();
        std::string message;
        if (first == First::Line) {
            EXPECT_FALSE(slot.appendLog("lost\n"));
        }
        if (first == First::Continue) {
            // The continue's own box says it (the caller shows the text).
            manager_->clearAll();
            EXPECT_FALSE(slot.loadGame(message));
            EXPECT_EQ(message, gone);
        }
        EXPECT_FALSE(slot.saveGame());
        EXPECT_FALSE(slot.appendLog("lost too\n"));
        EXPECT_FALSE(SaveData::saveGlobal());
        ASSERT_EQ(boxes_.boxes().size(), before + (first == First::Continue ? 0 : 1));
        if (first != First::Continue) {
            EXPECT_EQ(boxes_.boxes().back().text, gone);
        }
        EXPECT_TRUE(SaveData::folderGone());
        qel::File::holdTree("save", -1);
        manager_->clearAll();
        world().getFriendData().clear();
    }
}

TEST_F(SaveDataTest, FloorAndCharacterFiles) {
    buildWorld();
    SaveData slot(2);
    ASSERT_TRUE(slot.saveDungeon(SaveData::KEEP_ALL));
    EXPECT_TRUE(slot.existDungeon("cave", 2));
    EXPECT_FALSE(slot.existDungeon("cave", 3));
    for (const char* name : {"", "../cave", "a/b", "a\\b", "..", "a\nb"}) {
        EXPECT_FALSE(slot.existDungeon(name, 2)) << name;
        EXPECT_FALSE(slot.removeDungeon(name, 2)) << name;
    }
    // Leaving the floor and coming back: the unkept objects return, and the
    // leash of the kept monster finds its item again.
    const std::string before = describe();
    world().addTurn(10);
    EXPECT_EQ(slot.loadDungeon(SaveData::KEEP_ALL, "cave", 2), 10);
    world().addTurn(-10);
    EXPECT_EQ(describe(), before);
    // A floor never saved: -1, its box, and the unkept objects stay gone.
    const std::size_t shown = boxes_.boxes().size();
    EXPECT_EQ(slot.loadDungeon(SaveData::KEEP_PLAYER, "cave", 9), -1);
    ASSERT_EQ(boxes_.boxes().size(), shown + 1);
    EXPECT_EQ(boxes_.boxes().back().text,
              std::string("ダンジョンデータファイルのオープンに失敗 : save/data02/cave009.dat (") +
                  qel::File::failureText(qel::ReadFailure::Missing) + ")");
    EXPECT_EQ(manager_->getPosChara(40, 10), nullptr);
    EXPECT_TRUE(slot.removeDungeon("cave", 2));
    EXPECT_FALSE(slot.existDungeon("cave", 2));

    // A stored character comes back with what it carries.
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    const std::uint32_t id = hero->getId();
    ASSERT_TRUE(slot.saveCharacter(hero));
    EXPECT_TRUE(std::filesystem::exists("save/data02/chara" +
                                        std::string(8 - std::to_string(id).size(), '0') +
                                        std::to_string(id) + ".dat"));
    manager_->clearAll();
    ObjectChara* back = slot.loadCharacter(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getId(), id);
    EXPECT_NE(back->getEquip(ObjectChara::EQUIP_RIGHT), nullptr);
    EXPECT_EQ(back->getItemNum(), 2);
    EXPECT_EQ(slot.loadCharacter(id + 1000), nullptr);
    EXPECT_TRUE(slot.removeCharacter(id));
    EXPECT_FALSE(slot.removeCharacter(id));
}

// A floor file holds its dungeon's name and level after the version and
// the turn; one that names another floor than the file it is read from is
// damaged: loading it would leave the game on a floor it cannot save.
TEST_F(SaveDataTest, AFloorFileOfAnotherFloorIsRefused) {
    buildWorld();
    SaveData slot(1);
    ASSERT_TRUE(slot.saveGame());
    const std::string good = plain("save/data01/cave002.dat");
    ASSERT_EQ(good.substr(8, 5), std::string("cave\0", 5));
    struct Row {
        const char* name;
        std::size_t at;
        const char* bytes;
    };
    const Row rows[] = {
        {"another dungeon's name", 8, "cavf"},
        {"a name that names no file", 8, "ca/e"},
        {"another level", 13, "\3"},
    };
    for (const Row& row : rows) {
        std::string bytes = good;
        bytes.replace(row.at, std::strlen(row.bytes), row.bytes);
        putPlain("save/data01/cave002.dat", bytes);
        std::string message;
        EXPECT_FALSE(slot.loadGame(message)) << row.name;
        EXPECT_EQ(message, "ダンジョンデータファイルが壊れています : save/data01/cave002.dat")
            << row.name;
        EXPECT_EQ(manager_->ownedCount(), 0u) << row.name;
        EXPECT_EQ(slot.loadDungeon(SaveData::KEEP_ALL, "cave", 2), -1) << row.name;
    }
}

// A character file that reads whole but holds no character of the id asked
// for (here one copied under another id's name) is refused like a damaged
// one: what it held does not stay in the world.
TEST_F(SaveDataTest, ACharacterFileWithoutTheCharacterAskedForLeavesNothing) {
    buildWorld();
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    SaveData slot(1);
    ASSERT_TRUE(slot.saveCharacter(hero));
    auto path = [](std::uint32_t id) {
        char name[64];
        std::snprintf(name, sizeof name, "save/data01/chara%08u.dat", id);
        return std::string(name);
    };
    const std::uint32_t other = hero->getId() + 77;
    putPlain(path(other), plain(path(hero->getId())));
    manager_->clearAll();
    EXPECT_EQ(slot.loadCharacter(other), nullptr);
    EXPECT_EQ(manager_->ownedCount(), 0u);
    EXPECT_EQ(ObjectLinker::instance().size(), 0u);
}

// A character loaded while the one it was saved from is still in the world
// (same ids) links what its own file holds: the original keeps what it
// carries and wears.
TEST_F(SaveDataTest, ACharacterLoadedBesideItsOriginalTakesNothingFromIt) {
    buildWorld();
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    ObjectItem* sword = hero->getEquip(ObjectChara::EQUIP_RIGHT);
    ASSERT_NE(sword, nullptr);
    SaveData slot(1);
    ASSERT_TRUE(slot.saveCharacter(hero));
    ObjectChara* copy = slot.loadCharacter(hero->getId());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, hero);
    EXPECT_EQ(hero->getEquip(ObjectChara::EQUIP_RIGHT), sword);
    EXPECT_EQ(sword->getEquipChara(), hero);
    EXPECT_EQ(hero->getItemNum(), 2);
    ObjectItem* copied = copy->getEquip(ObjectChara::EQUIP_RIGHT);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, sword);
    EXPECT_EQ(copied->getEquipChara(), copy);
    EXPECT_EQ(copy->getItemNum(), 2);
}

// A floor file's name goes into the commit record, one a line: a name that
// could not come back from it (or could leave the slot folder) is refused
// by the save, which says which character, and the old save stays whole.
TEST_F(SaveDataTest, DungeonNamesThatCannotNameAFileFailTheSaveSayingWhy) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    const auto old = saveTree();
    const struct {
        std::string name;
        const char* box;
    } kRefused[] = {
        {"cave\nhall", "ダンジョン名に保存できない文字があります (0x0A) : cave<0x0A>hall"},
        {"\tcave", "ダンジョン名に保存できない文字があります (0x09) : <0x09>cave"},
        {"cave\x7F", "ダンジョン名に保存できない文字があります (0x7F) : cave<0x7F>"},
        {std::string("ca\0ve", 5), "ダンジョン名に保存できない文字があります (0x00) : ca<0x00>ve"},
        {"up/down", "ダンジョン名に保存できない文字があります (/) : up/down"},
        // A lead byte pairs with nothing that is no character's second byte.
        {"\x81\ncave", "ダンジョン名に保存できない文字があります (0x0A) : \x81<0x0A>cave"},
        {"\xE0\nend", "ダンジョン名に保存できない文字があります (0x0A) : \xE0<0x0A>end"},
        {"\x9F\r", "ダンジョン名に保存できない文字があります (0x0D) : \x9F<0x0D>"},
        {"\x81/up", "ダンジョン名に保存できない文字があります (/) : \x81/up"},
        {"up\\down", "ダンジョン名に保存できない文字があります (\\) : up\\down"},
        {"..", "ダンジョン名に保存できない文字があります (..) : .."},
        {"", "ダンジョン名に保存できない文字があります (empty) : "},
    };
    Dungeon& dungeon = *GameData::instance().getDungeon();
    for (const auto& refused : kRefused) {
        SCOPED_TRACE(refused.box);
        dungeon.setTag(refused.name);
        EXPECT_FALSE(SaveData(1).saveGame());
        ASSERT_FALSE(boxes_.boxes().empty());
        EXPECT_EQ(boxes_.boxes().back().text, refused.box);
        EXPECT_FALSE(SaveData(1).saveDungeon());
        EXPECT_EQ(boxes_.boxes().back().text, refused.box);
        EXPECT_EQ(saveTree(), old);
    }
    // A second byte of 0x5C belongs to its two-byte character ("ソ", "表"):
    // such a name is no separator and saves and loads.
    const std::string kana = "\x83\x5C\x95\x5C";
    dungeon.setTag(kana);
    const std::size_t shown = boxes_.boxes().size();
    ASSERT_TRUE(SaveData(1).saveGame()) << boxes_.boxes().back().text;
    EXPECT_EQ(boxes_.boxes().size(), shown);
    EXPECT_TRUE(std::filesystem::exists("save/data01/" + kana + "002.dat"));
    dungeon.setTag("elsewhere");
    manager_->clearAll();
    std::string message;
    ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
    EXPECT_EQ(dungeon.getTag(), kana);
}

// A floor file's name must stay a name the file system takes once it is
// staged and written through its temporary: a longer dungeon name fails the
// save with its own words (never a disc's failure), naming the whole name
// however long, and the last save stays; one at the bound saves and loads.
TEST_F(SaveDataTest, DungeonNamesTooLongForAFileFailTheSaveSayingSo) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    Dungeon& dungeon = *GameData::instance().getDungeon();
    const std::string kana = "\x83\x5C";  // two bytes, the second a '\\'
    const struct {
        std::string name;
        std::int32_t floor;
        std::size_t most;  // the name's bound on that floor; 0: it saves
    } kNames[] = {
        {std::string(210, 'a'), 2, 0},
        {std::string(211, 'a'), 2, 210},
        {std::string(209, 'a'), 1000, 0},
        {std::string(210, 'a'), 1000, 209},
        {std::string(231, 'a'), 2, 210},
        {std::string(232, 'a'), 2, 210},
        {std::string(237, 'a'), 2, 210},
        {std::string(300, 'a'), 2, 210},
        {std::string(5000, 'a'), 2, 210},
        {[&] {
             std::string name;
             for (int i = 0; i < 105; ++i) name += kana;
             return name;
         }(),
         2, 0},
        {[&] {
             std::string name = "b";
             for (int i = 0; i < 105; ++i) name += kana;
             return name;
         }(),
         2, 210},
    };
    for (const auto& named : kNames) {
        SCOPED_TRACE(std::to_string(named.name.size()) + " bytes on floor " +
                     std::to_string(named.floor));
        dungeon.setTag(named.name);
        dungeon.setLevel(named.floor);
        const auto old = saveTree();
        const std::size_t shown = boxes_.boxes().size();
        if (named.most == 0) {
            ASSERT_TRUE(SaveData(1).saveGame()) << boxes_.boxes().back().text;
            ASSERT_TRUE(SaveData(1).saveDungeon()) << boxes_.boxes().back().text;
            EXPECT_EQ(boxes_.boxes().size(), shown);
            dungeon.setTag("elsewhere");
            manager_->clearAll();
            std::string message;
            ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
            EXPECT_EQ(dungeon.getTag(), named.name);
            continue;
        }
        const std::string box = "ダンジョン名が長すぎて保存できません (" +
                                std::to_string(named.name.size()) + "バイト、" +
                                std::to_string(named.most) + "バイトまで) : " + named.name;
        EXPECT_FALSE(SaveData(1).saveGame());
        ASSERT_EQ(boxes_.boxes().size(), shown + 1);
        EXPECT_EQ(boxes_.boxes().back().text, box);
        EXPECT_FALSE(SaveData(1).saveDungeon());
        ASSERT_EQ(boxes_.boxes().size(), shown + 2);
        EXPECT_EQ(boxes_.boxes().back().text, box);
        EXPECT_EQ(saveTree(), old);
    }
}

// A slot folder that is a link (to somebody's folder, or nowhere), a plain
// file or a fifo is not the save tree's: a start, a new adventure and
// every slot routine leave it and whatever it leads to untouched.
TEST_F(SaveDataTest, ASlotFolderThatIsNoFolderIsLeftAloneAndItsNumberTakenByNone) {
    namespace fs = std::filesystem;
    buildWorld();
    ASSERT_TRUE(SaveData(9).saveGame());
    const fs::path outside = scratch_.path() / "outside";
    fs::create_directories(outside);
    fs::copy_file("save/data09/player.dat", outside / "player.dat");
    for (const char* name : {"cave002.dat.new", ".player.dat.77.0.tmp", "log.txt", "notes"})
        std::ofstream(outside / name) << name;
    fs::remove_all("save/data09");
    fs::create_directory_symlink(outside, "save/data01");
    fs::create_symlink(scratch_.path() / "nowhere", "save/data02");
    std::ofstream("save/data03") << "a file";
    ASSERT_EQ(::mkfifo("save/data04", 0600), 0);
    const auto outsideFiles = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(outside)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    };
    const auto before = outsideFiles();

    SaveFileList& list = *GameData::instance().getSaveFileList();
    list.clear();
    SaveData::loadGlobal();
    EXPECT_EQ(list.getDataNum(), 0) << "no save is found through a link";
    EXPECT_TRUE(SaveData::savedSlots().empty());
    EXPECT_EQ(list.newData("hero"), 5);
    for (const int id : {1, 2, 3, 4}) {
        SCOPED_TRACE(id);
        const SaveData slot(id);
        EXPECT_TRUE(SaveData::foreignFolder(id));
        EXPECT_FALSE(SaveData::holdsSave(id));
        EXPECT_FALSE(slot.removeData());
        EXPECT_FALSE(slot.saveGame());
        EXPECT_FALSE(slot.saveDungeon());
        EXPECT_FALSE(slot.appendLog("x"));
        std::string message;
        EXPECT_FALSE(slot.loadGame(message));
        EXPECT_FALSE(slot.existDungeon("cave", 2));
        EXPECT_FALSE(slot.removeDungeon("cave", 2));
        SaveData::retire(id);
    }
    EXPECT_TRUE(SaveData::saveGlobal());
    EXPECT_EQ(outsideFiles(), before);
    EXPECT_TRUE(fs::is_symlink("save/data01"));
    EXPECT_TRUE(fs::is_symlink("save/data02"));
    EXPECT_TRUE(fs::is_regular_file("save/data03"));
    EXPECT_TRUE(fs::is_fifo("save/data04"));
}

// Something other than a plain file at a name the program writes fails
// the save that meets it with a box naming it (and, where the write's open
// met it, saying so), and is left where it is.
TEST_F(SaveDataTest, AProgramNameHoldingSomethingElseFailsTheSaveNamingIt) {
    namespace fs = std::filesystem;
    enum class Kind { Folder, Fifo, Link };
    // The commit record is read first: it is named with why.
    const std::string unreadRecord =
        std::string("ゲームデータファイルのオープンに失敗 : save/data01/commit.lst (") +
        qel::File::failureText(qel::ReadFailure::NotPlain) + ")";
    const struct {
        const char* path;
        Kind kind;
        bool global;
        std::string box;
    } kCases[] = {
        {"save/data01/commit.lst", Kind::Folder, false, unreadRecord},
        {"save/data01/commit.lst", Kind::Fifo, false, unreadRecord},
        {"save/data01/commit.lst", Kind::Link, false, unreadRecord},
        {"save/data01/player.dat.new", Kind::Folder, false,
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat.new "
         "(通常のファイルでないものがあります)"},
        {"save/data01/cave002.dat.new", Kind::Folder, false,
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat.new "
         "(通常のファイルでないものがあります)"},
        {"save/global.dat", Kind::Folder, true,
         "グローバルデータファイルのオープンに失敗 : save/global.dat "
         "(通常のファイルでないものがあります)"},
        {"save/ended.lst", Kind::Folder, true,
         "save/ended.lst はこのゲームが書いたファイルではありません (通常のファイルではありません)"
         "。ほかの場所へ移すか削除するまで、冒険の一覧とランキングは保存されません"},
        {"save/ended.lst", Kind::Fifo, true,
         "save/ended.lst はこのゲームが書いたファイルではありません (通常のファイルではありません)"
         "。ほかの場所へ移すか削除するまで、冒険の一覧とランキングは保存されません"},
    };
    buildWorld();
    for (const auto& bad : kCases) {
        SCOPED_TRACE(std::string(bad.path) + " " + std::to_string(static_cast<int>(bad.kind)));
        fs::remove_all("save");
        SaveData::startRun();
        ASSERT_TRUE(SaveData(1).saveGame());
        switch (bad.kind) {
            case Kind::Folder:
                fs::create_directories(std::string(bad.path) + "/inside");
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(bad.path, 0600), 0);
                break;
            case Kind::Link:
                fs::create_symlink(scratch_.path() / "elsewhere", bad.path);
                break;
        }
        const std::size_t before = boxes_.boxes().size();
        EXPECT_FALSE(bad.global ? SaveData::saveGlobal() : SaveData(1).saveGame());
        ASSERT_EQ(boxes_.boxes().size(), before + 1);
        EXPECT_EQ(boxes_.boxes().back().text, bad.box);
        EXPECT_TRUE(fs::exists(fs::symlink_status(bad.path))) << "left where it is";
        manager_->clearAll();
        std::string message;
        EXPECT_TRUE(bad.global || SaveData(1).loadGame(message)) << message;
        manager_->clearAll();
        buildWorld();
    }
}

// A slot file the player made read-only (the player file or a floor) is
// judged as the record is: the game save is refused naming it and why, the
// pair stays byte for byte and read-only, and once the file may be written
// again the next save goes through. (The tests run as the superuser: a file
// without any write permission is read-only to it too.)
TEST_F(SaveDataTest, AReadOnlySlotFileIsRefusedNamedAndNeverReplaced) {
    namespace fs = std::filesystem;
    const struct {
        const char* path;
        const char* box;
    } kCases[] = {
        {"save/data01/player.dat",
         "ゲームデータファイルのオープンに失敗 : save/data01/player.dat "
         "(書き込みが許可されていません)"},
        {"save/data01/cave002.dat",
         "ダンジョンデータファイルのオープンに失敗 : save/data01/cave002.dat "
         "(書き込みが許可されていません)"},
    };
    constexpr fs::perms kReadOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.path);
        fs::remove_all("save");
        manager_->clearAll();
        buildWorld();
        ASSERT_TRUE(SaveData(1).saveGame());
        fs::permissions(row.path, kReadOnly);
        const auto before = saveTree();
        world().addTurn(5);
        GameData::instance().getPlayer()->setPos(9, 9);
        const std::size_t boxes = boxes_.boxes().size();
        EXPECT_FALSE(SaveData(1).saveGame());
        ASSERT_EQ(boxes_.boxes().size(), boxes + 1);
        EXPECT_EQ(boxes_.boxes().back().text, row.box);
        EXPECT_EQ(saveTree(), before) << "the pair stays byte for byte";
        EXPECT_EQ(fs::status(row.path).permissions() & fs::perms::all, kReadOnly);
        fs::permissions(row.path, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(SaveData(1).saveGame());
        EXPECT_NE(saveTree(), before);
    }
}

// The real file system, with the listing of one folder refused as a folder
// without permission refuses it to its user (the tests run as the
// superuser, whom permissions do not stop).
class UnlistableFolder final : public qel::InstalledForwarding {
public:
    explicit UnlistableFolder(std::string end) : end_(std::move(end)) {}
    bool listFolder(const std::string& folder, std::vector<std::string>& names) override {
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return !path.ends_with(end_) && inner().listFolder(folder, names);
    }

private:
    std::string end_;
};

// A slot folder the program cannot open is no new adventure's: it could
// neither be emptied nor saved into. It is left alone and reported.
TEST_F(SaveDataTest, ASlotFolderThatCannotBeOpenedIsTakenByNoNewAdventure) {
    ASSERT_TRUE(SaveData(1).appendLog("somebody's"));
    const UnlistableFolder refused("save/data01");
    SaveFileList& list = *GameData::instance().getSaveFileList();
    SaveData::loadGlobal();
    EXPECT_TRUE(SaveData::foreignFolder(1));
    EXPECT_EQ(list.newData("hero"), 2);
    EXPECT_TRUE(std::filesystem::exists("save/data01/log.txt")) << "left alone";
    buildWorld();
    EXPECT_TRUE(SaveData(2).saveGame());
}

// What the program writes itself goes with a slot; anything else put in
// its folder stays, and the folder with it.
TEST_F(SaveDataTest, RemovingASlotDeletesOnlyTheProgramsOwnFiles) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    ASSERT_TRUE(SaveData(1).appendLog("line"));
    std::ofstream("save/data01/notes.txt") << "mine";
    std::ofstream("save/data01/cave002.dat.new") << "staged";
    std::filesystem::create_symlink("notes.txt", "save/data01/hall001.dat");
    EXPECT_FALSE(SaveData(1).removeData()) << "the folder is not empty";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("save/data01"))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"hall001.dat", "notes.txt"}));
}

// A file larger than any the program writes is refused unread; a file of
// random bytes is damaged, not a newer version. Each is named.
TEST_F(SaveDataTest, OversizedFilesAreReportedAsDamaged) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    ASSERT_TRUE(SaveData::saveGlobal());
    const struct {
        const char* file;
        std::string message;
    } kCases[] = {
        {"save/data01/player.dat", "ゲームデータファイルが壊れています : save/data01/player.dat"},
        {"save/data01/cave002.dat",
         "ダンジョンデータファイルが壊れています : save/data01/cave002.dat"},
        {"save/global.dat", "グローバルデータファイルが壊れています : save/global.dat"},
    };
    const auto tree = saveTree();
    for (const auto& bad : kCases) {
        SCOPED_TRACE(bad.file);
        for (const auto& [path, bytes] : tree) std::ofstream(path, std::ios::binary) << bytes;
        // 512 MiB of nothing, which a whole read would allocate.
        std::filesystem::resize_file(bad.file, std::uintmax_t{512} << 20);
        manager_->clearAll();
        std::string message;
        if (std::string_view(bad.file) == "save/global.dat") {
            EXPECT_FALSE(SaveData::loadGlobal());
            ASSERT_FALSE(boxes_.boxes().empty());
            message = boxes_.boxes().back().text;
        } else {
            EXPECT_FALSE(SaveData(1).loadGame(message));
        }
        EXPECT_EQ(message, bad.message);
        if (std::string_view(bad.file).ends_with("cave002.dat")) {
            // So too when the floor is entered again.
            EXPECT_EQ(SaveData(1).loadDungeon(SaveData::KEEP_ALL, "cave", 2), -1);
            ASSERT_FALSE(boxes_.boxes().empty());
            EXPECT_EQ(boxes_.boxes().back().text, bad.message);
        }
    }
}

// The scripts may set FILE_VERSION to any u32: every file written under
// a version reads back under it, and under the version below it each is
// refused as a newer program's, naming both versions, and left as it was.
TEST_F(SaveDataTest, EveryVersionASettingHoldsReadsBackAndTheOneAboveIsRefused) {
    const std::uint32_t kVersions[] = {104, 100000, 2147483647u, 4294967295u};
    GameData& data = GameData::instance();
    for (const std::uint32_t version : kVersions) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all("save");
        manager_->clearAll();
        buildWorld();
        ObjectPlayer* hero = data.getPlayer();
        ASSERT_NE(hero, nullptr);
        const std::uint32_t heroId = hero->getId();
        const std::string world = describe();
        data.getRanking()->clear();
        data.getRanking()->addData("kept", 5);
        data.getSaveFileList()->clear();
        data.getSaveFileList()->adoptData(1, "hero");
        FILE_VERSION = version;
        ASSERT_TRUE(SaveData(1).saveGame());
        ASSERT_TRUE(SaveData(1).saveCharacter(hero));
        ASSERT_TRUE(SaveData::saveGlobal());
        manager_->clearAll();
        std::string message;
        EXPECT_TRUE(SaveData(1).loadGame(message)) << message;
        EXPECT_EQ(describe(), world);
        EXPECT_NE(SaveData(1).loadCharacter(heroId), nullptr);
        data.getRanking()->clear();
        data.getSaveFileList()->clear();
        EXPECT_TRUE(SaveData::loadGlobal());
        ASSERT_NE(data.getRanking()->getData(0), nullptr);
        EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "kept");
        EXPECT_TRUE(data.getSaveFileList()->hasId(1));

        // The same files under the version below.
        const auto hundredths = [](std::uint32_t v) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", v * 0.01);
            return std::string(text);
        };
        const std::string both = " セーブファイルバージョン:" + hundredths(version) +
                                 " 現行ファイルバージョン:" + hundredths(version - 1);
        FILE_VERSION = version - 1;
        const auto tree = saveTree();
        const std::size_t before = boxes_.boxes().size();
        EXPECT_FALSE(SaveData(1).loadGame(message));
        EXPECT_EQ(message, "ゲームデータのファイルバージョンが未対応です" + both);
        EXPECT_EQ(SaveData(1).loadDungeon(SaveData::KEEP_ALL, "cave", 2), -1);
        EXPECT_EQ(SaveData(1).loadCharacter(heroId), nullptr);
        EXPECT_FALSE(SaveData::loadGlobal());
        std::vector<std::string> shown;
        for (std::size_t i = before; i < boxes_.boxes().size(); ++i)
            shown.push_back(boxes_.boxes()[i].text);
        EXPECT_EQ(shown, (std::vector<std::string>{
                             "ダンジョンデータのファイルバージョンが未対応です" + both,
                             "キャラクターデータのファイルバージョンが未対応です" + both,
                             "グローバルデータのファイルバージョンが未対応です" + both}));
        EXPECT_EQ(saveTree(), tree) << "nothing refused is changed";
        // Nor is it written over, set aside or deleted: every save there
        // says it cannot be made.
        // (The stored character loaded above beside it is a copy of its
        // own id.)
        auto* now = dynamic_cast<ObjectPlayer*>(manager_->search(heroId));
        ASSERT_NE(now, nullptr);
        char chara[64];
        std::snprintf(chara, sizeof chara, "save/data01/chara%08u.dat", heroId);
        const std::size_t refused = boxes_.boxes().size();
        EXPECT_FALSE(SaveData::saveGlobal());
        EXPECT_FALSE(SaveData(1).saveGame());
        EXPECT_FALSE(SaveData(1).saveDungeon());
        EXPECT_FALSE(SaveData(1).saveCharacter(now));
        EXPECT_FALSE(SaveData(1).removeData());
        EXPECT_FALSE(SaveData(1).removeDungeon("cave", 2));
        EXPECT_FALSE(SaveData(1).removeCharacter(heroId));
        shown.clear();
        for (std::size_t i = refused; i < boxes_.boxes().size(); ++i)
            shown.push_back(boxes_.boxes()[i].text);
        EXPECT_EQ(shown, (std::vector<std::string>{
                             "グローバルデータを保存できません : save/global.dat",
                             version - 1 < SaveData::kOldestGameVersion
                                 ? "ゲームデータを保存できません 現行ファイルバージョン:" +
                                       hundredths(version - 1)
                                 : "ゲームデータを保存できません : save/data01/player.dat",
                             "ゲームデータを保存できません : save/data01/cave002.dat",
                             std::string("ゲームデータを保存できません : ") + chara}));
        EXPECT_EQ(saveTree(), tree);
        SaveData::startRun();
    }
}

TEST_F(SaveDataTest, SlotFoldersAndTheLog) {
    SaveData slot(3);
    EXPECT_EQ(slot.getLogPath(), "save/data03/log.txt");
    EXPECT_FALSE(std::filesystem::exists("save"));
    EXPECT_TRUE(slot.appendLog("one "));
    EXPECT_TRUE(slot.appendLog("two"));
    EXPECT_EQ(plainText("save/data03/log.txt"), "one two");
    EXPECT_TRUE(slot.createDirectory(true));
    EXPECT_TRUE(boxes_.boxes().empty());
    // The message log writes to the active slot's file only.
    CURRENT_PLAYER_ID = 3;
    SaveData::appendActiveLog("three");
    CURRENT_PLAYER_ID = 0;
    SaveData::appendActiveLog("none");
    EXPECT_EQ(plainText("save/data03/log.txt"), "one twothree");
    EXPECT_TRUE(slot.removeData());
    EXPECT_FALSE(std::filesystem::exists("save/data03"));
    EXPECT_TRUE(std::filesystem::exists("save"));
}

}  // namespace
