// One slot folder of the save tree ("save/dataNN") as the disc holds it:
// its commit finished or cleared before any access (SlotCommit), the file
// holding a name's committed bytes, whether it holds a save, whether
// something else stands in the folder's place, its removal, and whether
// this run leaves its save as it is. The slot's own files (the player file
// with its floor, the floors, the characters, the log) are read and
// written by SaveData above; the global record (SaveRecord) asks these
// questions of the slots it lists.
//
// What it keeps true: only names the program writes are deleted from a
// slot folder, only plain files, and nothing in a folder that is not a
// plain folder of the tree (a link, a plain file, one the program cannot
// open: reported once, and its number taken by no new adventure). A save
// this run keeps (SaveRun: it could not be read, or a newer version wrote
// it) is never deleted. It keeps no state: what the run knows is the
// SaveRun handed in. Game thread (the boot reads the record on its own
// thread while nothing else runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/shell/save/slot_commit.h"

class SaveRun;

class SaveSlot {
public:
    SaveSlot(SaveRun& run, std::int32_t id) : run_(run), id_(id) {}

    // "save/dataNN".
    std::string folder() const;
    // The slot's player file.
    std::string playerPath() const;

    // Finishes or clears a cut-off commit of the slot (nothing in a folder
    // that is not the tree's); false when a recorded one cannot be
    // finished or its record read, `stop` (when given) telling where and
    // why.
    bool recover(SlotCommit::Stop* stop = nullptr) const;
    // The file of the slot folder holding `path`'s committed bytes (a staged
    // copy while a recorded commit cannot be finished); an empty path or
    // one outside the folder as it is. `unread` tells a commit record that
    // could not be read, which leaves it unknown.
    std::string committed(const std::string& path, bool* unread = nullptr) const;
    // Whether the folder holds a committed save (a cut-off commit is
    // finished or cleared first).
    bool holdsSave() const;
    // Whether something other than a plain folder the program can open is
    // in the folder's place (reported the first time it is seen).
    bool foreign() const;
    // Every file of the folder the program writes, then the folder;
    // nothing when the folder is not a plain folder of the tree, or its
    // save is one this run keeps.
    bool removeData() const;
    // Whether this run leaves the slot's files as they are: its player file
    // could not be read, or was a newer version's. It is read again first:
    // a read that succeeds ends that.
    bool leftAsItIs() const;

    // The ids of the slot folders holding a committed save, ascending,
    // leaving out those an ended slots' commit still names.
    static std::vector<std::int32_t> savedSlots(SaveRun& run);

private:
    SaveRun& run_;
    std::int32_t id_;
};
