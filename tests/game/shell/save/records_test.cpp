// The records of the global file and of the world section: the slot list,
// the ranking and the friends, byte for byte, and the global record file
// with its anima, its refusals, the copy kept of one that failed and the
// slots found again on the disc when it does not name them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/shell/save/save_data.h"
#include "game/world/common/world_settings.h"
#include "game/world/ranking.h"
#include "game/world/save_file_list.h"
#include "tests/game/shell/save/faulty_files.h"
#include "tests/game/shell/save/save_fixture.h"
#include "tests/support/scoped_value.h"

namespace {

class RecordsTest : public SaveFixture {
protected:
    // What `transfer` writes, as plain bytes.
    template <class Record>
    std::string bytesOf(Record& record) {
        const std::string path = scratch_.file("record.dat");
        {
            qel::File out(path, qel::File::MODE_WRITE);
            EXPECT_TRUE(record.serialize(out));
            EXPECT_TRUE(out.close());
        }
        return plainText(path);
    }
    template <class Record>
    bool readBytes(Record& record, const std::string& bytes) {
        const std::string path = scratch_.put("record.dat", bytes);
        qel::File in(path, qel::File::MODE_READ);
        return record.serialize(in);
    }
    static std::string u32(std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); }
    // Slot 1 saved with its record, then its adventure ended: the ranking
    // entry made and the slot removed, its record not yet written.
    void endTheFirstAdventure() {
        buildWorld();
        GameData& data = GameData::instance();
        SaveFileList& list = *data.getSaveFileList();
        ASSERT_EQ(list.newData("hero"), 1);
        ASSERT_TRUE(SaveData(1).saveGame());
        ASSERT_TRUE(SaveData::saveGlobal());
        data.getRanking()->addData("fallen", 5);
        ASSERT_TRUE(list.removeData(1));
    }
};

TEST_F(RecordsTest, TheSlotListHandsOutTheSmallestFreeId) {
    SaveFileList list;
    ASSERT_TRUE(
        readBytes(list, u32(2) + u32(3) + std::string("c\0", 2) + u32(1) + std::string("a\0", 2)));
    // A leftover folder of the new id is emptied.
    ASSERT_TRUE(SaveData(2).appendLog("old"));
    EXPECT_EQ(list.newData("b"), 2);
    EXPECT_FALSE(std::filesystem::exists("save/data02"));
    EXPECT_EQ(list.getEntry(0)->id, 2);
    EXPECT_EQ(list.getEntry(3), nullptr);
    EXPECT_EQ(list.getName(-1), nullptr);
    EXPECT_TRUE(list.updateData(1, "z"));
    EXPECT_FALSE(list.updateData(9, "z"));
    EXPECT_EQ(bytesOf(list), u32(3) + u32(1) + std::string("z\0", 2) + u32(2) +
                                 std::string("b\0", 2) + u32(3) + std::string("c\0", 2));
    ASSERT_TRUE(SaveData(3).appendLog("x"));
    EXPECT_TRUE(list.removeData(3));
    EXPECT_FALSE(list.removeData(3));
    // The folder goes once a record without the slot is written.
    EXPECT_TRUE(std::filesystem::exists("save/data03"));
    ASSERT_TRUE(SaveData::saveGlobal());
    EXPECT_FALSE(std::filesystem::exists("save/data03"));
    EXPECT_EQ(list.getDataNum(), 2);
    // A cut list changes nothing.
    EXPECT_FALSE(readBytes(list, u32(1) + u32(5) + "e"));
    EXPECT_EQ(list.getDataNum(), 2);
}

TEST_F(RecordsTest, TheRankingOrdersSignedScoresAndKeepsTiesInOrder) {
    Ranking ranking;
    EXPECT_EQ(ranking.addData("a", 10), 0);
    EXPECT_FALSE(ranking.isOutOfTable());
    EXPECT_EQ(ranking.addData("b", 10), 1) << "a tie goes after the old entry";
    EXPECT_EQ(ranking.addData("c", -5), 2);
    EXPECT_EQ(ranking.addData("d", 20), 0);
    EXPECT_EQ(ranking.getNew(), 0);
    EXPECT_EQ(bytesOf(ranking), u32(4) + u32(20) + std::string("d\0", 2) + u32(10) +
                                    std::string("a\0", 2) + u32(10) + std::string("b\0", 2) +
                                    u32(static_cast<std::uint32_t>(-5)) + std::string("c\0", 2));
    Ranking back;
    ASSERT_TRUE(readBytes(back, bytesOf(ranking)));
    EXPECT_EQ(back.getData(3)->getScore(), -5) << "a negative score round-trips";
    EXPECT_EQ(back.getNew(), -1);

    // A full table of 15 and a score no better than any: position 15,
    // beyond the table, until removeNew.
    Ranking full;
    for (int i = 0; i < 15; ++i) full.addData("x", 100 - i);
    EXPECT_EQ(full.addData("low", 86), 15);
    EXPECT_TRUE(full.isOutOfTable());
    EXPECT_EQ(full.getDataMax(), 15);
    ASSERT_NE(full.getData(-1), nullptr);
    EXPECT_STREQ(full.getData(-1)->getText(), "low");
    EXPECT_EQ(full.getData(-2), nullptr);
    EXPECT_EQ(full.getData(16), nullptr);
    full.removeNew();
    EXPECT_EQ(full.getDataNum(), 15);
    EXPECT_EQ(full.getData(-1), nullptr);
    // The next add drops what lay beyond the table first.
    EXPECT_EQ(full.addData("top", 1000), 0);
    EXPECT_EQ(full.getDataNum(), 16);
    EXPECT_EQ(full.addData("top2", 1000), 1);
    EXPECT_EQ(full.getDataNum(), 16);

    // A lowered maximum.
    const qel::test::ScopedValue<std::uint32_t> max(RANKING_MAX, 2u);
    Ranking small;
    small.addData("a", 3);
    small.addData("b", 2);
    EXPECT_EQ(small.addData("c", 1), 2);
    EXPECT_TRUE(small.isOutOfTable());
    EXPECT_EQ(small.addData("d", 5), 0);
    EXPECT_EQ(small.getDataNum(), 3);
    EXPECT_EQ(small.getDataMax(), 2);
}

