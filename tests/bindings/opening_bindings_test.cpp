// The opening through the real bindings and the real scene manager: a
// script lists the races and classes, makes a player, starts a new game
// twice (one game starts, counted once), and the game goes back to the
// opening, which starts again from an empty world.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/memory_allocator.h"
#include "engine/core/register.h"
#include "engine/script/sys_lua.h"
#include "engine/task/sys_scene.h"
#include "engine/task/sys_task.h"
#include "game/data/skill.h"
#include "game/data/skill_list.h"
#include "game/shell/opening_param.h"
#include "game/shell/save/save_data.h"
#include "game/shell/scene_game.h"
#include "game/shell/scene_opening.h"
#include "game/shell/settings.h"
#include "game/shell/turn_manager.h"
#include "game/shell/ui/target_view.h"
#include "game/world/game_data.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/world.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/item_fixture.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Two races and two classes; every status cell 0, all equipment allowed.
std::string creationTable(bool race, const char* first, const char* second) {
    // Starts with one header line and numbers the rows from 1. The reader skips that header:
    // getRace(0) is the first row. The second row therefore gets id 2 and the skill RaceSkill2 or
    // ClassSkill2, which RecordsReadAsTheTableSays reads back.
    std::string text = "header\n";
    int id = 1;
    for (const char* name : {first, second}) {
        // The name goes in twice, so name() and nameMini() both read "rabby" for the second race.
        // The 1 after the names reads back as isStart() true.
        std::string row = std::to_string(id) + "," + name + ",x," + name + ",1,";
        // A race row has one more cell here than a class row. A class's -1 comes back through
        // baseId() as 4294967295, read unsigned.
        row += race ? "0,0x40,0xFFFFFF,1," : "-1,0x41,0xFFFFFF,";
        for (int cell = 0; cell < 38; ++cell) row += "0,";
        if (race) row += "1,1,1,1,1,1,1,1,1,1,1,";
        // Each skill tag ends in its row's id. SetUp registers only RaceSkill1 and ClassSkill1,
        // the skills of the first race and the first class. A player made from row 0 of each table
        // therefore reports exactly those two to AddDecorator.
        row += std::string(race ? "RaceSkill" : "ClassSkill") + std::to_string(id) + ",-,text,\n";
        text += row;
        ++id;
    }
    return text;
}

class OpeningBindings : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        // Snapshot of the Resources pool, taken before any scene or script runs. TearDown compares
        // it once the tasks are ended and Lua has collected, so every resource a scene or record
        // took must have been handed back by then.
        resourcesBefore_ = qel::poolById(qel::Pool::Resources)->stats().usedBlocks;
        // The tables are written under the scratch folder, and the working folder then moves
        // there. Both relative paths, "data/data02.dat" and the files the opening loads on its
        // own, then resolve into it. TearDown moves back to oldFolder_.
        oldFolder_ = std::filesystem::current_path();
        std::filesystem::create_directories(scratch_.path() / "data");
        writeScrambledTable(scratch_.file("data/data01.dat"),
                            creationTable(true, "human", "rabby"));
        writeScrambledTable(scratch_.file("data/data02.dat"),
                            creationTable(false, "fighter", "mage"));
        std::filesystem::current_path(scratch_.path());
        // Only the first race's and the first class's skills are registered. TearDown clears the
        // list again.
        for (const char* tag : {"RaceSkill1", "ClassSkill1"})
            SkillList::instance().add(new Skill(tag, "Deco", 2));
        // Lua is bound before the task system starts, and the scene manager is made after it. A
        // requested scene change only takes effect while frames() runs the tasks.
        ASSERT_TRUE(startBoundLua(lua()));
        ASSERT_TRUE(tasks().init());
        scenes_ = qel::SysScene::create();
        ASSERT_NE(scenes_, nullptr);
    }
    void TearDown() override {
        // The tasks end first, so the scenes and their params let go of script objects. Two
        // collections then run the finalizers of the userdata they freed, before the pool check
        // below counts blocks.
        tasks().term();
        run("collectgarbage() collectgarbage()");
        SkillList::instance().clear();
        std::filesystem::current_path(oldFolder_);
        // Tests set the current slot. Putting it back to 0 keeps one test's slot out of the next.
        CURRENT_PLAYER_ID = 0;
        EXPECT_EQ(qel::poolById(qel::Pool::Resources)->stats().usedBlocks, resourcesBefore_);
        ItemFixture::TearDown();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static qel::SysTask& tasks() { return qel::SysTask::instance(); }
    static std::string run(const char* chunk) { return lua_runner::run(lua().state(), chunk); }
    // One frame is one update followed by one draw. The tests count frames: four are enough to go
    // from the opening into the game.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tasks().update();
            tasks().draw();
        }
    }
    // Returns an empty string when no scene is current, so a comparison fails instead of
    // dereferencing null.
    std::string current() const {
        qel::SceneBase* scene = scenes_->getCurrent();
        return scene ? scene->classInfo().name : "";
    }

    qel::SysScene* scenes_ = nullptr;
    std::size_t resourcesBefore_ = 0;
    std::filesystem::path oldFolder_;
};

