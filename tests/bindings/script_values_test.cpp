// What a script holds of the program's objects once the program deletes
// them. The table below has one row for every class the bindings register,
// found in the registration itself, so a class bound without a row fails
// here: the row makes a value of the class the way the program hands it out
// (the object itself, or a view into an object), deletes what it stands for
// the way the program does, and the value must then be a deleted-object
// value that raises the deleted-object error.
#include <gtest/gtest.h>
#include <tolua++.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/script/identity_record.h"
#include "engine/script/sys_lua.h"
#include "game/data/action.h"
#include "game/data/effect_name_list.h"
#include "game/data/item_base.h"
#include "game/data/package_writer.h"
#include "game/data/skill.h"
#include "game/data/spell.h"
#include "game/data/sub_icon_list.h"
#include "game/shell/opening_param.h"
#include "game/shell/save/save_data.h"
#include "game/shell/turn_manager.h"
#include "game/shell/ui/task_anima_list.h"
#include "game/shell/ui/task_cursor.h"
#include "game/shell/ui/task_item_list.h"
#include "game/shell/ui/task_menu.h"
#include "game/shell/ui/task_name.h"
#include "game/shell/ui/task_status_view.h"
#include "game/shell/ui/task_window.h"
#include "game/world/acquire_skill.h"
#include "game/world/anima.h"
#include "game/world/class_base.h"
#include "game/world/command.h"
#include "game/world/common/lua_serializer.h"
#include "game/world/common/version_file.h"
#include "game/world/damage.h"
#include "game/world/deco_lua.h"
#include "game/world/enemy_maker.h"
#include "game/world/friend_data.h"
#include "game/world/global_record.h"
#include "game/world/item_factory.h"
#include "game/world/localize.h"
#include "game/world/map/create_dungeon.h"
#include "game/world/map/tile.h"
#include "game/world/npc_base.h"
#include "game/world/npc_factory.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/objects/ai_target.h"
#include "game/world/objects/field_view.h"
#include "game/world/objects/object_effect.h"
#include "game/world/objects/object_gimmick.h"
#include "game/world/objects/object_trap.h"
#include "game/world/race_base.h"
#include "game/world/ranking.h"
#include "game/world/save_file_list.h"
#include "game/world/world.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/world/object_fixture.h"