TEST_F(RecordsTest, RankingNamesAreCutOnAWholeCharacter) {
    EXPECT_EQ(std::strlen(RankingData(std::string(300, 'n'), 1).getText()), 256u);
    // 255 single bytes then a two-byte character: the character does not fit.
    const std::string name = std::string(255, 'n') + "\x82\xA0" + "tail";
    EXPECT_EQ(std::strlen(RankingData(name, 1).getText()), 255u);
    EXPECT_STREQ(RankingData(static_cast<const char*>(nullptr), 1).getText(), "");
}

TEST_F(RecordsTest, FriendsFollowTheFloor) {
    ObjectNpc* present = npc(1, 3, 3);
    ObjectNpc* leaving = npc(2, 4, 4);
    FriendData friends;
    EXPECT_TRUE(friends.addFriend(present));
    EXPECT_FALSE(friends.addFriend(present));
    EXPECT_TRUE(friends.addFriend(leaving));
    EXPECT_EQ(friends.getTotalControl(), 8);
    const auto leavingId = static_cast<std::int32_t>(leaving->getId());
    const auto presentId = static_cast<std::int32_t>(present->getId());
    ASSERT_LT(presentId, leavingId);
    manager_->remove(leaving);
    manager_->exeRemove();
    EXPECT_EQ(friends.getFriendId(0), presentId);
    EXPECT_EQ(friends.getFriendId(2), 0);
    EXPECT_EQ(friends.getFriendId(-1), 0);
    EXPECT_EQ(friends.getFriendNumS(), 1);
    EXPECT_EQ(friends.getFriendS(0), present);
    EXPECT_EQ(friends.getFriendS(1), nullptr);
    EXPECT_EQ(friends.getFriendNumA(), 1);
    EXPECT_EQ(friends.getFriendIdA(0), leavingId);
    EXPECT_EQ(friends.getFriendIdA(1), 0);
    EXPECT_EQ(friends.getFriend(1), nullptr);
    EXPECT_EQ(friends.getControl(leavingId), 5);
    EXPECT_EQ(bytesOf(friends), u32(2) + u32(presentId) + u32(3) + u32(leavingId) + u32(5));
    // A repeated id keeps the last cost; a cut list changes nothing.
    FriendData back;
    ASSERT_TRUE(readBytes(back, u32(2) + u32(7) + u32(1) + u32(7) + u32(9)));
    EXPECT_EQ(back.getControl(7), 9);
    EXPECT_FALSE(readBytes(back, u32(0xFFFFFFFFu) + u32(1)));
    EXPECT_EQ(back.getFriendNum(), 1);
    EXPECT_TRUE(friends.removeFriend(leavingId));
    EXPECT_FALSE(friends.removeFriend(leavingId));
}

TEST_F(RecordsTest, TheGlobalFileRoundTripsAndKeepsABadOneAside) {
    EXPECT_TRUE(SaveData::loadGlobal()) << "no file is no failure";
    EXPECT_EQ(GameData::instance().getSaveFileList()->getDataNum(), 0);
    GameData& data = GameData::instance();
    data.getSaveFileList()->newData("slot");
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame()) << "a listed slot holds a save";
    data.getRanking()->addData("best", 99);
    World::setAnimaLookup([](std::uint32_t id) { return id != 13; });
    world().addAnima(4);
    world().addAnima(13);
    data.getGlobalRecord()->setClearFlag(3, true);
    ASSERT_TRUE(SaveData::saveGlobal());
    const std::string bytes = plain("save/global.dat");
    EXPECT_EQ(bytes.substr(0, 4), u32(109));

    data.getSaveFileList()->clear();
    data.getRanking()->clear();
    world().removeAnima(4);
    data.getGlobalRecord()->init();
    ASSERT_TRUE(SaveData::loadGlobal());
    EXPECT_STREQ(data.getSaveFileList()->getName(0), "slot");
    EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "best");
    EXPECT_TRUE(world().hasAnima(4));
    EXPECT_FALSE(world().hasAnima(13)) << "an anima the table does not know is dropped";
    EXPECT_TRUE(data.getGlobalRecord()->isClear(3));
    World::setAnimaLookup(nullptr);

    // A newer file is refused and never written over nor set aside: the
    // save says it cannot be made.
    std::string newer = bytes;
    const std::uint32_t v = 110;
    std::memcpy(newer.data(), &v, 4);
    putPlain("save/global.dat", newer);
    EXPECT_FALSE(SaveData::loadGlobal());
    ASSERT_FALSE(boxes_.boxes().empty());
    EXPECT_EQ(boxes_.boxes().back().text,
              "グローバルデータのファイルバージョンが未対応です セーブファイルバージョン:1.10 "
              "現行ファイルバージョン:1.09");
    EXPECT_FALSE(SaveData::saveGlobal());
    EXPECT_EQ(boxes_.boxes().back().text, "グローバルデータを保存できません : save/global.dat");
    EXPECT_EQ(plain("save/global.dat"), newer);
    EXPECT_FALSE(std::filesystem::exists("save/global.dat.bad"));
    // A cut file is damaged, named, and kept aside at the next save.
    putPlain("save/global.dat", bytes.substr(0, 10));
    EXPECT_FALSE(SaveData::loadGlobal());
    EXPECT_EQ(boxes_.boxes().back().text,
              "グローバルデータファイルが壊れています : save/global.dat");
    ASSERT_TRUE(SaveData::saveGlobal());
    EXPECT_EQ(plain("save/global.dat.bad"), bytes.substr(0, 10));
}

