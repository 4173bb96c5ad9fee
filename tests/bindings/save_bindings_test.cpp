// The save, slot list, serializer, world, ranking, friend and global record
// bindings as scripts see them, on the game's Lua host (the saves call
// SerializeGame and SerializeGlobal there), in a scratch working folder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "engine/core/memory_allocator.h"
#include "engine/script/sys_lua.h"
#include "game/data/skill.h"
#include "game/data/skill_list.h"
#include "game/shell/game_hooks.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/shell/save/save_fixture.h"

namespace {

using lua_runner::LuaCase;

class SaveBindings : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        ASSERT_TRUE(startBoundLua(lua()));
    }
    void TearDown() override {
        run("kept = nil collectgarbage()");
        SaveFixture::TearDown();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static lua_State* L() { return lua().state(); }
    static std::string run(const char* chunk) { return lua_runner::run(L(), chunk); }
    void check(std::initializer_list<LuaCase> cases) {
        for (const LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << "case: " << c.name;
    }
};

TEST_F(SaveBindings, SlotsFromScripts) {
    buildWorld();
    check({
        {"keep levels",
         "return C.SaveData.KEEP_PLAYER, C.SaveData.KEEP_LEASH, C.SaveData.KEEP_FRIEND, "
         "C.SaveData.KEEP_ALL",
         "0, 1, 2, 3"},
        {"a missing slot file", "local s = C.SaveData(4) return s:loadGame()", "false, -125"},
        {"save then load with a code",
         "local s = C.SaveData(1) local saved = s:saveGame() return saved, s:loadGame(300)",
         "true, true, 44"},
        {"a floor that was never saved", "return C.SaveData(1):loadDungeon('cave', 7, 3)", "-1"},
        {"floor names",
         "local s = C.SaveData(1) return s:existDungeon('cave', 2), "
         "s:existDungeon(nil, 2), s:existDungeon('../x', 2)",
         "true, false, false"},
        {"a stored character",
         "local s = C.SaveData(1) local p = C_GetPlayer() local id = p:getId() "
         "return s:saveCharacter(p), s:removeCharacter(id), s:removeCharacter(id), "
         "s:saveCharacter(nil)",
         "1, true, false, 0"},
        // Slot 1's folder holds the save above: new slots pass it by.
        {"the slot list",
         "local l = C_GetSaveFileList() local a = l:newData('one') "
         "local b = l:newData('two') l:updateData(a, 'uno') "
         "return a, b, l:getDataNum(), l:getId(0), l:getName(0), l:getId(2), "
         "l:getName(-1), l:removeData(b), l:removeData(b)",
         "2, 3, 2, 2, uno, nil, nil, true, false"},
        {"the log path", "return C_GetDumpLogFile()", "save/data00/log.txt"},
        {"nil self", "return C.SaveData.saveGame(nil)",
         "error: invalid 'self' in function 'saveGame'"},
    });
    CURRENT_PLAYER_ID = 3;
    EXPECT_EQ(run("return C_GetDumpLogFile()"), "save/data03/log.txt");
}

TEST_F(SaveBindings, TheSerializerMovesScriptValuesBothWays) {
    buildWorld();
    // One routine for both directions; what it read is kept in `got`.
    ASSERT_EQ(run("function SerializeGame(s) "
                  "  got = {s:num(1.25), s:str('abc'), s:boolean(true), s:point(C.Point(3, -4)), "
                  "         s:isRead(), s:getVersion()} "
                  "  return true end"),
              "");
    ASSERT_EQ(run("return C.SaveData(1):saveGame()"), "true");
    const std::string player = plain("save/data01/player.dat");
    EXPECT_EQ(player.substr(player.size() - 17), std::string("\x00\x00\xA0\x3F"
                                                             "abc\0"
                                                             "\x01"
                                                             "\x03\x00\x00\x00\xFC\xFF\xFF\xFF",
                                                             17));
    EXPECT_EQ(run("got = nil local ok = C.SaveData(1):loadGame() "
                  "return ok, got[1], got[2], got[3], got[4]._x, got[4]._y, got[5], got[6]"),
              "true, 1.25, abc, true, 3, -4, true, 109");

    EXPECT_EQ(run("function SerializeGame(s) s:num(1) s:str('x') s:boolean(true) "
                  "  s:point(C.Point()) if s:isRead() then s:num() end return true end "
                  "return C.SaveData(1):saveGame(), C.SaveData(1):loadGame()"),
              "true, false, -125")
        << "a read past the end fails a load the script called good";
    buildWorld();
    ASSERT_EQ(run("SerializeGame = nil return C.SaveData(1):saveGame()"), "true");
    const std::string good = plain("save/data01/player.dat");
    check({
        {"a function is no number",
         "function SerializeGame(s) s:num(print) return true end return C.SaveData(1):saveGame()",
         "false"},
        {"a cyclic walk ends in an error",
         "function SerializeGame(s) local t = {} t.t = t "
         "  local function walk(v) for k, x in pairs(v) do s:str(k) walk(x) end end "
         "  walk(t) return true end return C.SaveData(1):saveGame()",
         "false"},
        {"a runaway writer stops at the cap",
         "local big = string.rep('x', 1048575) "
         "function SerializeGame(s) while true do s:str(big) end end "
         "return C.SaveData(1):saveGame()",
         "false"},
    });
    EXPECT_EQ(plain("save/data01/player.dat"), good) << "a failed save writes nothing";
    EXPECT_EQ(run("function SerializeGame(s) kept = s return true end C.SaveData(1):saveGame() "
                  "return (pcall(function() return kept:num(1) end))"),
              "false")
        << "a serializer kept past its call is forgotten";
}

// What a script may ask of its slot while the slot is being saved: each
// of these reaches the slot folder, which finishes or clears a cut-off
// commit first; none may take the save under way with it.
TEST_F(SaveBindings, ASerializerThatReachesTheSlotStillSaves) {
    buildWorld();
    check({
        {"a floor asked after",
         "function SerializeGame(s) s:boolean(C.SaveData(1):existDungeon('cave', 9)) "
         "  return true end "
         "return C.SaveData(1):saveGame(), C.SaveData(1):loadGame()",
         "true, true, 0"},
        {"a character stored",
         "function SerializeGame(s) "
         "  if s:isWrite() then C.SaveData(1):saveCharacter(C_GetPlayer()) end return true end "
         "return C.SaveData(1):saveGame(), C.SaveData(1):loadGame()",
         "true, true, 0"},
        {"a floor removed",
         "function SerializeGame(s) C.SaveData(1):removeDungeon('cave', 9) return true end "
         "return C.SaveData(1):saveGame(), C.SaveData(1):loadGame()",
         "true, true, 0"},
    });
}

TEST_F(SaveBindings, WorldRankingFriendsAndTheGlobalRecord) {
    buildWorld();
    check({
        {"turns and score",
         "local w = C_GetWorld() w:init() w:addTurn() w:addTurn(2) "
         "w:addScore(-5) return w:getTurn(), w:getScore()",
         "4, 4294967291"},
        {"addScore needs its number", "return (pcall(function() C_GetWorld():addScore() end))",
         "false"},
        {"cause and result",
         "local w = C_GetWorld() w:setCause('fell') local a = w:getCause() "
         "w:setCause('x', 'y') w:setResult('z') "
         "return a, w:getCause(), w:getResult()",
         "fell, x, z"},
        {"a nil cause", "return (pcall(function() C_GetWorld():setCause(nil) end))", "false"},
        {"genocide",
         "local w = C_GetWorld() w:clearGenocide() "
         "return w:addGenocide(7), w:addGenocide(7), w:isGenocide(7), w:isGenocide(8)",
         "true, false, true, false"},
        {"the ranking",
         "local r = C_GetRanking() r:clear() "
         "local a = r:addData('a', 5) local b = r:addData(C.RankingData('b', -1)) "
         "return a, b, r:getData(1):getScore(), r:getData(-2), r:getDataMax(), "
         "r:getNew()",
         "0, 1, 4294967295, nil, 2, 1"},
        {"a long name", "return #C.RankingData(string.rep('n', 300)):getText()", "256"},
        {"friends",
         "local f = C_GetWorld():getFriendData() "
         "return f:getFriendNum(), f:getFriendId(5), f:getFriendIdA(5), "
         "f:getTotalControl(), f:removeFriend(nil)",
         "1, 0, 0, 5, false"},
        {"the global record",
         "local g = C_GetGlobalRecord() g:setClearFlag(33, true) "
         "return g:isClear(1), g:isClear(0)",
         "true, false"},
        {"a friend-typed monster outside the list is handed to SetEnemyNpc",
         "local f = C_GetWorld():getFriendData() local id = f:getFriendId(0) calls = {} "
         "function SetEnemyNpc(n, b) calls[#calls + 1] = tostring(n:getId() == id) .. ':' .. "
         "tostring(b) "
         "end "
         "f:updateFriend() local before = #calls f:removeFriend(id) f:updateFriend() "
         "SetEnemyNpc = nil return before, calls[1]",
         "0, true:false"},
        {"a post while the network is off", "C_SendNetworkMessage('x', 1) return 'ok'", "ok"},
        {"saving the global record", "return C.SaveData():saveGlobal(), C.SaveData():loadGlobal()",
         "true, true"},
    });
}

// An ended adventure stays ended and its ranking entry is kept whatever
// the content's SerializeGlobal answers (nothing, false, an error): the
// record that ends it is written with the program's part whole and marked
// as holding no scripts' part, and the failure is named. Each start reads
// that record as it was written: no damage, nothing set aside, the
// content's reader not asked, one box saying the scripts' part of the last
// save was not written. Once SerializeGlobal works again the next save
// writes a whole record, whose values the next start reads back.
TEST_F(SaveBindings, AnEndedAdventureStaysEndedWhateverSerializeGlobalAnswers) {
    const struct {
        const char* name;
        const char* script;
    } kCases[] = {
        {"nothing", "function SerializeGlobal(s) asked = s:isRead() s:num(1) end"},
        {"false", "function SerializeGlobal(s) asked = s:isRead() s:num(1) return false end"},
        {"an error",
         "function SerializeGlobal(s) asked = s:isRead() s:num(1) error('no global part') end"},
    };
    GameData& data = GameData::instance();
    SaveFileList& list = *data.getSaveFileList();
    const auto restart = [&] {
        list.clear();
        data.getRanking()->clear();
        SaveData::startRun();
        return SaveData::loadGlobal();
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all("save");
        run("SerializeGlobal = nil");
        list.clear();
        data.getRanking()->clear();
        manager_->clearAll();
        SaveData::startRun();
        buildWorld();
        ASSERT_EQ(list.newData("hero"), 1);
        ASSERT_TRUE(SaveData(1).saveGame());
        ASSERT_TRUE(SaveData::saveGlobal());
        run(row.script);
        // The end: its ranking entry, the slot out of the list, the record.
        data.getRanking()->addData("fallen", 5);
        ASSERT_TRUE(list.removeData(1));
        const std::size_t boxes = boxes_.boxes().size();
        EXPECT_FALSE(SaveData::saveGlobal());
        ASSERT_EQ(boxes_.boxes().size(), boxes + 1);
        EXPECT_EQ(boxes_.boxes().back().text, "スクリプトグローバルデータの保存に失敗");
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE("restart " + std::to_string(start + 1));
            run("asked = nil");
            const std::size_t before = boxes_.boxes().size();
            EXPECT_TRUE(restart());
            ASSERT_EQ(boxes_.boxes().size(), before + 1);
            EXPECT_EQ(boxes_.boxes().back().text,
                      "スクリプトグローバルデータは前回の保存で書き込まれていません : "
                      "save/global.dat");
            EXPECT_EQ(run("return asked"), "nil") << "the content's reader is not asked";
            EXPECT_FALSE(list.hasId(1)) << "not listed again";
            EXPECT_FALSE(SaveData::holdsSave(1));
            ASSERT_EQ(data.getRanking()->getDataNum(), 1);
            EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
            // Saved again by this start: the failure named, the entry kept.
            EXPECT_FALSE(SaveData::saveGlobal());
            EXPECT_EQ(boxes_.boxes().back().text, "スクリプトグローバルデータの保存に失敗");
            EXPECT_FALSE(std::filesystem::exists("save/global.dat.bad")) << "nothing set aside";
        }
        // SerializeGlobal works again: a whole record, read back whole.
        run("function SerializeGlobal(s) value = s:num(value or 0) return true end value = 2.5");
        EXPECT_TRUE(SaveData::saveGlobal());
        run("value = nil");
        const std::size_t before = boxes_.boxes().size();
        EXPECT_TRUE(restart());
        EXPECT_EQ(boxes_.boxes().size(), before);
        EXPECT_EQ(run("return value"), "2.5");
        ASSERT_EQ(data.getRanking()->getDataNum(), 1);
        EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
    }
    run("SerializeGlobal = nil value = nil asked = nil");
}

