// Whether a save file of a version above the program's (its version just
// read) is a newer program's: it is only when the rest reads back whole
// under that version, every section in the framing this program writes;
// otherwise it is damaged, whatever its version field holds. The scripts'
// section is not read.
//
// What it does to the live world: the objects of a player, floor or
// character file are read the one way the program reads objects, into the
// live object manager, and removed again (LiveObjects::undoRead): the
// object linker is cleared, so the links of anything read before and not
// yet resolved go too (a read back comes before the caller reads anything
// of its own); each object the read added is removed as any deleted object
// is (its teardown runs); and the manager's removal queue is flushed, so
// whatever was queued for removal before goes now too. The player and the
// next object id are put back. Every other section (the world, the floor
// and its view, the item names, the slot list, the ranking, the anima set,
// the record) is read into records of its own that are dropped.
//
// What it keeps true: a read back leaves no object it read, no link it
// recorded and no value it read, whatever the file holds. Game thread.
#pragma once

#include <cstdint>
#include <string_view>

class VersionFile;

class VersionReadBack {
public:
    // A player file, after its version.
    static bool player(VersionFile& file);
    // A floor file, after its version: it must name the floor it is kept
    // as, `name` and `level`.
    static bool floor(VersionFile& file, std::string_view name, std::int64_t level);
    // A character file, after its version.
    static bool character(VersionFile& file);
    // The global record, after its version (no object in it); one marked
    // as holding no scripts' part ends with its program's part.
    static bool record(VersionFile& file);
};
