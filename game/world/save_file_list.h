// The save slots in display order, the most recently made or renamed
// first, each an id (the number of its folder) and a name. Kept in the
// global record file.
//
// What it keeps true: ids are unique and at least 1 for the slots this
// list makes; an index outside the list answers none. A new slot never
// takes the folder of a committed save, named or not (the global record may
// be lost or older than the slot), nor a folder that is no plain folder of
// the save tree: its folder holds at most leftovers of a save that never
// counted, and is emptied before the slot is handed out. A removed slot's
// number is taken by no new slot until a list without it has been saved,
// and its save counts until then; its folder goes with that save, so a stop
// in between leaves the slot listed with its save or gone with it. The save
// code installs how folders are probed, emptied and retired. A failed read
// leaves the list as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/script_object.h"

namespace qel {
class File;
}

class SaveFileList : public qel::ScriptObject {
public:
    // What the list asks of the slot folders: `remove` deletes every file
    // of a slot's folder and the folder (true on success); `holdsSave`
    // tells whether the folder holds a committed save (or one retired whose
    // removal no saved list has confirmed yet); `foreign` whether
    // something other than a plain folder is in the folder's place (never
    // used); `retire` has a removed slot's files deleted once a list
    // without it is saved. Unset, nothing is
    // removed and no folder holds a save or is foreign.
    struct SlotFolders {
        bool (*remove)(std::int32_t id) = nullptr;
        bool (*holdsSave)(std::int32_t id) = nullptr;
        bool (*foreign)(std::int32_t id) = nullptr;
        void (*retire)(std::int32_t id) = nullptr;
    };
    static void setSlotFolders(SlotFolders folders);

    struct Entry {
        std::int32_t id;
        std::string name;
    };

    SaveFileList() = default;

    QEL_CLASS(SaveFileList, qel::ScriptObject, qel::Pool::SmallRecords);

    std::int32_t getDataNum() const { return static_cast<std::int32_t>(entries_.size()); }
    // Null outside 0..count-1.
    const Entry* getEntry(std::int64_t index) const;
    const char* getName(std::int64_t index) const;
    bool hasId(std::int32_t id) const;

    // The smallest id from 1 that no slot has and whose folder holds no
    // committed save, put first with `name`; its folder is emptied.
    // Returns the id.
    std::int32_t newData(std::string_view name);
    // Names a slot found on the disc that the list does not name: it is put
    // first. False (nothing changes) for an id below 1 or one named already.
    bool adoptData(std::int32_t id, std::string_view name);
    // Renames the slot and moves it first; false when there is none.
    bool updateData(std::int32_t id, std::string_view name);
    // Removes the slot and retires its files; false when there is none.
    bool removeData(std::int32_t id);
    // Merges the entries naming one id (the first stays) and drops those
    // whose folder holds no committed save, touching no folder: the ids
    // dropped, each once.
    std::vector<std::int32_t> dropUnsaved();
    void clear() { entries_.clear(); }

    // u32 count, then u32 id and the NUL-terminated name per slot in list
    // order; reads in the read modes, writes otherwise. No list is 2^31
    // slots long (nor would one fit in a file the save tree takes), so no
    // file ever held a count with its top bit set: that bit carries one flag
    // of the file around the list, `flag` (written, or as read), which
    // older files read as clear.
    static constexpr std::uint32_t kFlagBit = 0x80000000u;
    bool serialize(qel::File& file, bool& flag);
    // The list on its own, its flag clear (one set does not read).
    bool serialize(qel::File& file) {
        bool flag = false;
        return serialize(file, flag) && !flag;
    }

private:
    std::vector<Entry> entries_;
};
