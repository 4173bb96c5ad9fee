// The slot and global files over any bytes. The first byte picks the file:
// 0 a game (a u32 length, that many bytes of player file, the rest its
// floor "cave" 2), 1 the global record, 2 a character file of id 1. The
// bytes are plain and stored scrambled, as the game stores them. The item
// and monster kinds are the save tests' (reloaded for each input, as a
// load changes what the kinds' names are known as), so the items and
// monsters of their saves are read and linked.
//   - A refused game names its reason and leaves no object and no pending
//     link; a loaded one saves and loads again. A refused character file
//     leaves no object either.
//   - After every load the holder links are whole: a worn item names the
//     character that wears it in exactly one slot, a leashed item the
//     monster that leashes it, and the other way round; none names an
//     object outside the world. Every item has one holder at most (the
//     floor, the character that carries or wears it, the item it lies in),
//     and no item lies inside itself at any depth. Deleting the characters,
//     then the items (or the items first: the input's length is even or
//     odd), leaves no link naming what went.
//   - No block of any pool outlives the input.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/system/message_box.h"
#include "game/shell/save/save_data.h"
#include "game/shell/settings.h"
#include "game/shell/task_field.h"
#include "game/world/game_data.h"
#include "game/world/item_factory.h"
#include "game/world/npc_factory.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/object_manager.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/game/shell/save/save_kinds.h"

namespace {

// The saves go to "save" of the working folder: a private one for the run,
// entered for each input only (the replay names its inputs relative to the
// folder it was started in).
class PrivateFolder {
public:
    PrivateFolder() : previous_(std::filesystem::current_path()) {
        // Plain storage: the exit handler that removes the folder runs after
        // every static object is gone.
        static char folder[4096] = {};
        if (folder[0] == '\0') {
            qel::MessageBox::setSink([](const std::string&, const std::string&) {});
            const std::string pattern =
                (std::filesystem::temp_directory_path() / "qel_save_fuzz_XXXXXX").string();
            if (pattern.size() >= sizeof folder) std::abort();
            pattern.copy(folder, pattern.size());
            if (!::mkdtemp(folder)) std::abort();
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            });
        }
        std::filesystem::current_path(folder);
    }
    ~PrivateFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