// Records as they stand on the disc, field by field: the form every
// earlier release wrote (the scripts' part after the program's) reads as
// it always did, one whose slot count carries the mark of a scripts' part
// not written reads without it, and bytes changed around the mark are
// damage, as before.
TEST_F(SaveBindings, TheRecordsMarkOfAScriptsPartNotWrittenIsReadAsWritten) {
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
    const auto record = [&](std::uint32_t version, std::uint32_t slotCount,
                            const std::string& scripts) {
        return u32(version) +
               // The slot list: its count (the mark in its top bit), then
               // id 2 named "two".
               u32(slotCount) + u32(2) + std::string("two\0", 4) +
               // The ranking: one entry, 5 points.
               u32(1) + u32(5) + std::string("fallen\0", 7) +
               // No anima; the game's records: four totals, the zoom mode
               // and the zoom.
               u32(0) + u32(0) + u32(0) + u32(0) + u32(0) + u32(0) + std::string(1, '\0') + scripts;
    };
    const std::string value = u32(0x40200000u);  // 2.5 as a 4-byte float
    constexpr std::uint32_t kMark = 0x80000000u;
    const char* const kDamaged = "グローバルデータファイルが壊れています : save/global.dat";
    const char* const kUnwritten =
        "スクリプトグローバルデータは前回の保存で書き込まれていません : save/global.dat";
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
        // The box of the first load (none: empty).
        const char* box;
        // The content's reader is asked.
        bool asked;
        // The next save sets the file aside as damaged.
        bool setAside;
    } kCases[] = {
        {"an earlier release's record", record(109, 1, value), true, "", true, false},
        {"an earlier version's record", record(103, 1, value), true, "", true, false},
        {"marked", record(109, kMark | 1, ""), true, kUnwritten, false, false},
        {"marked, the scripts' part after it", record(109, kMark | 1, value), false, kDamaged,
         false, true},
        {"marked, the mark cleared", record(109, 1, ""), false,
         "スクリプトグローバルデータの読込に失敗 : save/global.dat", true, true},
        {"the mark's byte another value", record(109, 0x81000001u, ""), false, kDamaged, false,
         true},
        {"a newer program's, marked", record(110, kMark | 1, ""), false,
         "グローバルデータのファイルバージョンが未対応です セーブファイルバージョン:1.10 "
         "現行ファイルバージョン:1.09",
         false, false},
    };
    GameData& data = GameData::instance();
    run("function SerializeGlobal(s) asked = true value = s:num(value or 0) return true end");
    // The slot the records list holds a save.
    buildWorld();
    ASSERT_TRUE(SaveData(2).saveGame());
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove("save/global.dat");
        std::filesystem::remove("save/global.dat.bad");
        putPlain("save/global.dat", row.bytes);
        data.getSaveFileList()->clear();
        data.getRanking()->clear();
        SaveData::startRun();
        run("asked = nil value = nil");
        const std::size_t before = boxes_.boxes().size();
        EXPECT_EQ(SaveData::loadGlobal(), row.loads);
        EXPECT_EQ(run("return asked"), row.asked ? "true" : "nil");
        if (*row.box == '\0') {
            EXPECT_EQ(boxes_.boxes().size(), before);
        } else {
            ASSERT_EQ(boxes_.boxes().size(), before + 1);
            EXPECT_EQ(boxes_.boxes().back().text, row.box);
        }
        if (row.loads) {
            EXPECT_EQ(run("return value"), row.asked ? "2.5" : "nil");
            EXPECT_STREQ(data.getSaveFileList()->getName(0), "two");
            ASSERT_EQ(data.getRanking()->getDataNum(), 1);
            EXPECT_STREQ(data.getRanking()->getData(0)->getText(), "fallen");
            // Told once a run: the scripts may read the record again.
            const std::size_t told = boxes_.boxes().size();
            EXPECT_TRUE(SaveData::loadGlobal());
            EXPECT_EQ(boxes_.boxes().size(), told);
        }
        SaveData::saveGlobal();
        EXPECT_EQ(std::filesystem::exists("save/global.dat.bad"), row.setAside);
    }
    run("SerializeGlobal = nil value = nil asked = nil");
}

