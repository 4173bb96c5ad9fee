// Object ids across saves and loads, as scripts reach them: objects the
// script parts of a save make while it runs (SerializeGame, and
// SerializeDecorator in the middle of the object walk), objects made after
// the load, and saves whose files give one id to two objects. After every
// load every object in the world has an id of its own, and the player's
// worn and carried items are the ones it had.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/sys_lua.h"
#include "game/world/deco_lua.h"
#include "game/world/objects/object_linker.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/shell/save/save_fixture.h"

namespace {

class SaveIds : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        ASSERT_TRUE(startBoundLua(lua()));
    }
    void TearDown() override {
        run("SerializeGame, SerializeDecorator, made = nil collectgarbage()");
        SaveFixture::TearDown();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static std::string run(const char* chunk) { return lua_runner::run(lua().state(), chunk); }

    // The ids held by more than one object of the world, with how many hold
    // each; empty when every id is once.
    static std::string sharedIds() {
        std::map<std::uint32_t, int> count;
        for (ObjectBase* o : *GameData::instance().getObjectManager()->getLinkAllRoot())
            ++count[o->getId()];
        std::ostringstream out;
        for (const auto& [id, n] : count)
            if (n > 1) out << id << " x" << n << " ";
        return out.str();
    }
    // The kinds of the player's worn items by slot, then of its carried
    // items in order.
    static std::string playerItems() {
        ObjectPlayer* hero = GameData::instance().getPlayer();
        if (!hero) return "no player";
        std::ostringstream out;
        for (int slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot)
            if (ObjectItem* item = hero->getEquip(slot))
                out << "slot" << slot << "=" << item->getBaseId() << " ";
        out << "carries";
        for (LinkList<ObjectItem>* n = hero->getItemLink(); n; n = n->next)
            if (n->obj) out << " " << n->obj->getBaseId();
        return out.str();
    }
    static std::string load() {
        std::string message;
        return SaveData(1).loadGame(message) ? "loaded" : message;
    }
};

// A save whose script part makes an object the saved counter had not
// passed, then an item made after the load (worn by the player in its left
// hand, a bag where the new object is an item) and two more saves and loads.
TEST_F(SaveIds, ObjectsMadeWhileTheGameIsSavedKeepTheirIdsOwn) {
    struct Made {
        const char* what;
        const char* chunk;  // makes it, inside the hook (a hook: %s is what it makes)
    };
    const Made made[] = {
        {"an item on the floor", "C_GetItemFactory():createId(3):put(12, 12)"},
        {"an item given to the player",
         "C_GetPlayer():addItem(C_GetItemFactory():createId(3), false)"},
        {"a monster", "C_CreateNpc(1, C.Point(20, 12))"},
    };
    const Made hooks[] = {
        {"SerializeGame",
         "function SerializeGame(s) if s:isWrite() and not made then made = true %s end "
         "return true end"},
        {"SerializeDecorator",
         "function SerializeDecorator(chara, deco, s) "
         "if s:isWrite() and not made then made = true %s end return true end"},
    };
    for (const Made& hook : hooks) {
        for (const Made& m : made) {
            SCOPED_TRACE(std::string(hook.what) + ": " + m.what);
            manager_->clearAll();
            world().getFriendData().clear();
            ObjectBase::SetNextId(1);
            buildWorld();
            ObjectPlayer* hero = GameData::instance().getPlayer();
            ASSERT_NE(hero, nullptr);
            hero->addDecorator(new DecoLua());
            const std::string worn = playerItems().substr(0, playerItems().find("carries"));
            char chunk[512];
            std::snprintf(chunk, sizeof chunk, hook.chunk, m.chunk);
            // The player's decorator asks its hook at every save and load.
            ASSERT_EQ(run((std::string("made = nil function SerializeGame() return true end "
                                       "function SerializeDecorator() return true end ") +
                           chunk + " return 'ok'")
                              .c_str()),
                      "ok");
            ASSERT_EQ(run("return C.SaveData(1):saveGame(), made"), "true, true");
            ASSERT_EQ(load(), "loaded");
            EXPECT_EQ(sharedIds(), "") << "after the load";
            EXPECT_EQ(playerItems().substr(0, worn.size()), worn);
            ASSERT_EQ(run("local p, it = C_GetPlayer(), C_GetItemFactory():createId(2) "
                          "p:addItem(it, false) return p:equip(it, 1)"),
                      "true");
            EXPECT_EQ(sharedIds(), "") << "after an item was made";
            const std::string items = playerItems();
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                ASSERT_EQ(run("return C.SaveData(1):saveGame()"), "true");
                ASSERT_EQ(load(), "loaded");
                EXPECT_EQ(sharedIds(), "");
                EXPECT_EQ(playerItems(), items);
            }
        }
    }
}

