/*
 * Records, for each numbered read of a file, which saved ids the reader had to replace and which
 * later objects shared a saved id, all in one process-wide list. File scopes nest: each one saves
 * the enclosing number on construction and restores it on destruction. Lookups scan the list
 * linearly, and nothing is forgotten until clear.
 */
#include "game/world/objects/saved_ids.h"

#include <vector>

namespace {

// One record. A twin entry holds a later sharer's id in newId, and renumbered lookups skip it.
struct Entry {
    std::uint32_t file;
    std::uint32_t savedId;
    std::uint32_t newId;
    bool twin;
};

std::uint32_t g_current = 0;
std::uint32_t g_files = 0;

std::vector<Entry>& entries() {
    // Allocated once and never deleted, so the list stays usable regardless of static destruction
    // order.
    static auto* list = new std::vector<Entry>();
    return *list;
}

}  // namespace

SavedIds::File::File() : previous_(g_current) {
    // 0 stays "no file" when the count wraps.
    g_files = g_files + 1 == 0 ? 1 : g_files + 1;
    number_ = g_files;
    g_current = number_;
}

SavedIds::File::~File() {
    // Restores the enclosing file's number, so File scopes must end in the reverse order of their
    // start.
    g_current = previous_;
}

void SavedIds::File::renumbered(std::uint32_t savedId, std::uint32_t newId) const {
    entries().push_back({number_, savedId, newId, false});
}

void SavedIds::File::twin(std::uint32_t savedId, std::uint32_t id) const {
    entries().push_back({number_, savedId, id, true});
}

std::uint32_t SavedIds::currentFile() {
    return g_current;
}

std::optional<std::uint32_t> SavedIds::renumbered(std::uint32_t file, std::uint32_t savedId) {
    // File 0 means no file was being read, so it never matches an entry.
    if (file == 0) return std::nullopt;
    for (const Entry& e : entries())
        if (e.file == file && e.savedId == savedId && !e.twin) return e.newId;
    return std::nullopt;
}

std::vector<std::uint32_t> SavedIds::twins(std::uint32_t file, std::uint32_t savedId) {
    std::vector<std::uint32_t> ids;
    if (file == 0) return ids;
    for (const Entry& e : entries())
        if (e.file == file && e.savedId == savedId && e.twin) ids.push_back(e.newId);
    return ids;
}

// Searches every file's entries, renumbered and twins alike, and returns the saved id of the first
// match.
std::uint32_t SavedIds::savedIdOf(std::uint32_t id) {
    for (const Entry& e : entries())
        if (e.newId == id) return e.savedId;
    return id;
}

void SavedIds::clear() {
    entries().clear();
}