struct LostRecord {
    const char* name;
    // What becomes of the global record that named slot 1 only.
    void (*spoil)(const std::string& bytes);
};

// Slots 1 and 3 hold committed saves (3's commit cut off after its record),
// 2 only a log; the global record named slot 1 only, as when a slot's
// first save was cut off before the record. However the record is lost, a
// new adventure takes slot 2 and both saves stay listed and loadable.
TEST_F(RecordsTest, SavesTheGlobalFileDoesNotNameAreListedAndNeverTaken) {
    const LostRecord kRecords[] = {
        {"readable, older than the slot", [](const std::string&) {}},
        {"missing", [](const std::string&) { std::filesystem::remove("save/global.dat"); }},
        {"cut short",
         [](const std::string& bytes) { putPlain("save/global.dat", bytes.substr(0, 6)); }},
        {"truncated to nothing",
         [](const std::string&) { std::filesystem::resize_file("save/global.dat", 0); }},
    };
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    for (const LostRecord& record : kRecords) {
        SCOPED_TRACE(record.name);
        std::filesystem::remove_all("save");
        list.clear();
        buildWorld();
        for (const int id : {1, 3}) ASSERT_TRUE(SaveData(id).saveGame());
        std::filesystem::rename("save/data03/player.dat", "save/data03/player.dat.new");
        {
            qel::File commit("save/data03/commit.lst", qel::File::MODE_WRITE);
            ASSERT_TRUE(commit.write("player.dat\nend\n", 15));
            ASSERT_TRUE(commit.close());
        }
        ASSERT_TRUE(SaveData(2).appendLog("a log, no save"));
        ASSERT_TRUE(list.adoptData(1, "hero"));
        ASSERT_TRUE(SaveData::saveGlobal());
        record.spoil(plain("save/global.dat"));
        list.clear();
        SaveData::loadGlobal();

        ASSERT_EQ(list.getDataNum(), 2);
        EXPECT_TRUE(list.hasId(1));
        EXPECT_TRUE(list.hasId(3));
        EXPECT_EQ(list.getEntry(0)->name, list.getEntry(0)->id == 3 ? "data03" : "data01")
            << "found again, listed first under their folder's name";
        EXPECT_FALSE(list.hasId(2)) << "a folder without a save is no slot";
        EXPECT_EQ(list.newData("new"), 2);
        EXPECT_FALSE(std::filesystem::exists("save/data02")) << "its leftovers go";
        EXPECT_EQ(list.newData("newer"), 4);
        manager_->clearAll();
        for (const int id : {1, 3}) {
            std::string message;
            EXPECT_TRUE(SaveData(id).loadGame(message)) << id << ": " << message;
            manager_->clearAll();
        }
    }
    // Even a list that was never read skips the folders of committed saves.
    list.clear();
    EXPECT_EQ(list.newData("fresh"), 2);
    EXPECT_TRUE(SaveData::holdsSave(1));
    EXPECT_FALSE(SaveData::holdsSave(2));
    // Folder names that only look like a slot's are none.
    for (const char* name : {"save/data1", "save/data001", "save/dataX1", "save/data"}) {
        std::filesystem::create_directories(name);
        std::filesystem::copy_file("save/data03/player.dat", std::string(name) + "/player.dat");
    }
    EXPECT_EQ(SaveData::savedSlots(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(SaveData(1).removeData());
    EXPECT_FALSE(SaveData::holdsSave(1));
}

// At load the list is matched against the folders: a slot named twice is
// merged, one with no committed save dropped, a player file an older
// program set aside (player.end) is a save again, listed or not, and
// folders holding no save that no slot names (debris) go.
TEST_F(RecordsTest, AtLoadTheListIsMatchedAgainstTheSlotFolders) {
    buildWorld();
    for (const int id : {1, 2, 6, 7}) ASSERT_TRUE(SaveData(id).saveGame());
    ASSERT_TRUE(SaveData(5).appendLog("a log, no save"));
    for (const char* folder : {"save/data06", "save/data07"})
        std::filesystem::rename(std::string(folder) + "/player.dat",
                                std::string(folder) + "/player.end");
    std::ofstream("save/data05/notes.txt") << "not the program's";
    SaveFileList& list = *GameData::instance().getSaveFileList();
    ASSERT_TRUE(readBytes(list, u32(5) + u32(1) + std::string("a\0", 2) + u32(3) +
                                    std::string("gone\0", 5) + u32(1) + std::string("again\0", 6) +
                                    u32(2) + std::string("b\0", 2) + u32(7) +
                                    std::string("cut\0", 4)));
    ASSERT_TRUE(SaveData::saveGlobal());
    list.clear();
    ASSERT_TRUE(SaveData::loadGlobal());
    std::string shown;
    for (int i = 0; i < list.getDataNum(); ++i)
        shown += std::to_string(list.getEntry(i)->id) + list.getEntry(i)->name + " ";
    EXPECT_EQ(shown, "6data06 1a 2b 7cut ");
    EXPECT_TRUE(std::filesystem::exists("save/data05/notes.txt")) << "only its own files go";
    EXPECT_FALSE(std::filesystem::exists("save/data05/log.txt"));
    for (const int id : {1, 2, 6, 7}) {
        manager_->clearAll();
        std::string message;
        EXPECT_TRUE(SaveData(id).loadGame(message)) << id << ": " << message;
    }
}

// The end of an adventure, stopped before and after its record: the slot
// is listed with its save, or gone with the ranking entry in its place.
TEST_F(RecordsTest, AnEndedSlotStaysWithItsSaveUntilItsRecordIsWritten) {
    ASSERT_NO_FATAL_FAILURE(endTheFirstAdventure());
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    EXPECT_TRUE(SaveData::holdsSave(1)) << "the save counts until the record";
    // Stopped here: the record on the disc still lists the slot.
    list.clear();
    data.getRanking()->clear();
    ASSERT_TRUE(SaveData::loadGlobal());
    ASSERT_TRUE(list.hasId(1));
    EXPECT_EQ(data.getRanking()->getData(0), nullptr);
    manager_->clearAll();
    std::string message;
    EXPECT_TRUE(SaveData(1).loadGame(message)) << message;

    data.getRanking()->addData("fallen", 5);
    ASSERT_TRUE(list.removeData(1));
    ASSERT_TRUE(SaveData::saveGlobal());
    EXPECT_FALSE(std::filesystem::exists("save/data01"));
    list.clear();
    data.getRanking()->clear();
    ASSERT_TRUE(SaveData::loadGlobal());
    EXPECT_EQ(list.getDataNum(), 0);
    ASSERT_NE(data.getRanking()->getData(0), nullptr);
    EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
}

// A record that failed to load is kept aside; one that fails after it is
// kept beside it, never over it (each may hold a ranking nobody has back).
// A script may take the running adventure's slot out of the list and play
// on (the game's own end leaves the slot as well): from then on the slot's
// saves are refused, before its record is written and after, so no save
// answers true for files the record then deletes, and none is left for a
// start to list again. A new adventure given its number saves.
TEST_F(RecordsTest, AnAdventureEndedInThisRunIsSavedNoMore) {
    SaveFileList& list = *GameData::instance().getSaveFileList();
    buildWorld();
    ASSERT_EQ(list.newData("hero"), 1);
    ASSERT_TRUE(SaveData(1).saveGame());
    ASSERT_TRUE(SaveData::saveGlobal());
    ASSERT_TRUE(list.removeData(1));
    EXPECT_FALSE(SaveData(1).saveGame());
    EXPECT_FALSE(SaveData(1).saveDungeon());
    EXPECT_TRUE(SaveData::saveGlobal());
    EXPECT_FALSE(std::filesystem::exists("save/data01"));
    EXPECT_FALSE(SaveData(1).saveGame()) << "after its record too";
    EXPECT_FALSE(SaveData(1).saveDungeon());
    EXPECT_FALSE(std::filesystem::exists("save/data01"));
    ASSERT_EQ(list.newData("next"), 1);
    EXPECT_TRUE(SaveData(1).saveGame());
    std::string message;
    EXPECT_TRUE(SaveData(1).loadGame(message)) << message;
}

TEST_F(RecordsTest, EveryDamagedGlobalRecordIsKeptAside) {
    GameData& data = GameData::instance();
    const std::string kDamaged[] = {"first damage", "second damage", "third damage"};
    for (const std::string& damage : kDamaged) {
        data.getRanking()->addData(damage.c_str(), 1);
        ASSERT_TRUE(SaveData::saveGlobal());
        // A slot list longer than the file: damaged, every byte kept.
        std::string bytes = plain("save/global.dat");
        const std::uint32_t many = 0xFFFFFFFFu;
        std::memcpy(bytes.data() + 4, &many, 4);
        putPlain("save/global.dat", bytes);
        data.getRanking()->clear();
        EXPECT_FALSE(SaveData::loadGlobal());
    }
    ASSERT_TRUE(SaveData::saveGlobal());
    std::set<std::string> kept;
    for (const auto& file : saveTree()) {
        const std::string& path = file.first;
        if (path == "save/global.dat") continue;
        EXPECT_TRUE(path.starts_with("save/global.dat.bad")) << path;
        for (const std::string& damage : kDamaged)
            if (plain(path).find(damage) != std::string::npos) kept.insert(damage);
    }
    EXPECT_EQ(kept.size(), std::size(kDamaged));
    EXPECT_NE(plain("save/global.dat.bad").find("first damage"), std::string::npos)
        << "the first keeps its name";
    EXPECT_TRUE(SaveData::loadGlobal());
}

// The end of an adventure whose record could not be written (a full disc,
// a folder made read-only) leaves its save set aside: a new adventure must
// not take its number, which would delete that save while the record on
// the disc still lists the slot.
TEST_F(RecordsTest, AnEndedSlotWhoseRecordFailedKeepsItsNumberAndItsSave) {
    ASSERT_NO_FATAL_FAILURE(endTheFirstAdventure());
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    const auto writable = std::filesystem::status("save/global.dat").permissions();
    std::filesystem::permissions("save/global.dat", std::filesystem::perms::owner_read);
    EXPECT_FALSE(SaveData::saveGlobal());
    EXPECT_EQ(boxes_.boxes().back().text,
              "グローバルデータファイルのオープンに失敗 : save/global.dat (書き込みが許可されていま"
              "せん)");
    EXPECT_NE(list.newData("next"), 1);
    EXPECT_FALSE(SaveData::saveGlobal());
    // Stopped here: the record on the disc still lists the first slot.
    std::filesystem::permissions("save/global.dat", writable);
    list.clear();
    data.getRanking()->clear();
    ASSERT_TRUE(SaveData::loadGlobal());
    ASSERT_TRUE(list.hasId(1));
    manager_->clearAll();
    std::string message;
    EXPECT_TRUE(SaveData(1).loadGame(message)) << message;
    ASSERT_TRUE(SaveData::saveGlobal());
}

// A write of the record that fails says it could not write, naming the
// file and why, in one box a save: the record replaced in one step, the
// ended slots' marker, and the staged record the marker put in force that
// could not take the record's place (met by the next save). A record that
// may not be replaced is an open refused, named so.
TEST_F(RecordsTest, AFailedWriteOfTheRecordNamesTheFileAndWhy) {
    using Failure = qel::WriteFailure;
    GameData& data = GameData::instance();
    const auto told = [](const char* file, Failure failure) {
        return std::string("グローバルデータファイルの書き込みに失敗 : ") + file + " (" +
               qel::File::failureText(failure) + ")";
    };
    const struct {
        const char* refused;  // the end of the path whose replace fails
        const char* named;
    } kCases[] = {
        {"/save/ended.lst", "save/ended.lst"},
        // With an ended slot the record is staged beside its place.
        {"/save/global.dat.new", "save/global.dat"},
    };
    for (const Failure failure : {Failure::NoSpace, Failure::Refused, Failure::IoError}) {
        SCOPED_TRACE(qel::File::failureText(failure));
        std::filesystem::remove_all("save");
        SaveData::startRun();
        data.getSaveFileList()->clear();
        data.getRanking()->clear();
        ASSERT_NO_FATAL_FAILURE(endTheFirstAdventure());
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.refused);
            FaultyFiles files;
            files.refuseWritesAs(failure);
            files.refuse(FaultyFiles::Call::Replace, c.refused);
            const std::size_t before = boxes_.boxes().size();
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_FALSE(SaveData::saveGlobal());
            ASSERT_EQ(boxes_.boxes().size(), before + 2) << "one box a save";
            EXPECT_EQ(boxes_.boxes().back().text, told(c.named, failure));
        }
        // The marker in force, its record not put in place: the next save
        // names the record and why.
        {
            FaultyFiles files;
            files.refuseWritesAs(failure);
            files.refuse(FaultyFiles::Call::Rename, "/save/global.dat");
            EXPECT_TRUE(SaveData::saveGlobal());
            EXPECT_TRUE(std::filesystem::exists("save/ended.lst"));
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_EQ(boxes_.boxes().back().text, told("save/global.dat", failure));
        }
        EXPECT_TRUE(SaveData::saveGlobal());
        EXPECT_FALSE(std::filesystem::exists("save/ended.lst"));
        manager_->clearAll();
        world().getFriendData().clear();
    }
}