// Saves of a program that gave an object made after a load the id of one
// it had loaded: the player's own worn item in the player file, a bag with
// its id on the floor of the floor file. Each link is made to the object of
// its own file, whatever the other holds.
TEST_F(SaveIds, AnIdTwoFilesGiveIsTheObjectOfEachFile) {
    ObjectBase::SetNextId(1);
    buildWorld();
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    ObjectItem* sword = hero->getEquip(ObjectChara::EQUIP_RIGHT);
    ASSERT_NE(sword, nullptr);
    const std::uint32_t next = ObjectBase::GetNextId();
    ObjectBase::SetNextId(sword->getId());
    ObjectItem* bag = make(3);
    ASSERT_TRUE(bag->put(12, 12));
    ObjectBase::SetNextId(next);
    const std::string items = playerItems();
    ASSERT_TRUE(SaveData(1).saveGame());
    manager_->clearAll();
    ASSERT_EQ(load(), "loaded");
    EXPECT_EQ(sharedIds(), "");
    EXPECT_EQ(playerItems(), items);
    std::vector<std::int32_t> floor;
    for (ObjectBase* o : cellList(12, 12))
        if (auto* item = dynamic_cast<ObjectItem*>(o)) floor.push_back(item->getBaseId());
    EXPECT_EQ(floor, std::vector<std::int32_t>{3}) << "the bag lies where it lay";
    EXPECT_EQ(ObjectLinker::instance().size(), 0u);
}

// What a script makes with a plain constructor and puts where a save goes:
// each either comes back whole from the save (the world described alike,
// every id once) or is refused at the call with an error naming why, and
// then the save and the load go on as if it had not been made.
TEST_F(SaveIds, EveryPlainObjectPlacedReadsBackOrIsRefusedAtTheCall) {
    struct Place {
        const char* name;
        const char* chunk;  // places `made`
        bool itemsOnly;
    };
    const Place places[] = {
        {"the floor",
         "if made.put then made:put(12, 12) else "
         "C_GetObjectManager():add(made) made:setPos(12, 12) end",
         false},
        {"the manager", "C_GetObjectManager():add(made)", false},
        {"the player", "C_GetPlayer():addItem(made, false)", true},
        {"worn", "C_GetPlayer():equip(made, 2)", true},
        {"a bag",
         "local bag = C_GetItemFactory():createId(3) bag:put(14, 14) "
         "bag:putInventory(made)",
         true},
        {"a clone", "C_GetItemFactory():createClone(made):put(15, 15)", true},
        {"a leash", "C_CreateNpc(1, C.Point(20, 20)):setLeash(made)", true},
        {"the player's item list", "made:addLinkSelf(C_GetPlayer():getItemLink())", true},
    };
    struct Made {
        const char* chunk;
        bool item;
        const char* refusal;  // the error's words where the place refuses it, or null
    };
    const Made constructors[] = {
        {"C.ObjectItem:new()", true, "an item with no kind cannot be saved"},
        {"C.ObjectAnim:new()", false, nullptr},
        {"C.ObjectBase:new()", false, nullptr},
        {"C.ObjectChara:new()", false, nullptr},
        {"C.ObjectPlayer:new()", false, nullptr},
    };
    for (const Made& m : constructors) {
        for (const Place& place : places) {
            if (place.itemsOnly && !m.item) continue;
            SCOPED_TRACE(std::string(m.chunk) + " to " + place.name);
            manager_->clearAll();
            world().getFriendData().clear();
            ObjectBase::SetNextId(1);
            buildWorld();
            const std::string untouched = describe();
            const std::string shown =
                run((std::string("made = ") + m.chunk + " " + place.chunk + " return 'placed'")
                        .c_str());
            const std::string before = describe();
            if (m.refusal) {
                EXPECT_NE(shown.find(m.refusal), std::string::npos) << shown;
                EXPECT_EQ(before.substr(0, untouched.size()), untouched);
            } else {
                ASSERT_EQ(shown, "placed");
                EXPECT_NE(before, untouched);
            }
            ASSERT_EQ(run("return C.SaveData(1):saveGame()"), "true");
            manager_->clearAll();
            ASSERT_EQ(load(), "loaded");
            EXPECT_EQ(describe(), before);
            EXPECT_EQ(sharedIds(), "");
            // One the call refused is still the script's: it deletes it (one
            // the program took is refused the delete and stays the world's).
            run("pcall(function() made:delete() end) made = nil collectgarbage()");
        }
    }
}