// A script's load that fails in play after clearing the world (a damaged
// slot) ends the adventure in play: no later save writes the emptied world
// over a slot, neither the script's own nor the close's, so the running
// slot's files stay byte for byte; the failure is named and the opening
// asked for. A load that succeeds lets the saves go through again.
TEST_F(SaveBindings, AFailedLoadInPlayLeavesTheRunningSlotByteForByte) {
    buildWorld();
    ASSERT_TRUE(SaveData(1).saveGame());
    ASSERT_TRUE(SaveData(2).saveGame());
    const std::string damaged = plain("save/data02/player.dat");
    putPlain("save/data02/player.dat", damaged.substr(0, damaged.size() / 2));
    const auto running = [] {
        std::map<std::string, std::string> files;
        for (const auto& [path, bytes] : saveTree())
            if (path.starts_with("save/data01/")) files[path] = bytes;
        return files;
    };
    const auto before = running();
    ASSERT_FALSE(before.empty());
    CURRENT_PLAYER_ID = 1;
    const std::size_t boxes = boxes_.boxes().size();
    EXPECT_EQ(run("return (C.SaveData(2):loadGame())"), "false");
    EXPECT_EQ(CURRENT_PLAYER_ID, 0u) << "no adventure in play";
    const std::size_t named = boxes_.boxes().size();
    // The script's own saves, then the close's.
    EXPECT_EQ(run("local s = C.SaveData(1) return s:saveGame(), s:saveDungeon()"), "false, false");
    game_hooks::gameShutdownHook();
    EXPECT_TRUE(running() == before) << "the running slot's files stay byte for byte";
    ASSERT_EQ(named, boxes + 1);
    EXPECT_EQ(boxes_.boxes()[boxes].text,
              "ゲームデータファイルが壊れています : save/data02/player.dat");
    // A load that succeeds gives the world an adventure's state again.
    EXPECT_EQ(run("return (C.SaveData(1):loadGame())"), "true");
    EXPECT_TRUE(SaveData(1).saveGame());
}