// The record without an ended slot is in place, but the slot's player file
// cannot be deleted (refused once, or until the disc is healed): the slot
// stays ended, its ranking entry the only trace of it. No load lists it
// again, no new adventure takes its number, and its files go at the first
// access that can delete them.
TEST_F(RecordsTest, AnEndedSlotWhoseFilesCannotBeDeletedStaysEnded) {
    const struct {
        const char* name;
        int times;  // 0: until healed
    } kCases[] = {{"refused once", 1}, {"refused until healed", 0}};
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all("save");
        list.clear();
        data.getRanking()->clear();
        manager_->clearAll();
        world().getFriendData().clear();
        ASSERT_NO_FATAL_FAILURE(endTheFirstAdventure());
        {
            FaultyFiles files;
            files.refuse(FaultyFiles::Call::Remove, "/data01/player.dat", row.times);
            EXPECT_TRUE(SaveData::saveGlobal()) << "the record without the slot is in place";
            ASSERT_EQ(files.refused(), 1);
            ASSERT_TRUE(std::filesystem::exists("save/data01/player.dat"));
            // Stopped here: the next start reads the record.
            list.clear();
            data.getRanking()->clear();
            EXPECT_TRUE(SaveData::loadGlobal());
            EXPECT_FALSE(list.hasId(1)) << "ended, and listed again";
            ASSERT_NE(data.getRanking()->getData(0), nullptr);
            EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
            // Its number is free once its save is gone, not before.
            const bool left = std::filesystem::exists("save/data01/player.dat");
            EXPECT_EQ(left, row.times == 0);
            EXPECT_EQ(list.newData("next"), left ? 2 : 1);
            EXPECT_TRUE(SaveData::saveGlobal() || row.times == 0);
        }
        list.clear();
        data.getRanking()->clear();
        EXPECT_TRUE(SaveData::loadGlobal());
        EXPECT_FALSE(list.hasId(1));
        EXPECT_FALSE(std::filesystem::exists("save/data01")) << "its files went";
        EXPECT_TRUE(SaveData::saveGlobal());
    }
}

