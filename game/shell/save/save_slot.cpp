#include "game/shell/save/save_slot.h"

#include <algorithm>
#include <string_view>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "game/shell/save/save_files.h"
#include "game/shell/save/save_run.h"
#include "game/shell/save/slot_commit.h"
#include "game/shell/save/version_read_back.h"
#include "game/shell/settings.h"
#include "game/world/common/version_file.h"

using save_files::kPlayerFile;
using save_files::kRetiredFile;

namespace {

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name the program writes into a slot folder: the player file (and its
// retired form), the log, the commit record, a floor ("<dungeon>NNN.dat")
// or character ("charaNNNNNNNN.dat") file, or a staged copy of one. Nothing
// else there is deleted.
bool ownFileName(std::string_view name) {
    if (name.ends_with(SlotCommit::kStageSuffix))
        name.remove_suffix(std::string_view(SlotCommit::kStageSuffix).size());
    if (name == kPlayerFile || name == kRetiredFile || name == "log.txt" ||
        name == SlotCommit::kRecordName)
        return true;
    constexpr std::string_view kDat = ".dat";
    return name.size() > 3 + kDat.size() && name.ends_with(kDat) &&
           isDigits(name.substr(name.size() - kDat.size() - 3, 3));
}

}  // namespace

std::string SaveSlot::folder() const {
    return save_files::slotFolder(id_);
}

std::string SaveSlot::playerPath() const {
    return folder() + "/" + kPlayerFile;
}

bool SaveSlot::recover(SlotCommit::Stop* stop) const {
    // Nothing is finished or cleared in a folder that is not the tree's.
    return qel::File::kind(folder()) != qel::FileKind::Folder ||
           SlotCommit::recover(folder(), stop);
}

std::string SaveSlot::committed(const std::string& path, bool* unread) const {
    if (unread) *unread = false;
    const std::string prefix = folder() + "/";
    if (!path.starts_with(prefix)) return path;
    return SlotCommit::committedPath(folder(), path.substr(prefix.size()), unread);
}

bool SaveSlot::holdsSave() const {
    if (qel::File::kind(folder()) != qel::FileKind::Folder) return false;
    // A recorded commit that cannot be finished yet is a save all the same.
    recover();
    return qel::File::exists(playerPath()) ||
           qel::File::exists(folder() + "/" + SlotCommit::kRecordName);
}

bool SaveSlot::foreign() const {
    const qel::FileKind kind = qel::File::kind(folder());
    if (kind == qel::FileKind::None) return false;
    std::vector<std::string> names;
    // A folder the program cannot open (no permission) could be neither
    // emptied for a new adventure nor saved into.
    if (kind == qel::FileKind::Folder && qel::File::listFiles(folder(), names)) return false;
    if (run_.firstForeignReport(id_))
        qel::logMessage(kind == qel::FileKind::Folder
                            ? "save: %s cannot be opened; it is left alone and no adventure "
                              "takes its number"
                            : "save: %s is not a folder (a link or another kind of file); it is "
                              "left alone and no adventure takes its number",
                        folder().c_str());
    return true;
}

bool SaveSlot::removeData() const {
    if (qel::File::kind(folder()) == qel::FileKind::None) return true;
    if (foreign()) return false;
    // A slot whose save this run could not read, or a newer version's, is
    // not deleted (no adventure of this run ended in it).
    if (run_.stopsSave(playerPath())) return false;
    recover();
    // The player file first: a removal cut off half way leaves no committed
    // save behind for the slot list to find again.
    for (const char* first : {kPlayerFile, kRetiredFile}) {
        const std::string path = folder() + "/" + first;
        if (qel::File::exists(path) && !qel::File::remove(path)) return false;
    }
    std::vector<std::string> files;
    if (!qel::File::listFiles(folder(), files)) return false;
    bool ok = true;
    for (const std::string& path : files) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // Only plain files of the program's own names: what anybody else
        // put here stays, and so does the folder.
        if (ownFileName(name) && qel::File::kind(path) == qel::FileKind::File)
            ok = qel::File::remove(path) && ok;
    }
    return qel::File::removeFolder(folder()) && ok;
}

bool SaveSlot::leftAsItIs() const {
    const std::string player = playerPath();
    if (!run_.keptWhy(player)) return false;
    bool unread = false;
    const std::string path = committed(player, &unread);
    if (unread) return true;
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) return run_.judge(file, path) == Unopened::Unread;
    // Read whole: a newer version's only when it reads back so.
    run_.forget(path);
    if (!file.serializeVersion() || file.getVersion() <= FILE_VERSION ||
        !VersionReadBack::player(file))
        return false;
    run_.keep(path, save_files::newerText(file.getVersion()));
    return true;
}

std::vector<std::int32_t> SaveSlot::savedSlots(SaveRun& run) {
    std::vector<std::string> paths;
    qel::File::listFiles(save_files::kRoot, paths);
    std::vector<std::int32_t> ids;
    for (const std::string& path : paths) {
        const std::int32_t id = save_files::slotIdOf(path.substr(path.find_last_of('/') + 1));
        if (id <= 0 || run.endPending(id)) continue;
        const SaveSlot slot(run, id);
        if (!slot.foreign() && slot.holdsSave()) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