// A world near the world pool's budget (a smaller budget keeps it quick),
// saved, loads at the start and then in play from a script, though the
// world it replaces waits, deleted, for the end of the script's call: the
// game goes on with the same world, its player and its floor, and once the
// call ends the pool is back within its budget; so does its floor alone.
// The same world from a slot whose floor is damaged fails in play partway
// through that floor, read beside the running world: the failure is named,
// the adventure ends, no save writes over a slot and every file stays byte
// for byte.
TEST_F(SaveBindings, AWorldNearThePoolsBudgetLoadsInPlay) {
    auto& pool = qel::MemoryAllocator<qel::Pool::World>::instance();
    struct Budget {
        qel::MemoryAllocatorBase& pool;
        const std::size_t saved = pool.budget();
        ~Budget() { pool.setBudget(saved); }
    } budget{pool};
    ASSERT_TRUE(pool.setBudget(pool.heldBytes() + (std::size_t{1} << 20)));
    const std::size_t limit = pool.budget();
    buildWorld();
    for (int n = 0; pool.heldBytes() < limit - 64 * 1024; ++n) {
        ASSERT_NE(npc(1 + n % 2, 1 + n % 60, 1 + n / 60 % 25), nullptr);
        for (int i = 0; i < 2; ++i) {
            ObjectItem* item = make(1 + (n + i) % 3);
            ASSERT_NE(item, nullptr);
            item->setPos(1 + (n + i) % 60, 1 + n / 60 % 25);
        }
    }
    ASSERT_TRUE(SaveData(1).saveGame());
    ASSERT_TRUE(SaveData(2).saveGame());
    const std::string floor2 = "save/data02/cave002.dat";
    const std::string floorBytes = plain(floor2);
    putPlain(floor2, floorBytes.substr(0, floorBytes.size() / 2));

    std::string message;
    ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
    CURRENT_PLAYER_ID = 1;
    const std::string world = describe();
    ASSERT_GT(pool.heldBytes(), limit / 2) << "two of it do not fit one budget";
    EXPECT_EQ(run("return C.SaveData(1):loadGame()"), "true, 0");
    EXPECT_TRUE(describe() == world) << "the same world";
    EXPECT_EQ(
        run("local d = C_GetDungeon() return C_GetPlayer():getName(), d:getTag(), d:getLevel()"),
        "hero, cave, 2");
    EXPECT_LE(pool.heldBytes(), limit);
    EXPECT_TRUE(pool.checkConsistency());
    EXPECT_TRUE(SaveData(1).saveGame()) << "the game goes on";
    // The floor read again in play, beside the floor it replaces.
    const auto objects = [this] {
        std::size_t n = 0;
        for (ObjectBase* o : *manager_->getLinkAllRoot()) n += o != nullptr;
        return n;
    };
    const std::size_t count = objects();
    EXPECT_EQ(run("return C.SaveData(1):loadDungeon('cave', 2)"), "0");
    EXPECT_EQ(objects(), count);
    EXPECT_LE(pool.heldBytes(), limit);

    const auto files = saveTree();
    const std::size_t boxes = boxes_.boxes().size();
    EXPECT_EQ(run("return C.SaveData(2):loadGame()"), "false, -125");
    EXPECT_EQ(CURRENT_PLAYER_ID, 0u);
    ASSERT_EQ(boxes_.boxes().size(), boxes + 1);
    EXPECT_EQ(boxes_.boxes()[boxes].text, "ダンジョンデータファイルが壊れています : " + floor2);
    EXPECT_EQ(run("local s = C.SaveData(1) return s:saveGame(), s:saveDungeon()"), "false, false");
    EXPECT_TRUE(saveTree() == files) << "every slot's files stay byte for byte";
    EXPECT_LE(pool.heldBytes(), limit);
}