// The record without an ended slot is in place and the slot's files are
// gone, but the marker naming the slot cannot be deleted: until it goes it
// empties that slot's folder at every access, so no new adventure may take
// the number meanwhile, or its first save is deleted with the marker.
TEST_F(RecordsTest, ANumberTheEndedSlotsMarkerNamesIsTakenByNoNewAdventure) {
    ASSERT_NO_FATAL_FAILURE(endTheFirstAdventure());
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    std::int32_t next = 0;
    {
        FaultyFiles files;
        files.refuse(FaultyFiles::Call::Remove, "/save/ended.lst");
        EXPECT_TRUE(SaveData::saveGlobal()) << "the record without the slot is in place";
        ASSERT_FALSE(std::filesystem::exists("save/data01"));
        ASSERT_TRUE(std::filesystem::exists("save/ended.lst"));
        // A new adventure starts and saves; its record waits for the marker.
        next = list.newData("next");
        CURRENT_PLAYER_ID = static_cast<std::uint32_t>(next);
        EXPECT_FALSE(SaveData::saveGlobal());
        EXPECT_TRUE(SaveData(next).saveGame());
        EXPECT_FALSE(SaveData::saveGlobal());
    }
    EXPECT_TRUE(SaveData::saveGlobal());
    EXPECT_FALSE(std::filesystem::exists("save/ended.lst"));
    EXPECT_TRUE(SaveData::holdsSave(next)) << "the new adventure's save outlived the marker";
    list.clear();
    data.getRanking()->clear();
    ASSERT_TRUE(SaveData::loadGlobal());
    EXPECT_TRUE(list.hasId(next));
    ASSERT_NE(data.getRanking()->getData(0), nullptr);
    EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
}

