// The ids objects were saved under, where the object reader had to give one
// another id: its saved id was held by another object of the world. The
// reader numbers each file it reads (a File scope); what the file's objects
// record to be relinked names the file's own objects by their saved ids,
// and the relinking asks here which object a file's saved id now is.
//
// What it keeps true:
//   - A file's number is never 0 (0: no file being read) and no two files
//     read since the last clear share one.
//   - An entry names the new id, never the object: one that left the world
//     is found by no lookup, and nothing here can point at freed memory.
//   - A file may give one id to two objects (a script's SetNextId made
//     them share it): its links by that id mean the earlier; the later
//     ones are twins, which no lookup of renumbered gives.
//   - Entries stay past the relinking, until the next load starts: a
//     reader asking which object it read by its saved id finds it after
//     the relinking too.
// Game thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class SavedIds {
public:
    // While one lives, the objects read are one file's; the file read
    // before it, if any, is current again as it ends.
    class File {
    public:
        File();
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        // The object saved in this file as `savedId` now has `newId`.
        void renumbered(std::uint32_t savedId, std::uint32_t newId) const;
        // A later object this file saved as `savedId` too (the file's links
        // by that id mean the earlier) now has `id`.
        void twin(std::uint32_t savedId, std::uint32_t id) const;

    private:
        std::uint32_t number_;
        std::uint32_t previous_;
    };

    // The file being read, 0 when none is.
    static std::uint32_t currentFile();
    // The id the object `file` saved as `savedId` now has, when the reader
    // gave it another.
    static std::optional<std::uint32_t> renumbered(std::uint32_t file, std::uint32_t savedId);
    // The ids of the later objects `file` saved as `savedId` too, in the
    // order they were read.
    static std::vector<std::uint32_t> twins(std::uint32_t file, std::uint32_t savedId);
    // The id the object now holding `id` was saved under: `id` itself
    // unless the reader gave it `id` in place of its saved one.
    static std::uint32_t savedIdOf(std::uint32_t id);
    // Forgets every entry (as a load starts: ObjectLinker::clear).
    static void clear();
};
