#include "game/shell/save/save_run.h"

#include <string_view>
#include <utility>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "game/shell/save/slot_commit.h"

namespace {

// The name a kept file is known by: a staged copy stands for the file its
// commit puts it in place as.
std::string keptName(const std::string& path) {
    const std::string_view staged = SlotCommit::kStageSuffix;
    return path.ends_with(staged) ? path.substr(0, path.size() - staged.size()) : path;
}

}  // namespace

void SaveRun::keep(const std::string& path, const std::string& why) {
    const auto [it, added] = kept_.try_emplace(keptName(path), Kept{why});
    // The same cause met again: what the player was told of it stands.
    if (!added && it->second.why == why) return;
    it->second = Kept{why};
    qel::logMessage("save: %s %s; it is left as it is and nothing is saved over it in this run",
                    path.c_str(), why.c_str());
}

bool SaveRun::tellKept(const std::string& path) {
    const auto it = kept_.find(keptName(path));
    return it != kept_.end() && !std::exchange(it->second.told, true);
}

void SaveRun::forget(const std::string& path) {
    kept_.erase(keptName(path));
}

const std::string* SaveRun::keptWhy(const std::string& path) const {
    const auto it = kept_.find(keptName(path));
    return it == kept_.end() ? nullptr : &it->second.why;
}

Unopened SaveRun::judge(const qel::File& file, const std::string& path) {
    const qel::ReadFailure failure = file.readFailure();
    if (failure == qel::ReadFailure::Missing) {
        forget(path);
        return Unopened::Missing;
    }
    if (failure == qel::ReadFailure::TooLarge) {
        forget(path);
        return Unopened::Damaged;
    }
    keep(path,
         "could not be read (" + qel::File::unreadReason(failure, qel::ReadKind::Other) + ")");
    return Unopened::Unread;
}

bool SaveRun::stopsSave(const std::string& path, bool* tell) {
    const auto it = kept_.find(keptName(path));
    if (it == kept_.end()) return false;
    qel::logMessage("save: not saved, as %s %s", path.c_str(), it->second.why.c_str());
    if (tell) *tell = !std::exchange(it->second.told, true);
    return true;
}

bool SaveRun::tellLogFailure() {
    return !std::exchange(logTold_, true);
}