// A read of the record or of the ended slots' marker that fails (an I/O
// error, a refused open, no descriptor to spare) says nothing of the file:
// it is reported naming it, never taken for damage, and no record of the
// run is saved over it, set aside or finished (each save fails; the load
// named the file once); a save the record does not list is never taken
// for an ended one. Once the read succeeds all goes on as before.
TEST_F(RecordsTest, AFailedReadOfTheRecordOrItsMarkerIsNoDamage) {
    const qel::ReadFailure kFailures[] = {qel::ReadFailure::IoError, qel::ReadFailure::Refused,
                                          qel::ReadFailure::Shortage};
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    const auto lastBox = [this] { return boxes_.boxes().back().text; };
    const auto restart = [&] {
        SaveData::startRun();
        list.clear();
        data.getRanking()->clear();
    };
    for (const qel::ReadFailure failure : kFailures) {
        SCOPED_TRACE(qel::File::failureText(failure));
        // The record: slot 1 and a ranking entry.
        std::filesystem::remove_all("save");
        restart();
        buildWorld();
        ASSERT_TRUE(SaveData(1).saveGame());
        ASSERT_TRUE(list.adoptData(1, "hero"));
        data.getRanking()->addData("kept", 3);
        ASSERT_TRUE(SaveData::saveGlobal());
        restart();
        const auto record = plain("save/global.dat");
        {
            FaultyFiles files;
            files.refuseRead("/save/global.dat", failure);
            EXPECT_FALSE(SaveData::loadGlobal());
            EXPECT_EQ(lastBox(), std::string("グローバルデータファイルのオープンに失敗 : ") +
                                     "save/global.dat (" + qel::File::failureText(failure) + ")");
            EXPECT_TRUE(list.hasId(1)) << "its save is found all the same";
            // A new adventure plays and saves; its record cannot be.
            EXPECT_EQ(list.newData("new"), 2);
            EXPECT_TRUE(SaveData(2).saveGame());
            const std::size_t named = boxes_.boxes().size();
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_EQ(boxes_.boxes().size(), named) << "named once, by the load";
        }
        EXPECT_EQ(plain("save/global.dat"), record) << "left byte for byte";
        EXPECT_FALSE(std::filesystem::exists("save/global.dat.bad"));
        restart();
        EXPECT_TRUE(SaveData::loadGlobal());
        ASSERT_NE(data.getRanking()->getData(0), nullptr);
        EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "kept");
        EXPECT_TRUE(list.hasId(1) && list.hasId(2));
        EXPECT_TRUE(SaveData::saveGlobal());

        // An adventure's end whose record is staged and marked, cut off
        // before the record took its place.
        restart();
        ASSERT_TRUE(SaveData::loadGlobal());
        data.getRanking()->addData("fallen", 5);
        ASSERT_TRUE(list.removeData(1));
        {
            FaultyFiles files;
            files.refuse(FaultyFiles::Call::Rename, "/save/global.dat");
            EXPECT_TRUE(SaveData::saveGlobal());
        }
        ASSERT_TRUE(std::filesystem::exists("save/ended.lst"));
        restart();
        const auto tree = saveTree();
        {
            FaultyFiles files;
            files.refuseRead("/save/ended.lst", failure);
            // The record the marker put in force is read.
            EXPECT_TRUE(SaveData::loadGlobal());
            EXPECT_EQ(lastBox(), std::string("グローバルデータファイルのオープンに失敗 : ") +
                                     "save/ended.lst (" + qel::File::failureText(failure) + ")");
            ASSERT_NE(data.getRanking()->getData(0), nullptr);
            EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
            EXPECT_FALSE(list.hasId(1)) << "an ended adventure may not be playable";
            EXPECT_TRUE(list.hasId(2));
            EXPECT_EQ(list.newData("next"), 3) << "nor its number taken";
            const std::size_t named = boxes_.boxes().size();
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_EQ(boxes_.boxes().size(), named) << "named once, by the load";
        }
        EXPECT_TRUE(saveTree() == tree) << "nothing finished, undone or written";
        restart();
        EXPECT_TRUE(SaveData::loadGlobal());
        EXPECT_FALSE(std::filesystem::exists("save/data01")) << "the end is finished";
        EXPECT_FALSE(list.hasId(1));
        ASSERT_NE(data.getRanking()->getData(0), nullptr);
        EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
        manager_->clearAll();
        world().getFriendData().clear();
    }
}

