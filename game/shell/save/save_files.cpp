#include "game/shell/save/save_files.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "engine/script/sys_lua.h"
#include "engine/system/message_box.h"
#include "game/shell/settings.h"
#include "game/world/common/lua_serializer.h"
#include "game/world/common/script_call.h"
#include "game/world/common/script_callbacks.h"
#include "game/world/common/version_file.h"

namespace save_files {

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    // The terminator goes into the string's own one past its end.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

std::string slotFolder(std::int64_t id) {
    return format("%s/data%02d", kRoot, static_cast<int>(id));
}

std::string logPath(std::int64_t id) {
    return slotFolder(id) + "/log.txt";
}

std::string globalPath() {
    return format("%s/global.dat", kRoot);
}

void showError(const std::string& text) {
    qel::MessageBox::show(text.c_str(), kCaption);
}

std::string versionText(const char* pattern, std::uint32_t saved) {
    return format(pattern, saved * 0.01, FILE_VERSION * 0.01);
}

std::string newerText(std::uint32_t version) {
    return format("was written by a newer version (%.2f; this one is %.2f)", version * 0.01,
                  FILE_VERSION * 0.01);
}

std::string openFailed(const char* pattern, const std::string& path,
                       qel::FileSystem::WriteFailure failure) {
    const std::string text = format(pattern, path.c_str());
    if (failure == qel::FileSystem::WriteFailure::None) return text;
    return text + " (" + qel::File::failureText(failure) + ")";
}

std::string writeFailed(const char* pattern, const std::string& path,
                        qel::FileSystem::WriteFailure failure) {
    // A file system that gave no reason failed all the same.
    if (failure == qel::FileSystem::WriteFailure::None)
        failure = qel::FileSystem::WriteFailure::IoError;
    return format(pattern, path.c_str(), qel::File::failureText(failure));
}

std::string readFailed(const char* pattern, const std::string& path,
                       qel::FileSystem::ReadFailure failure) {
    const std::string text = format(pattern, path.c_str());
    if (failure == qel::FileSystem::ReadFailure::None) return text;
    return text + " (" + qel::File::failureText(failure) + ")";
}

void folderFailed(SaveRun& run, const std::string& path, qel::FileSystem::WriteFailure failure) {
    if (failure != qel::FileSystem::WriteFailure::Gone) {
        showError(writeFailed(kFolderFailedAt, path, failure));
        return;
    }
    // Nothing can be saved until the program starts again: every save
    // would meet it, and the player hears of it once.
    qel::logMessage(
        "save: the save folder %s went away (deleted, or moved to another disc); nothing is "
        "saved",
        kRoot);
    if (run.tellFolderGone()) showError(format(kFolderGone, kRoot));
}

bool stopsSave(SaveRun& run, const std::string& path, const std::string& box) {
    // A refusal with no box leaves the player still to be told.
    bool tell = false;
    if (!run.stopsSave(path, box.empty() ? nullptr : &tell)) return false;
    if (tell) showError(box);
    return true;
}

bool startWrite(VersionFile& file) {
    file.setVersion(FILE_VERSION);
    return file.serializeVersion();
}

bool runSerializer(SaveRun& run, const ScriptCallback& callback, VersionFile& file) {
    qel::SysLua& lua = qel::SysLua::instance();
    if (!lua.state()) return true;
    // Asked with no script block: under a heap the scripts filled, content
    // without this part is still saved. A question that fails (a metatable
    // on the globals whose look-up raises for a name it does not know, or
    // a full heap under one) is no script part: the program's own part is
    // written, and the failure named once.
    const std::optional<bool> defined = lua.isFunction(callback.name);
    if (!defined) {
        const char* why = lua.lastError();
        if (run.firstQuestionReport(callback.name))
            qel::logMessage(
                "%s: the question whether the scripts define it failed (%s): taken as "
                "not defined",
                callback.name, why ? why : "no answer");
        return true;
    }
    if (!*defined) return true;
    LuaSerializer serializer(&file);
    ScriptCall call(callback);
    const bool answer = call.temporary(&serializer, "LuaSerializer").askBoolean();
    return call.ran() && answer && !serializer.failed();
}

std::string refusedName(const std::string& staged, const std::string& path) {
    const qel::FileKind kind = qel::File::kind(staged);
    return kind == qel::FileKind::None || kind == qel::FileKind::File ? path : staged;
}

std::int32_t slotIdOf(std::string_view name) {
    constexpr std::string_view kPrefix = "data";
    if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + 2 ||
        name.size() > kPrefix.size() + 9)
        return 0;
    std::int32_t id = 0;
    for (const char c : name.substr(kPrefix.size())) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + (c - '0');
    }
    return id > 0 && format("data%02d", id) == name ? id : 0;
}

}  // namespace save_files
