/*
 * Maintains the ordered slot list and consults the folder hooks installed through setSlotFolders,
 * which are held in one file-scope SlotFolders shared by all lists. Making, renaming and adopting
 * a slot put it first. New ids are found by probing upward from 1 past listed ids, folders holding
 * a save and foreign folders. Removal hands the id to the retire hook. dropUnsaved rebuilds the
 * list against holdsSave, and serialize packs a flag into the top bit of the slot count.
 */
#include "game/world/save_file_list.h"

#include <algorithm>

#include "engine/file/file.h"

namespace {
// Each hook left null is skipped wherever it is called.
SaveFileList::SlotFolders g_folders;

std::string plainName(std::string_view name) {
    // Names stop at their first NUL, so a padded name is stored plain.
    return std::string(name.substr(0, name.find('\0')));
}

}  // namespace

void SaveFileList::setSlotFolders(SlotFolders folders) {
    g_folders = folders;
}

const SaveFileList::Entry* SaveFileList::getEntry(std::int64_t index) const {
    if (index < 0 || index >= getDataNum()) return nullptr;
    return &entries_[static_cast<std::size_t>(index)];
}

const char* SaveFileList::getName(std::int64_t index) const {
    const Entry* entry = getEntry(index);
    return entry ? entry->name.c_str() : nullptr;
}

bool SaveFileList::hasId(std::int32_t id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& e) { return e.id == id; });
}

std::int32_t SaveFileList::newData(std::string_view name) {
    std::int32_t id = 1;
    // Probing stops at the first id that none of the checks rejects. For example, with ids 1 and 3
    // listed and folder 2 holding a save, the result is 4.
    while (hasId(id) || (g_folders.holdsSave && g_folders.holdsSave(id)) ||
           (g_folders.foreign && g_folders.foreign(id)))
        ++id;
    entries_.insert(entries_.begin(), Entry{id, plainName(name)});
    if (g_folders.remove) g_folders.remove(id);
    return id;
}

bool SaveFileList::adoptData(std::int32_t id, std::string_view name) {
    // Adopting touches no folder: the slot's files found on disc are kept as they are.
    if (id < 1 || hasId(id)) return false;
    entries_.insert(entries_.begin(), Entry{id, plainName(name)});
    return true;
}

bool SaveFileList::updateData(std::int32_t id, std::string_view name) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    // Erasing and then inserting at the front moves the slot first while keeping its id.
    entries_.erase(it);
    entries_.insert(entries_.begin(), Entry{id, plainName(name)});
    return true;
}

bool SaveFileList::removeData(std::int32_t id) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    if (g_folders.retire) g_folders.retire(id);
    return true;
}

std::vector<std::int32_t> SaveFileList::dropUnsaved() {
    std::vector<std::int32_t> dropped;
    std::vector<Entry> kept;
    for (Entry& entry : entries_) {
        // seen catches a later duplicate of a kept id and gone a later duplicate of a dropped one,
        // so each id is decided once, by its first entry. Entries 5, 5, 7 with folder 7 unsaved
        // give the list 5 and the result [7].
        const bool seen =
            std::any_of(kept.begin(), kept.end(), [&](const Entry& e) { return e.id == entry.id; });
        const bool gone = std::find(dropped.begin(), dropped.end(), entry.id) != dropped.end();
        if (seen || gone) continue;
        // With no holdsSave hook installed, every entry is kept.
        if (g_folders.holdsSave && !g_folders.holdsSave(entry.id)) {
            dropped.push_back(entry.id);
        } else {
            // Moving is allowed because entries_ is replaced by kept right after the loop.
            kept.push_back(std::move(entry));
        }
    }
    entries_.swap(kept);
    return dropped;
}

bool SaveFileList::serialize(qel::File& file, bool& flag) {
    if (file.isWriteMode()) {
        // A count reaching the flag bit could not be told apart from the flag, so writing refuses
        // it.
        if (entries_.size() >= kFlagBit) return false;
        std::uint32_t count = static_cast<std::uint32_t>(entries_.size());
        if (flag) count |= kFlagBit;
        bool ok = file.serialize(count);
        for (Entry& entry : entries_) {
            std::uint32_t id = static_cast<std::uint32_t>(entry.id);
            // Once ok is false, short-circuiting skips the remaining entries.
            ok = ok && file.serialize(id) && file.writeString(entry.name);
        }
        return ok;
    }
    std::uint32_t count = 0;
    if (!file.serialize(count)) return false;
    // A read count of 0x80000003 means three slots with the flag set.
    const bool flagged = (count & kFlagBit) != 0;
    count &= ~kFlagBit;
    std::vector<Entry> read;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        std::string name;
        if (!file.serialize(id) || !file.serializeString(name)) return false;
        read.push_back({static_cast<std::int32_t>(id), std::move(name)});
    }
    // The list and flag change only after every slot was read, so a failed read leaves both as
    // they were.
    entries_.swap(read);
    flag = flagged;
    return true;
}