namespace {

// What a row makes: `made` is pushed to the script under its class name,
// and `drop` deletes what the held value stands for as the program does.
struct Made {
    // The pointer pushed to the script under `type`; the test never frees it directly, only
    // through `drop`, which may free something else that it depends on.
    void* object;
    // The class name passed to pushScriptObject, which can differ from the row's class: the Tile
    // row pushes a Dungeon and reaches a Tile only through its view expression.
    const char* type;
    // Called once per row, after the script's `made` global has been cleared, so that only `held`
    // still refers to the row's objects when they go.
    std::function<void()> drop;
};

// A noView entry leaves both members null, and the test skips it on its reason before either one
// is read.
struct Row {
    // The value the script holds, from `made` (a Lua expression).
    const char* view;
    // Takes the fixture's ObjectManager so that map objects can be registered in it; makers that
    // don't need it ignore the argument.
    std::function<Made(ObjectManager&)> make;
};

// A class of the program made and deleted by it.
template <class T>
std::function<Made(ObjectManager&)> program(const char* type) {
    // The lambda captures the class-name pointer by value; every caller passes a string literal,
    // so the pointer stays valid when the maker runs later.
    return [type](ObjectManager&) {
        // Made with its default constructor and later dropped with a plain delete, the only way
        // these classes are deleted here.
        T* object = new T();
        // The drop captures the raw pointer, so calling it twice would delete twice; the test
        // calls it exactly once.
        return Made{object, type, [object] { delete object; }};
    };
}

// A map object in the game's manager: it goes by kill and exeRemove.
template <class T>
std::function<Made(ObjectManager&)> mapObject(const char* type) {
    // The drop captures the manager by reference, so the manager must still be alive when drop
    // runs; the fixture's manager_ lasts for the whole test.
    return [type](ObjectManager& manager) {
        T* object = new T();
        // Adding the object to the manager gives exeRemove something to remove, which is how the
        // drop deletes it.
        manager.add(object);
        return Made{object, type, [object, &manager] {
                        // kill comes before exeRemove; the test relies on exeRemove, run after the
                        // kill, to delete the object.
                        object->kill();
                        manager.exeRemove();
                    }};
    };
}

// A character carrying a script decorator, freed from its manager.
Made charaWithDecorator(ObjectManager& manager) {
    // Serves the CharaDecorator row, whose view made:searchDecoId(0) looks up the decorator added
    // below. Its drop removes the whole character.
    auto* chara = new ObjectChara();
    manager.add(chara);
    // Without this decorator, searchDecoId(0) would have nothing to hand out, and the row could
    // not check that the view goes with the character.
    chara->addDecorator(new DecoLua());
    return Made{chara, "ObjectChara", [chara, &manager] {
                    chara->kill();
                    manager.exeRemove();
                }};
}

// A script decorator on a character's chain, which goes with the character.
Made linkedDecorator(ObjectManager& manager) {
    // Pushes the decorator, not the character, for the VirtualChara row's made:getInner(). The
    // drop kills only the character, so the row checks that the decorator's view goes with the
    // character carrying it.
    auto* chara = new ObjectChara();
    auto* decorator = new DecoLua();
    manager.add(chara);
    chara->addDecorator(decorator);
    return Made{decorator, "DecoLua", [chara, &manager] {
                    chara->kill();
                    manager.exeRemove();
                }};
}

// An item carried by a character: the item goes, with its node.
Made carriedItem(ObjectManager& manager) {
    // The character is pushed, but the drop kills only the item. The LinkList<ObjectItem> row
    // views made:getItemLink(), so it checks that the item's link node is deleted when the item
    // leaves while the character stays.
    auto* chara = new ObjectChara();
    auto* item = new ObjectItem();
    manager.add(chara);
    manager.add(item);
    chara->addItem(item);
    return Made{chara, "ObjectChara", [item, &manager] {
                    item->kill();
                    manager.exeRemove();
                }};
}

// The drop deletes the tool before the dungeon it was built on, so the tool is never left pointing
// at a freed dungeon.
Made dungeonTool(ObjectManager&) {
    auto* dungeon = new Dungeon();
    auto* tool = new CreateDungeon(dungeon);
    return Made{tool, "CreateDungeon", [tool, dungeon] {
                    delete tool;
                    delete dungeon;
                }};
}

// Shared by three rows: FieldView itself, made:getInfo(1, 1) and that INFO's _chipLight. The view
// is deleted before its dungeon, as in dungeonTool.
Made fieldView(ObjectManager& manager) {
    auto* dungeon = new Dungeon();
    auto* view = new FieldView(dungeon, &manager);
    return Made{view, "FieldView", [view, dungeon] {
                    delete view;
                    delete dungeon;
                }};
}

// Holds one entry, so that the EffectNameList::Data row's made:get(0) has an element to view.
Made effectNames(ObjectManager&) {
    auto* list = new EffectNameList();
    list->add(1, "name", qel::Color::WHITE);
    return Made{list, "EffectNameList", [list] { delete list; }};
}

// Holds one entry for the SubIconList::Data row's made:get(0), as in effectNames.
Made subIcons(ObjectManager&) {
    auto* list = new SubIconList();
    list->add(1, qel::Point(1, 2), qel::Color::WHITE);
    return Made{list, "SubIconList", [list] { delete list; }};
}

// Made with a null argument; the test only pushes it and deletes it, and calls none of its methods
// from Lua.
Made serializer(ObjectManager&) {
    auto* out = new LuaSerializer(nullptr);
    return Made{out, "LuaSerializer", [out] { delete out; }};
}

// The path is captured by copy, because the maker runs after `table` has returned and its argument
// is gone.
std::function<Made(ObjectManager&)> writer(const std::string& path) {
    return [path](ObjectManager&) {
        auto* out = new PackageWriter(path);
        return Made{out, "PackageWriter", [out] { delete out; }};
    };
}

Made ranking(ObjectManager&) {
    auto* record = new RankingData("name", 1);
    return Made{record, "RankingData", [record] { delete record; }};
}

Made saveData(ObjectManager&) {
    auto* save = new SaveData(1);
    return Made{save, "SaveData", [save] { delete save; }};
}

Made turns(ObjectManager& manager) {
    // Built on the fixture's manager with a null second argument; the test only pushes it and
    // deletes it.
    auto* task = new TurnManager(&manager, nullptr);
    return Made{task, "TurnManager", [task] { delete task; }};
}

// The view into `made` each class is handed out as, and how it is made;
// classes only ever handed over as copies the script owns (or only made by
// scripts) say why instead, with no maker.
struct Entry {
    // The view expression and its maker; both stay null when noViewBecause is set.
    Row row;
    // Non-null marks a class that is registered but never pushed; the text explains why.
    const char* noViewBecause = nullptr;
};

// Moves the maker into the row; a row built here always has a view and a maker.
Entry held(const char* view, std::function<Made(ObjectManager&)> make) {
    return {Row{view, std::move(make)}, nullptr};
}
// Gives an empty row, which the test never calls because it checks the reason first.
Entry noView(const char* because) {
    return {Row{nullptr, nullptr}, because};
}

// The keys must match registry names exactly, without the "const " form, so a misspelled key both
// leaves its class with "no row" and shows up as a stale row. The scratch path is used only by the
// PackageWriter row.
std::map<std::string, Entry> table(const std::string& scratchFile) {
    return {
        // The object model's classes, as the program makes and deletes them.
        {"ObjectBase", held("made", mapObject<ObjectBase>("ObjectBase"))},
        {"ObjectAnim", held("made", mapObject<ObjectAnim>("ObjectAnim"))},
        {"ObjectChara", held("made", mapObject<ObjectChara>("ObjectChara"))},
        {"ObjectPlayer", held("made", mapObject<ObjectPlayer>("ObjectPlayer"))},
        {"ObjectNpc", held("made", mapObject<ObjectNpc>("ObjectNpc"))},
        {"ObjectItem", held("made", mapObject<ObjectItem>("ObjectItem"))},
        {"ObjectEffect", held("made", mapObject<ObjectEffect>("ObjectEffect"))},
        {"ObjectGimmick", held("made", mapObject<ObjectGimmick>("ObjectGimmick"))},
        {"ObjectTrap", held("made", mapObject<ObjectTrap>("ObjectTrap"))},
        {"VirtualChara", held("made:getInner()", &linkedDecorator)},
        {"CharaDecorator", held("made:searchDecoId(0)", &charaWithDecorator)},
        {"DecoLua", held("made", program<DecoLua>("DecoLua"))},
        {"Command", held("made", program<Command>("Command"))},
        {"Damage", held("made", program<Damage>("Damage"))},
        {"AITarget", held("made", program<AITarget>("AITarget"))},
        {"AcquireSkill", held("made", program<AcquireSkill>("AcquireSkill"))},
        {"Action", held("made", program<Action>("Action"))},
        {"Skill", held("made", program<Skill>("Skill"))},
        {"Spell", held("made", program<Spell>("Spell"))},
        {"Anima", held("made", program<Anima>("Anima"))},
        {"ItemBase", held("made", program<ItemBase>("ItemBase"))},
        {"ItemName", held("made:getItemName()", program<ItemBase>("ItemBase"))},
        {"NpcBase", held("made", program<NpcBase>("NpcBase"))},
        {"RaceBase", held("made", program<RaceBase>("RaceBase"))},
        {"ClassBase", held("made", program<ClassBase>("ClassBase"))},
        {"ItemFactory", held("made", program<ItemFactory>("ItemFactory"))},
        {"NpcFactory", held("made", program<NpcFactory>("NpcFactory"))},
        {"EnemyMaker", held("made", program<EnemyMaker>("EnemyMaker"))},
        {"Dungeon", held("made", program<Dungeon>("Dungeon"))},
        {"Tile", held("made:getTile(0, 0)", program<Dungeon>("Dungeon"))},
        {"CreateDungeon", held("made", &dungeonTool)},
        {"FieldView", held("made", &fieldView)},
        {"FieldView::INFO", held("made:getInfo(1, 1)", &fieldView)},
        {"FieldView::INFO::CHIP", held("made:getInfo(1, 1)._chipLight", &fieldView)},
        {"World", held("made", program<World>("World"))},
        {"ObjectManager", held("made", program<ObjectManager>("ObjectManager"))},
        {"FriendData", held("made", program<FriendData>("FriendData"))},
        {"GlobalRecord", held("made", program<GlobalRecord>("GlobalRecord"))},
        {"Ranking", held("made", program<Ranking>("Ranking"))},
        {"RankingData", held("made", &ranking)},
        {"SaveFileList", held("made", program<SaveFileList>("SaveFileList"))},
        {"SaveData", held("made", &saveData)},
        {"OpeningParam", held("made", program<OpeningParam>("OpeningParam"))},
        {"Localize", held("made", program<Localize>("Localize"))},
        {"LuaSerializer", held("made", &serializer)},
        {"PackageWriter", held("made", writer(scratchFile))},
        {"EffectNameList", held("made", &effectNames)},
        {"EffectNameList::Data", held("made:get(0)", &effectNames)},
        {"SubIconList", held("made", &subIcons)},
        {"SubIconList::Data", held("made:get(0)", &subIcons)},
        {"TurnManager", held("made", &turns)},
        {"TaskMenu", held("made", program<TaskMenu>("TaskMenu"))},
        {"TaskWindow", held("made", program<TaskWindow>("TaskWindow"))},
        {"TaskName", held("made", program<TaskName>("TaskName"))},
        {"TaskCursor", held("made", program<TaskCursor>("TaskCursor"))},
        {"TaskStatusView", held("made", program<TaskStatusView>("TaskStatusView"))},
        {"TaskItemList", held("made", program<TaskItemList>("TaskItemList"))},
        {"TaskAnimaList", held("made", program<TaskAnimaList>("TaskAnimaList"))},
        // Values handed out as views into an object, which go with it.
        {"Point", held("made:getPos()", mapObject<ObjectBase>("ObjectBase"))},
        {"Color", held("made:getColor()", mapObject<ObjectBase>("ObjectBase"))},
        {"ObjectBase::INFO", held("made:getInfo()", mapObject<ObjectBase>("ObjectBase"))},
        {"EquipFlag", held("made:getEquipFlag()", mapObject<ObjectPlayer>("ObjectPlayer"))},
        {"Status", held("made:getUpStatus()", program<DecoLua>("DecoLua"))},
        {"Dice", held("made:damageDice()", program<NpcBase>("NpcBase"))},
        {"ItemMaterial", held("made:eat()", program<NpcBase>("NpcBase"))},
        {"NpcBase::AiFlag", held("made:aiFlag()", program<NpcBase>("NpcBase"))},
        {"TARGET_FLAG", held("made:target()", program<Action>("Action"))},
        {"DAMAGE_TYPE", held("made._type", program<Damage>("Damage"))},
        {"Skill::LevelData", held("made:levelData(0)", program<Skill>("Skill"))},
        {"LinkList<ObjectBase>", held("made:getLinkAll()", mapObject<ObjectBase>("ObjectBase"))},
        {"LinkList<ObjectItem>", held("made:getItemLink()", &carriedItem)},
        // Only copies, constants or the script's own.
        {"Vector2",
         noView("handed out by value, and as constants that live as long as the program")},
        {"Race", noView("handed out by value")},
        {"Tile::INFO", noView("handed out by value")},
        {"ObjectItem::STATE", noView("handed out by value")},
        {"AcquireSkill::DATA", noView("indexing reads a copy the script owns")},
        {"CreateDungeon::SHOP", noView("made by scripts and filled by the program")},
        {"CreateDungeon::ROOM_INFO", noView("made by scripts and filled by the program")},
        {"FullTimeEffect", noView("its objects are constants that live as long as the program")},
        {"Core", noView("a base: nothing is handed out under this name alone")},
        {"CoreStruct", noView("a base: nothing is handed out under this name alone")},
        {"TaskBase", noView("a base: nothing is handed out under this name alone")},
        {"DECO_LIST", noView("made by scripts and filled by the program")},
        {"Matrix", noView("named only as an argument's type: no value of it is handed out")},
        {"QEL_STR", noView("named only as an argument's type: no value of it is handed out")},
    };
}

// Every class the bindings registered: the names tolua++ keeps both ways in
// the registry (name -> metatable and metatable -> name), const forms aside.
std::set<std::string> registeredClasses(lua_State* L) {
    // Walks the registry with lua_next. A name counts only if registry[name] is a table and
    // registry[that table] is the same string, for example registry["Tile"] = mt and registry[mt]
    // = "Tile".
    std::set<std::string> names;
    // A nil key starts the traversal at the registry's first entry.
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {  // key value
        // Only string keys that lead to tables can be class names; every other entry skips
        // straight to the pop at the end of the loop.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            lua_pushvalue(L, -1);              // +1 mt
            // Pushes registry[mt], so the stack is key, mt, name, and the key now sits at -3.
            lua_rawget(L, LUA_REGISTRYINDEX);  // registry[mt]
            // rawequal ensures that the reverse entry names this very key, not some other class
            // sharing the table.
            if (lua_type(L, -1) == LUA_TSTRING && lua_rawequal(L, -1, -3)) {
                const std::string name = lua_tostring(L, -1);
                // rfind(prefix, 0) != 0 means the name does not start with the prefix, so "const"
                // forms and tolua_ internal names are left out.
                if (name.rfind("const ", 0) != 0 && name.rfind("tolua_", 0) != 0)
                    names.insert(name);
            }
            // Pops registry[mt], leaving key and value for the pop below.
            lua_pop(L, 1);
        }
        lua_pop(L, 1);  // the value; the key stays for lua_next
    }
    return names;
}