// A record or ended slots' marker that cannot be read is named once a run,
// with why, by the first load or save that meets it: the loads that meet it
// again and the saves it stops tell only the log. A new run names it again.
TEST_F(RecordsTest, AnUnreadRecordOrMarkerIsNamedOnceARun) {
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    const qel::ReadFailure failure = qel::ReadFailure::IoError;
    const struct {
        const char* name;
        std::string file;
        bool marked;  // an adventure's end left its marker and staged record
    } kCases[] = {
        {"the record", "save/global.dat", false},
        {"the ended slots' marker", "save/ended.lst", true},
    };
    const auto restart = [&] {
        SaveData::startRun();
        list.clear();
        data.getRanking()->clear();
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("save");
        restart();
        buildWorld();
        for (const int id : {1, 2}) {
            ASSERT_TRUE(SaveData(id).saveGame());
            ASSERT_TRUE(list.adoptData(id, "hero"));
        }
        ASSERT_TRUE(SaveData::saveGlobal());
        if (c.marked) {
            ASSERT_TRUE(list.removeData(2));
            FaultyFiles files;
            files.refuse(FaultyFiles::Call::Rename, "/save/global.dat");
            ASSERT_TRUE(SaveData::saveGlobal());
            ASSERT_TRUE(std::filesystem::exists("save/ended.lst"));
        }
        const std::string box = "グローバルデータファイルのオープンに失敗 : " + c.file + " (" +
                                qel::File::failureText(failure) + ")";
        FaultyFiles files;
        files.refuseRead("/" + c.file, failure);
        const auto shownSince = [this](std::size_t before) {
            std::vector<std::string> shown;
            for (std::size_t i = before; i < boxes_.boxes().size(); ++i)
                shown.push_back(boxes_.boxes()[i].text);
            return shown;
        };
        for (const char* run : {"first run", "second run"}) {
            SCOPED_TRACE(run);
            // A start that reads the record, then continue, save and close.
            restart();
            const std::size_t before = boxes_.boxes().size();
            SaveData::loadGlobal();
            SaveData::loadGlobal();
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_EQ(shownSince(before), std::vector<std::string>{box});
        }
        if (c.marked) {
            // The first to meet the marker is a save.
            restart();
            const std::size_t before = boxes_.boxes().size();
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_FALSE(SaveData::saveGlobal());
            SaveData::loadGlobal();
            EXPECT_EQ(shownSince(before), std::vector<std::string>{box});
        }
        // Read whole again, the record saves.
        files.heal();
        restart();
        EXPECT_TRUE(SaveData::loadGlobal());
        EXPECT_TRUE(SaveData::saveGlobal());
        EXPECT_FALSE(std::filesystem::exists("save/ended.lst"));
        manager_->clearAll();
        world().getFriendData().clear();
    }
}

