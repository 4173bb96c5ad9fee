/*
 * Tells whether the sections after a save file's version read back whole by reading each into
 * local records that are dropped on return. Reads that create objects go through leavingNothing,
 * which notes the player, the next object id and the live objects, runs the read, then undoes it.
 */
#include "game/shell/save/version_read_back.h"

#include <memory>
#include <set>
#include <string>

#include "game/shell/save/live_objects.h"
#include "game/world/common/version_file.h"
#include "game/world/game_data.h"
#include "game/world/item_factory.h"
#include "game/world/ranking.h"
#include "game/world/save_file_list.h"
#include "game/world/world.h"

namespace {

GameData& game() {
    return GameData::instance();
}

// Runs a read of objects that leaves nothing: what it added goes again,
// and the player and the next object id are the ones they were.
template <class Read>
bool leavingNothing(Read read) {
    // Taken before the read, because a player read replaces the player and each object read
    // advances the id.
    ObjectPlayer* const player = game().getPlayer();
    const std::uint32_t nextId = ObjectBase::GetNextId();
    const std::set<ObjectBase*> before = LiveObjects::now();
    // The result is kept while the undo below runs, whether the read succeeded or stopped partway.
    const bool whole = read();
    LiveObjects::undoRead(before);
    // A player read took the part for a moment.
    game().setPlayer(player);
    ObjectBase::SetNextId(nextId);
    return whole;
}

}  // namespace

bool VersionReadBack::player(VersionFile& file) {
    std::uint32_t nextId = 0;
    const auto world = std::make_unique<World>();
    std::string name;
    std::uint32_t floor = 0;
    // The && chain stops at the first section that fails, so no later section is read.
    return leavingNothing([&] {
        return file.serialize(nextId) && world->serialize(file) &&
               game().getObjectManager()->readObjects(file) &&
               ItemFactory::instance().readsBack(file) && file.serializeString(name) &&
               file.serialize(floor);
    });
}

bool VersionReadBack::floor(VersionFile& file, std::string_view name, std::int64_t level) {
    std::uint32_t turn = 0;
    const auto dungeon = std::make_unique<Dungeon>();
    const auto view = std::make_unique<FieldView>(dungeon.get(), game().getObjectManager());
    return leavingNothing([&] {
        // The floor's own tag and level must match where it is kept: a file naming level 3, kept
        // as level 4, fails here.
        return file.serialize(turn) && dungeon->serialize(file) && dungeon->getTag() == name &&
               dungeon->getLevel() == level && view->serialize(file) &&
               game().getObjectManager()->readObjects(file);
    });
}

bool VersionReadBack::character(VersionFile& file) {
    return leavingNothing([&] { return game().getObjectManager()->readObjects(file); });
}

bool VersionReadBack::record(VersionFile& file) {
    SaveFileList list;
    Ranking ranking;
    const auto world = std::make_unique<World>();
    GlobalRecord record;
    bool scriptsUnwritten = false;
    // A record marked as holding no scripts' part must end exactly after the record, so any
    // trailing byte fails it.
    return list.serialize(file, scriptsUnwritten) && ranking.serialize(file) &&
           world->serializeAnima(file) && record.serialize(file) &&
           (!scriptsUnwritten || file.tell() == file.getSize());
}