TEST_F(OpeningBindings, AScriptMakesAPlayerAndStartsOneGameThenComesBack) {
    // InputOpening runs on every frame of the opening, but acts only on the first. Index 2 is past
    // the two rows, so both getRace(2) and createPlayer with class 2 give nil. beginNewGame is
    // called a second time, with nil, to show that only one game starts.
    ASSERT_EQ(run(R"(
        added = {}
        function AddDecorator(chara, class, skill) added[#added + 1] = skill end
        frame = 0
        function InputOpening(p)
            frame = frame + 1
            if frame == 1 then
                local names = {}
                for i = 0, p:getRaceNum() - 1 do names[#names + 1] = p:getRace(i):name() end
                for i = 0, p:getClassNum() - 1 do names[#names + 1] = p:getClass(i):name() end
                listed = table.concat(names, ",")
                kept = p:getRace(0)
                outside = tostring(p:getRace(2)) .. "," .. tostring(p:createPlayer("x", 0, 2, 0))
                deleted = pcall(function() p:delete() end)
                hero = p:createPlayer("hero", 1, 0, 0)
                p:beginNewGame(hero)
                p:beginNewGame(nil)
            end
        end
        return "ok")"),
              "ok");
    // The count is read before the opening starts. The +1 below shows that the two beginNewGame
    // calls started a single game.
    const std::uint32_t played = GameData::instance().getGlobalRecord()->getTotalPlay();
    ASSERT_TRUE(scenes_->requestChange(&SceneOpening::staticClassInfo()));
    frames(4);
    EXPECT_EQ(current(), "SceneGame");
    EXPECT_EQ(GameData::instance().getGlobalRecord()->getTotalPlay(), played + 1);
    EXPECT_EQ(run("return listed"), "human,rabby,fighter,mage");
    EXPECT_EQ(run("return outside"), "nil,nil");
    // The param InputOpening receives belongs to the scene. A script's delete of it raises, so
    // pcall returns false.
    EXPECT_EQ(run("return deleted"), "false") << "the scene's own param";
    EXPECT_EQ(run("return table.concat(added, ',')"), "RaceSkill1,ClassSkill1");
    ObjectPlayer* player = GameData::instance().getPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->getName(), "hero");
    EXPECT_EQ(player->getSex(), 1);
    // Asked for from inside the game (by a param a script kept or made), a
    // new game or a continue leaves the game as it is, its tasks running: a
    // second game scene beside the first would start without them.
    const qel::SceneBase* game = scenes_->getCurrent();
    // A fresh param made inside the game still answers false to beginContinue. Neither call
    // changes the scene, the player or the play count, as checked below.
    EXPECT_EQ(run("local p = C.OpeningParam() p:beginNewGame() return p:beginContinue(1)"),
              "false");
    frames(4);
    EXPECT_EQ(scenes_->getCurrent(), game);
    EXPECT_NE(TurnManager::instance(), nullptr);
    EXPECT_EQ(GameData::instance().getPlayer(), player);
    EXPECT_EQ(GameData::instance().getGlobalRecord()->getTotalPlay(), played + 1);
    // The race record kept from the opening's param became a deleted object once the opening
    // ended.
    EXPECT_EQ(run("return pcall(function() return kept:name() end)"),
              "false, snippet:1: attempt to use a deleted object")
        << "a record kept past its opening";

    // State of the adventure that the return to the opening must wipe: a slot id, an ally and a
    // genocide entry.
    CURRENT_PLAYER_ID = 3;
    World& world = *GameData::instance().getWorld();
    // ally is a local object. The friend list is empty after the return, as checked below, so the
    // list no longer holds its address when the test ends.
    ObjectNpc ally;
    ASSERT_TRUE(world.getFriendData().addFriend(&ally));
    world.addGenocide(7);
    // C_GotoOpening only requests the change. It stays pending until frames() runs.
    EXPECT_EQ(run("C_GotoOpening() return 'ok'"), "ok");
    EXPECT_TRUE(scenes_->isChangePending());
    frames(2);
    ASSERT_EQ(current(), "SceneOpening") << scenes_->isChangePending();
    EXPECT_EQ(GameData::instance().getPlayer(), nullptr);
    EXPECT_TRUE(allList().empty());
    // The object id counter starts again at 1 for the new opening.
    EXPECT_EQ(ObjectBase::GetNextId(), 1u);
    EXPECT_EQ(CURRENT_PLAYER_ID, 0u);
    EXPECT_EQ(world.getFriendData().getFriendNum(), 0) << "the last adventure's allies";
    EXPECT_TRUE(world.genocideSet().empty());
    // The cast rests on the name check above. The new opening's param has loaded both tables
    // again.
    auto* opening = static_cast<SceneOpening*>(scenes_->getCurrent());
    EXPECT_EQ(opening->param()->getRaceNum(), 2);
    EXPECT_EQ(opening->param()->getClassNum(), 2);
}

TEST_F(OpeningBindings, ASavedSlotContinuesAndADamagedOneLeavesACleanOpening) {
    // Records every message box shown during the test.
    qel::test::MessageBoxRecorder recorder;
    // The boxes about the slot: the fixture has no chip sheet, which the
    // first map view of the process reports on its own.
    const auto slotBoxes = [&] {
        std::vector<qel::test::MessageBoxRecorder::Box> about;
        for (const auto& box : recorder.boxes())
            if (!box.text.starts_with(target_view::kChipsFailedText)) about.push_back(box);
        return about;
    };
    // The save is written as version 109. FILE_VERSION and the dungeon tag are put back at the end
    // of the test.
    FILE_VERSION = 109;
    GameData::instance().getDungeon()->setTag("cave");
    auto* hero = new ObjectPlayer("hero", Point(1, 1), Color::WHITE, Race(), Status());
    hero->setPos(3, 3);
    const std::uint32_t heroId = hero->getId();
    // Slot 2, so its files lie under save/data02 and a continue sets CURRENT_PLAYER_ID to 2.
    // clearAll then empties the world, so the hero seen after the continue can only have come from
    // the file.
    ASSERT_TRUE(SaveData(2).saveGame());
    manager_->clearAll();
    // Keeps every value beginContinue returns. The second opening overwrites answers with its own
    // failed attempt.
    ASSERT_EQ(run(R"(
        function InputOpening(p) answers = {p:beginContinue(slot)} end
        slot = 2
        return "ok")"),
              "ok");
    ASSERT_TRUE(scenes_->requestChange(&SceneOpening::staticClassInfo()));
    frames(4);
    EXPECT_EQ(current(), "SceneGame");
    EXPECT_EQ(CURRENT_PLAYER_ID, 2u);
    ASSERT_NE(GameData::instance().getPlayer(), nullptr);
    EXPECT_EQ(GameData::instance().getPlayer()->getId(), heroId);
    EXPECT_TRUE(slotBoxes().empty());

    // A cut player file: the box, false, and nothing of it stays.
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(qel::File::readWhole("save/data02/player.dat", bytes));
    // Cutting the last 3 bytes leaves the player file short, so the next continue fails to read
    // it.
    bytes.resize(bytes.size() - 3);
    {
        qel::File cut("save/data02/player.dat", qel::File::MODE_WRITE);
        ASSERT_TRUE(cut.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(cut.close());
    }
    // Back in the opening, InputOpening tries slot 2 again. It gets false and an error box, the
    // scene stays on the opening, and the world, the id counter and the slot are all left empty.
    ASSERT_EQ(run("C_GotoOpening() return 'ok'"), "ok");
    frames(3);
    EXPECT_EQ(current(), "SceneOpening");
    EXPECT_EQ(run("return answers[1]"), "false");
    ASSERT_FALSE(slotBoxes().empty());
    EXPECT_EQ(slotBoxes()[0].caption, "エラー");
    EXPECT_TRUE(allList().empty());
    EXPECT_EQ(ObjectBase::GetNextId(), 1u);
    EXPECT_EQ(CURRENT_PLAYER_ID, 0u);
    run("InputOpening = nil answers = nil slot = nil");
    GameData::instance().getDungeon()->setTag("");
    FILE_VERSION = 100;
}

TEST_F(OpeningBindings, WithoutInputOpeningTheSceneIdles) {
    ASSERT_TRUE(scenes_->requestChange(&SceneOpening::staticClassInfo()));
    // With no InputOpening defined the scene just waits, and lastError stays null: a missing
    // handler is not an error.
    frames(5);
    EXPECT_EQ(current(), "SceneOpening");
    EXPECT_EQ(lua().lastError(), nullptr);
}

TEST_F(OpeningBindings, RecordsReadAsTheTableSays) {
    // A script-owned param starts with 0 races. loadRaceFile(nil) reads data01, and release()
    // brings the count back to 0. The second race, "rabby", has one skill, so skill(1) is nil. The
    // class's -1 comes back through baseId() as 4294967295.
    ASSERT_EQ(run(R"(
        local p = C.OpeningParam:new_local()
        local before = p:getRaceNum()
        p:loadRaceFile(nil)
        p:loadClassFile("data/data02.dat")
        local r, k = p:getRace(1), p:getClass(0)
        local out = table.concat({before, r:id(), r:name(), r:nameMini(), tostring(r:isStart()),
            tostring(r:isAlter()), r:skillCount(), r:skill(0), tostring(r:skill(1)),
            r:expression(), k:baseId(), string.format("%x", k:color()._val), k:skill(0)}, ",")
        p:release()
        return out .. "," .. p:getRaceNum())"),
              "0,2,rabby,rabby,true,false,1,RaceSkill2,nil,text,4294967295,ffffffff,ClassSkill1,0");
}

// A skill's hook may release or reload the tables while a player is made
// from their records or upgraded by one: the records it lets go become
// deleted objects to scripts at once, but the call that is reading them
// finishes on the whole record (the sanitizer build sees a freed one).
TEST_F(OpeningBindings, TablesLetGoInASkillsHookWaitForTheCallReadingThem) {
    // All nine pairs: the hook releases both tables or reloads one, during a create, a race
    // upgrade or a class upgrade. fired limits the hook to its first call. A true made shows the
    // call finished. Afterwards, releasing both tables kills both records, while reloading one
    // table kills only that table's record.
    ASSERT_EQ(run(R"(
        local out = {}
        local function alive(record) return (pcall(function() return record:name() end)) end
        for _, how in ipairs({"release", "race", "class"}) do
            for _, call in ipairs({"create", "race", "class"}) do
                local p = C.OpeningParam:new_local()
                p:loadRaceFile(nil)
                p:loadClassFile(nil)
                local player = p:createPlayer("x", 0, 0, 0)
                local r, k = p:getRace(0), p:getClass(0)
                local fired = false
                function AddDecorator()
                    if fired then return end
                    fired = true
                    if how == "release" then p:release()
                    elseif how == "race" then p:loadRaceFile(nil)
                    else p:loadClassFile(nil) end
                end
                local made
                if call == "create" then made = p:createPlayer("y", 0, 0, 0) ~= nil
                elseif call == "race" then made = r:upgrade(player)
                else made = k:upgrade(player) end
                AddDecorator = nil
                out[#out + 1] = how .. "/" .. call .. ":" .. tostring(fired) .. tostring(made)
                    .. "," .. tostring(alive(r)) .. "," .. tostring(alive(k))
            end
        end
        return table.concat(out, " "))"),
              "release/create:truetrue,false,false release/race:truetrue,false,false "
              "release/class:truetrue,false,false "
              "race/create:truetrue,false,true race/race:truetrue,false,true "
              "race/class:truetrue,false,true "
              "class/create:truetrue,true,false class/race:truetrue,true,false "
              "class/class:truetrue,true,false");
}

}  // namespace