class ScriptValues : public ObjectFixture {
protected:
    // startBoundLua runs the bindings' registration on the shared SysLua state; if it fails, the
    // test stops before any row runs.
    void SetUp() override {
        ObjectFixture::SetUp();
        ASSERT_TRUE(startBoundLua(lua()));
    }
    void TearDown() override {
        // Clears both globals left by a failed row and runs the collector twice, so no script
        // value outlives the fixture's objects, which go in the teardown that follows.
        run("made = nil held = nil collectgarbage() collectgarbage()");
        ObjectFixture::TearDown();
    }
    // Every call reaches the same SysLua instance, so a global set by one row stays visible until
    // it is cleared.
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    static lua_State* L() { return lua().state(); }
    // Returns the chunk's results as text; as the expectations show, an uncaught error comes back
    // as "error: " followed by the message.
    static std::string run(const char* chunk) { return lua_runner::run(L(), chunk); }
};

TEST_F(ScriptValues, EveryBoundClassGivesTheDeletedObjectErrorOnceTheProgramDeletesIt) {
    // The file name only gives the PackageWriter row a path inside the fixture's scratch area.
    const std::map<std::string, Entry> rows = table(scratch_.file("unused.pak"));
    const std::set<std::string> classes = registeredClasses(L());
    // Guards against a registry walk that finds nearly nothing and would let the loop pass without
    // checking anything.
    ASSERT_GT(classes.size(), 60u);
    for (const std::string& name : classes) {
        SCOPED_TRACE(name);
        const auto found = rows.find(name);
        // A registered class with no row fails, but the loop goes on, so one run lists every class
        // that is missing.
        if (found == rows.end()) {
            ADD_FAILURE() << "no row for the bound class " << name
                          << ": say how the program hands it out and deletes it";
            continue;
        }
        const Entry& entry = found->second;
        if (entry.noViewBecause) continue;
        // The maker runs only for rows that have a view, and each row gets fresh objects.
        const Made made = entry.row.make(*manager_);
        // Pushes the raw pointer under the maker's type; lua_setglobal then pops it into `made`.
        qel::pushScriptObject(L(), made.object, made.type);  // +1
        lua_setglobal(L(), "made");                          // -1
        // For the Tile row, the chunk is "held = made:getTile(0, 0) return tolua.type(held)".
        const std::string hold =
            std::string("held = ") + entry.row.view + " return tolua.type(held)";
        const std::string type = run(hold.c_str());
        // A view may come back const, for example "const Tile", and both forms count as the row's
        // class.
        EXPECT_TRUE(type == name || type == "const " + name) << "the row holds a " << type;
        // Clears `made` first, so that after the drop only `held` refers to anything the row made.
        run("made = nil");
        made.drop();
        // After the drop, tolua reports the held value as a deleted object.
        EXPECT_EQ(run("return tolua.type(held)"), "deleted object");
        // Any field access on the held value must raise the deleted-object error, which run shows
        // with its "error: " prefix.
        EXPECT_EQ(run("return held.anything"), "error: attempt to use a deleted object");
        // Drops the dead value before the next row reuses the global.
        run("held = nil");
    }
    // The reverse check: each row must name a registered class, so a class that was renamed or
    // removed leaves a stale row that fails.
    for (const auto& [name, entry] : rows) EXPECT_TRUE(classes.count(name)) << "stale row " << name;
}

}  // namespace