// The ended slots' marker ends only the slots the record in place no
// longer lists: one left from another time or put back beside an older
// record deletes no adventure the record names (and a slot it names that
// has no folder costs nothing). A marker longer than any the program
// writes is not its own: refused at once, left alone, nothing deleted.
TEST_F(RecordsTest, TheEndedSlotsMarkerEndsOnlySlotsTheRecordNoLongerLists) {
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    // A marker naming slots 10 and up, `count` of them, none with a folder.
    const auto absent = [](int count) {
        std::string text;
        for (int id = 10; id < 10 + count; ++id) text += "data" + std::to_string(id) + "\n";
        return text + "end\n";
    };
    const struct {
        const char* name;
        std::string marker;
        bool endsTwo;  // slot 2 is no longer listed: it ends
        bool refused;
        const char* fault = "終了した冒険が多すぎます";  // what is wrong with a refused one
    } kCases[] = {
        {"slots the record lists", "data01\ndata03\nend\n", false, false},
        {"a listed slot and an unlisted one", "data01\ndata02\nend\n", true, false},
        {"1000 slots without folders, the most", absent(1000), false, false},
        {"1001 slots without folders", absent(1001), false, true},
        // Longer than any list of 1000 slots.
        {"100000 slots without folders", absent(100000), false, true, "大きすぎます"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("save");
        SaveData::startRun();
        list.clear();
        buildWorld();
        for (const int id : {1, 2}) ASSERT_TRUE(SaveData(id).saveGame());
        ASSERT_TRUE(list.adoptData(1, "one"));
        if (!c.endsTwo) {
            ASSERT_TRUE(list.adoptData(2, "two"));
        }
        ASSERT_TRUE(SaveData::saveGlobal());
        {
            qel::File marker("save/ended.lst", qel::File::MODE_WRITE);
            ASSERT_TRUE(marker.write(c.marker.data(), c.marker.size()));
            ASSERT_TRUE(marker.close());
        }
        list.clear();
        const std::size_t before = boxes_.boxes().size();
        SaveData::loadGlobal();
        EXPECT_TRUE(list.hasId(1));
        EXPECT_TRUE(SaveData::holdsSave(1));
        EXPECT_EQ(SaveData::holdsSave(2), !c.endsTwo);
        EXPECT_EQ(list.hasId(2), !c.endsTwo);
        EXPECT_EQ(std::filesystem::exists("save/ended.lst"), c.refused);
        EXPECT_EQ(boxes_.boxes().size(), before + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(
                boxes_.boxes().back().text,
                std::string("save/ended.lst はこのゲームが書いたファイルではありません (") +
                    c.fault +
                    ")。ほかの場所へ移すか削除するまで、冒険の一覧とランキングは保存されません");
        }
        manager_->clearAll();
        std::string message;
        EXPECT_TRUE(SaveData(1).loadGame(message)) << message;
        manager_->clearAll();
        world().getFriendData().clear();
    }
}

// A marker of ended slots the program did not write stops every save of
// the record, and every access meets it: the player is told once a run what
// is wrong with it and what to do, at the first load or save that meets
// it, and a new run tells again; the record's saves fail all the while.
TEST_F(RecordsTest, AStrangersEndedSlotsMarkerIsNamedOnceARunWithWhatToDo) {
    const auto box = [](const char* fault) {
        return std::string("save/ended.lst はこのゲームが書いたファイルではありません (") + fault +
               ")。ほかの場所へ移すか削除するまで、冒険の一覧とランキングは保存されません";
    };
    const auto write = [](const std::string& text) {
        std::ofstream("save/ended.lst", std::ios::binary) << text;
    };
    const struct {
        const char* name;
        std::function<void()> put;
        std::string box;
    } kCases[] = {
        {"a text of its own", [&] { write("notes\n"); }, box("終了した冒険の一覧として読めません")},
        {"a list without its end", [&] { write("data01\n"); },
         box("終了した冒険の一覧として読めません")},
        {"an empty file", [&] { write(""); }, box("終了した冒険の一覧として読めません")},
        {"a folder", [] { std::filesystem::create_directories("save/ended.lst/in"); },
         box("通常のファイルではありません")},
        {"1001 slots",
         [&] {
             std::string text;
             for (int id = 10; id < 1011; ++id) text += "data" + std::to_string(id) + "\n";
             write(text + "end\n");
         },
         box("終了した冒険が多すぎます")},
        {"larger than any save file", [&] { write(std::string((16u << 20) + 1, 'x')); },
         box("大きすぎます")},
    };
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("save");
        SaveData::startRun();
        list.clear();
        buildWorld();
        ASSERT_TRUE(SaveData(1).saveGame());
        ASSERT_TRUE(list.adoptData(1, "hero"));
        ASSERT_TRUE(SaveData::saveGlobal());
        c.put();
        for (const bool first : {true, false}) {
            // A new run: a start that only looks, then continue, save, close.
            SaveData::startRun();
            list.clear();
            const std::size_t before = boxes_.boxes().size();
            SaveData::loadGlobal();
            SaveData::loadGlobal();
            EXPECT_TRUE(list.hasId(1));
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_FALSE(SaveData::saveGlobal());
            ASSERT_EQ(boxes_.boxes().size(), before + 1) << (first ? "first run" : "second run");
            EXPECT_EQ(boxes_.boxes().back().text, c.box);
        }
        // The first the run meets is a save: it tells.
        SaveData::startRun();
        const std::size_t before = boxes_.boxes().size();
        EXPECT_FALSE(SaveData::saveGlobal());
        EXPECT_FALSE(SaveData::saveGlobal());
        ASSERT_EQ(boxes_.boxes().size(), before + 1);
        EXPECT_EQ(boxes_.boxes().back().text, c.box);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status("save/ended.lst")))
            << "left where it is";
        // Moved away, the record saves again.
        std::filesystem::remove_all("save/ended.lst");
        EXPECT_TRUE(SaveData::saveGlobal());
        manager_->clearAll();
        world().getFriendData().clear();
    }
}

}  // namespace