// A damaged save whose player wears one sword in both hands: the relinking
// empties the second hand. Were the scripts told (the sword in the left hand
// brings a skill), the hook here would equip the sword on a character of
// its own meanwhile. Either way no slot may be left naming the sword while
// the sword names another, or it names freed memory once the sword goes.
TEST_F(SaveBindings, AHookDuringTheRelinkingOfADamagedSaveLeavesNoHalfLink) {
    SkillList::instance().clear();
    ASSERT_TRUE(SkillList::instance().add(new Skill("DoubleWeapon", "TwoDeco", 0)));
    buildWorld();
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    ObjectItem* sword = hero->getEquip(ObjectChara::EQUIP_RIGHT);
    ObjectItem* other = make(2);
    hero->addItem(other, false);
    ASSERT_TRUE(hero->equip(other, ObjectChara::EQUIP_LEFT));
    ASSERT_TRUE(SaveData(1).saveGame());
    // The ten slot ids, the sword's and the other's first: the other's
    // becomes the sword's.
    std::uint32_t slots[ObjectChara::EQUIP_POS_MAX] = {sword->getId(), other->getId()};
    std::string bytes = plain("save/data01/player.dat");
    const std::string pattern(reinterpret_cast<const char*>(slots), sizeof slots);
    const std::size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos);
    std::memcpy(bytes.data() + at + 4, &slots[0], 4);
    putPlain("save/data01/player.dat", bytes);
    ASSERT_EQ(run("function AddDecorator() end "
                  "function RemoveDecorator(c, class, name) "
                  "  OTHER = C.ObjectChara:new_local() "
                  "  OTHER:equip(c:getEquip(0), 3) end return 'ok'"),
              "ok");
    std::string message;
    ASSERT_TRUE(SaveData(1).loadGame(message)) << message;
    check({
        {"the second hand is empty, and the sword and the slots agree",
         "local p = C_GetPlayer() local s = p:getEquip(0) or (OTHER and OTHER:getEquip(3)) "
         "local theirs = OTHER ~= nil and OTHER:getEquip(3) == s local mine = p:getEquip(0) == s "
         "return p:getEquip(1), theirs ~= mine, s:getEquipChara() == (theirs and OTHER or p)",
         "nil, true, true"},
        {"the sword goes: no slot names it",
         "local p = C_GetPlayer() local s = p:getEquip(0) or OTHER:getEquip(3) s:kill() "
         "C_GetObjectManager():exeRemove() return p:getEquip(0), OTHER and OTHER:getEquip(3)",
         "nil, nil"},
    });
    run("OTHER, AddDecorator, RemoveDecorator = nil collectgarbage()");
    SkillList::instance().clear();
}

}  // namespace