void put(const std::string& path, std::string_view bytes) {
    qel::File out(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
    out.write(bytes.data(), bytes.size());
    out.close();
}

std::vector<ObjectBase*> objects(ObjectManager& manager) {
    std::vector<ObjectBase*> out;
    for (ObjectBase* object : *manager.getLinkAllRoot()) out.push_back(object);
    return out;
}

// Both sides of every equipment slot and leash agree, and every object a
// link names is in the world. Pointers are looked up before they are
// followed, so a link to a freed object fails here in any build.
void requireWholeLinks(ObjectManager& manager) {
    using qel::fuzz::require;
    const std::vector<ObjectBase*> all = objects(manager);
    const std::set<ObjectBase*> world(all.begin(), all.end());
    auto inWorld = [&](const ObjectBase* object) {
        return world.count(const_cast<ObjectBase*>(object)) == 1;
    };
    for (ObjectBase* object : all) {
        if (auto* chara = dynamic_cast<ObjectChara*>(object)) {
            for (std::int32_t slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot) {
                ObjectItem* item = chara->getEquip(slot);
                if (!item) continue;
                require(inWorld(item), "a worn item is in the world");
                require(item->getEquipChara() == chara, "a worn item names its wearer");
                for (std::int32_t other = 0; other < slot; ++other)
                    require(chara->getEquip(other) != item, "an item is worn in one slot");
            }
        }
        if (auto* npc = dynamic_cast<ObjectNpc*>(object); npc && npc->getLeash()) {
            require(inWorld(npc->getLeash()), "a leashed item is in the world");
            require(npc->getLeash()->getBindChara() == npc, "a leashed item names its monster");
        }
        if (auto* item = dynamic_cast<ObjectItem*>(object)) {
            if (ObjectBase* wearer = item->getEquipChara()) {
                require(inWorld(wearer), "a wearer is in the world");
                auto* chara = dynamic_cast<ObjectChara*>(wearer);
                bool worn = false;
                for (std::int32_t slot = 0; chara && slot < ObjectChara::EQUIP_POS_MAX; ++slot)
                    worn = worn || chara->getEquip(slot) == item;
                require(worn, "the wearer an item names wears it");
            }
            if (ObjectBase* binder = item->getBindChara()) {
                require(inWorld(binder), "a leashing monster is in the world");
                auto* npc = dynamic_cast<ObjectNpc*>(binder);
                require(npc && npc->getLeash() == item, "the monster an item names leashes it");
            }
        }
    }
}

// Every item has one holder at most: the floor it stands on, the character
// whose items it is among or who wears it, or the item it lies in; and
// following the items an item lies in never comes back to it.
void requireOneHolder(ObjectManager& manager) {
    using qel::fuzz::require;
    const std::vector<ObjectBase*> all = objects(manager);
    // Who owns each list head: a character's items or an item's contents.
    std::map<const LinkList<ObjectItem>*, ObjectBase*> owners;
    for (ObjectBase* object : all) {
        if (auto* chara = dynamic_cast<ObjectChara*>(object); chara && chara->getItemLink())
            owners[chara->getItemLink()->prev] = chara;
        if (auto* item = dynamic_cast<ObjectItem*>(object)) owners[item->getInventoryRoot()] = item;
    }
    const ObjectBase* const floor = nullptr;
    for (ObjectBase* object : all) {
        auto* item = dynamic_cast<ObjectItem*>(object);
        if (!item) continue;
        std::set<const void*> holders;
        if (item->isStanding()) holders.insert(&floor);
        if (const LinkList<ObjectItem>* head = item->listHead()) {
            const auto owner = owners.find(head);
            holders.insert(owner == owners.end() ? static_cast<const void*>(head) : owner->second);
        }
        if (item->getEquipChara()) holders.insert(item->getEquipChara());
        require(holders.size() <= 1, "an item has one holder");
        std::set<const ObjectItem*> outer{item};
        for (const ObjectItem* at = item;;) {
            const auto owner = at->listHead() ? owners.find(at->listHead()) : owners.end();
            at = owner == owners.end() ? nullptr : dynamic_cast<ObjectItem*>(owner->second);
            if (!at) break;
            require(outer.insert(at).second, "no item lies inside itself");
        }
    }
}

// Every object of the world has an id of its own, and the counter gives
// none of them next.
void requireOwnIds(ObjectManager& manager) {
    using qel::fuzz::require;
    std::set<std::uint32_t> ids;
    for (ObjectBase* object : objects(manager))
        require(ids.insert(object->getId()).second, "every id is one object's");
    // (Once an object holds the highest id, the counter has started again.)
    require(!ids.contains(ObjectBase::GetNextId()) || *ids.rbegin() == UINT32_MAX,
            "the next id is no object's");
}

// Deletes the characters (wearers and monsters), then the items, or the
// other way round, checking the links of what is left after each.
void deleteHoldersAndCheck(ObjectManager& manager, bool charactersFirst) {
    auto isChara = [](ObjectBase* o) { return dynamic_cast<ObjectChara*>(o) != nullptr; };
    for (const bool charas : {charactersFirst, !charactersFirst}) {
        for (ObjectBase* object : objects(manager)) {
            if (isChara(object) == charas && (charas || dynamic_cast<ObjectItem*>(object)))
                manager.remove(object);
        }
        manager.exeRemove();
        requireWholeLinks(manager);
        requireOneHolder(manager);
    }
}

// The kinds' tables, written once into the working folder.
void loadKinds() {
    static bool written = false;
    if (!written) {
        put("items.dat", kItemHeader + saveItemRows());
        put("monsters.dat", saveMonsterTable());
        written = true;
    }
    char text[kLoadMessageSize] = {};
    qel::fuzz::require(ItemFactory::instance().loadFile(LoadMessage(text), "items.dat") &&
                           NpcFactory::instance().loadFile(LoadMessage(text), "monsters.dat"),
                       "the kinds load");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qel::fuzz;
    const PrivateFolder folder;
    FILE_VERSION = 109;
    GameData& game = GameData::instance();
    ObjectManager& manager = *game.getObjectManager();
    InputReader input(data, size);
    const std::uint8_t kind = input.byte() % 3;
    std::error_code ec;
    std::filesystem::remove_all("save", ec);
    std::filesystem::create_directories("save/data01");
    // Each input is a start of its own: nothing an earlier one refused
    // stays refused.
    SaveData::startRun();
    // The map view's registry is made at its first lookup and lives on.
    TaskField::current();
    loadKinds();
    const PoolBalance balance;
    {
        SaveData slot(1);
        if (kind == 0) {
            const std::uint32_t length = input.u32();
            put("save/data01/player.dat", input.bytes(length));
            put("save/data01/cave002.dat", input.rest());
            std::string message;
            if (slot.loadGame(message)) {
                requireWholeLinks(manager);
                requireOneHolder(manager);
                requireOwnIds(manager);
                require(slot.saveGame(SaveData::KEEP_ALL), "a loaded game saves");
                require(slot.loadGame(message), "and loads again");
                requireWholeLinks(manager);
                requireOneHolder(manager);
                requireOwnIds(manager);
                deleteHoldersAndCheck(manager, size % 2 == 0);
            } else {
                require(!message.empty(), "a refused game says why");
                require(manager.ownedCount() == 0, "a refused game leaves no object");
            }
        } else if (kind == 1) {
            put(SaveData::globalPath(), input.rest());
            if (SaveData::loadGlobal()) require(SaveData::saveGlobal(), "a loaded record saves");
        } else {
            put("save/data01/chara00000001.dat", input.rest());
            if (slot.loadCharacter(1)) {
                requireWholeLinks(manager);
                requireOneHolder(manager);
                requireOwnIds(manager);
                deleteHoldersAndCheck(manager, size % 2 == 0);
            } else {
                require(manager.ownedCount() == 0, "a refused character leaves no object");
            }
        }
        require(ObjectLinker::instance().size() == 0, "no link is left pending");
        manager.clearAll();
        // A floor read keeps its room list in the game's dungeon.
        game.getDungeon()->releaseRooms();
        game.getSaveFileList()->clear();
        game.getRanking()->clear();
    }
    balance.check();
    ItemFactory::instance().clear();
    NpcFactory::instance().clear();
    return 0;
}