// A script's SetNextId gives an item made next the id of the sword the
// player wears; the item goes to the player. The file holds two objects of
// one id, as a program that let ids double wrote it: it reads, the later
// object taking a new id, the file's links by that id meaning the earlier
// (the worn sword), and both items come back to the player.
TEST_F(SaveIds, AnIdOneFileGivesTwiceReadsWithItsLinksToTheEarlier) {
    ObjectBase::SetNextId(1);
    buildWorld();
    ObjectPlayer* hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    const std::uint32_t sword = hero->getEquip(ObjectChara::EQUIP_RIGHT)->getId();
    char chunk[256];
    std::snprintf(chunk, sizeof chunk,
                  "C.ObjectBase:SetNextId(%u) local it = C_GetItemFactory():createId(3) "
                  "C_GetPlayer():addItem(it, false) return it:getId()",
                  static_cast<unsigned>(sword));
    ASSERT_EQ(run(chunk), std::to_string(sword));
    EXPECT_EQ(sharedIds(), std::to_string(sword) + " x2 ");
    const std::string items = playerItems();
    ASSERT_EQ(run("return C.SaveData(1):saveGame()"), "true");
    manager_->clearAll();
    ASSERT_EQ(load(), "loaded");
    EXPECT_EQ(sharedIds(), "");
    EXPECT_EQ(playerItems(), items);
    hero = GameData::instance().getPlayer();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getEquip(ObjectChara::EQUIP_RIGHT)->getId(), sword);
    EXPECT_EQ(GameData::instance().getObjectManager()->search(sword)->getId(), sword);
    EXPECT_EQ(ObjectLinker::instance().size(), 0u);
    // Saved and loaded again, it stays so.
    ASSERT_EQ(run("return C.SaveData(1):saveGame()"), "true");
    manager_->clearAll();
    ASSERT_EQ(load(), "loaded");
    EXPECT_EQ(playerItems(), items);
    EXPECT_EQ(sharedIds(), "");
}

// Objects made with a plain constructor before the adventure's counter
// was set back (at the title, or in an earlier adventure) join its manager
// later: each takes a new id where another object holds its id or the
// counter has still to give it, so nothing made later shares one, and the
// save reads back.
TEST_F(SaveIds, ObjectsKeptFromBeforeTheAdventureJoinWithIdsOfTheirOwn) {
    struct Kept {
        const char* name;
        std::uint32_t counterAtMaking;  // what the counter stood at when it was made
    };
    const Kept kept[] = {
        {"made at the title, its id given again to the player", 1},
        {"made in an earlier adventure, its id still to come", 100},
    };
    for (const char* ctor : {"C.ObjectAnim:new()", "C.ObjectBase:new()"}) {
        for (const Kept& k : kept) {
            SCOPED_TRACE(std::string(ctor) + " " + k.name);
            manager_->clearAll();
            world().getFriendData().clear();
            ObjectBase::SetNextId(k.counterAtMaking);
            ASSERT_EQ(run((std::string("kept = ") + ctor + " return kept:getId()").c_str()),
                      std::to_string(k.counterAtMaking));
            // The new adventure starts its count again.
            ObjectBase::SetNextId(1);
            buildWorld();
            ASSERT_EQ(
                run("C_GetObjectManager():add(kept) kept:setPos(3, 3) "
                    "for i = 1, 120 do C_GetItemFactory():createId(2):put(1 + i % 40, 20) end "
                    "return 'ok'"),
                "ok");
            EXPECT_EQ(sharedIds(), "");
            const std::string before = describe();
            ASSERT_EQ(run("return C.SaveData(1):saveGame()"), "true");
            manager_->clearAll();
            ASSERT_EQ(load(), "loaded");
            EXPECT_EQ(describe(), before);
            run("kept = nil collectgarbage()");
        }
    }
}

}  // namespace
