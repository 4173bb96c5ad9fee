#include "game/shell/save/slot_commit.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "engine/file/string_util.h"

namespace {

SlotCommit::StepHook g_stepHook = nullptr;

void step(const char* name) {
    if (g_stepHook) g_stepHook(name);
}

// A plain file name of the slot folder: the record names nothing else.
bool plainName(std::string_view name) {
    return SlotCommit::nameFault(name).empty() && name != ".";
}

std::string baseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What a commit record holds: its names, "end" last; anything else is not
// a record the program wrote (one is written whole or not at all, so that
// only guards against strangers). A record that could not be read at all
// (an I/O error, a refused open) is neither: it may hold a commit in force.
enum class Record { Read, Foreign, Unread };

Record readRecord(const std::string& path, std::vector<std::string>& names,
                  qel::ReadFailure* why = nullptr) {
    qel::File in(path, qel::File::MODE_READ);
    if (!in.isOpen()) {
        const qel::ReadFailure failure = in.readFailure();
        if (why) *why = failure;
        if (failure == qel::ReadFailure::Missing || failure == qel::ReadFailure::TooLarge)
            return Record::Foreign;
        // Every access to the slot reads it again: told once.
        static std::set<std::string> told;
        if (told.insert(path).second)
            qel::logMessage(
                "save: %s could not be read (%s); it is left as it is and no save of its folder "
                "is made until it can be",
                path.c_str(), qel::File::unreadReason(failure, qel::ReadKind::Other).c_str());
        return Record::Unread;
    }
    std::string line;
    while (in.readUntil('\n', line)) {
        if (line == "end") return Record::Read;
        if (!plainName(line)) return Record::Foreign;
        names.push_back(line);
    }
    return Record::Foreign;
}

}  // namespace

namespace {

// The code ("0x0A") of a control byte, else empty.
std::string controlCode(unsigned char c) {
    if (c >= 0x20 && c != 0x7F) return {};
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return code;
}

}  // namespace

std::string SlotCommit::nameFault(std::string_view name) {
    if (name.empty()) return "empty";
    // Byte by byte: the record splits its lines and the file system its
    // folders on bytes, whatever character a byte seems to belong to (a
    // lead byte followed by a line feed is no character at all).
    for (const char c : name) {
        if (std::string code = controlCode(static_cast<unsigned char>(c)); !code.empty())
            return code;
        if (c == '/') return "/";
    }
    // A '\\' that is the second byte of a two-byte character ("ソ") is
    // part of it; a lone one would be taken for a separator.
    for (std::size_t at = 0, size = 0; at < name.size(); at += size) {
        size = qel::sjisCharSize(name, at);
        if (size == 1 && name[at] == '\\') return "\\";
    }
    // '.' is never the second byte of a two-byte character.
    if (name.find("..") != std::string_view::npos) return "..";
    return {};
}

std::string SlotCommit::spelled(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        const std::string code = controlCode(static_cast<unsigned char>(c));
        shown += code.empty() ? std::string(1, c) : "<" + code + ">";
    }
    return shown;
}

void SlotCommit::setStepHook(StepHook hook) {
    g_stepHook = hook;
}

SlotCommit::~SlotCommit() {
    if (!done_) abandon();
}

std::string SlotCommit::stagePath(const std::string& name) const {
    return folder_ + "/" + name + kStageSuffix;
}

void SlotCommit::staged(const std::string& name) {
    names_.push_back(name);
    step("stage");
}

std::string SlotCommit::recordPath(const std::string& folder) {
    return folder + "/" + kRecordName;
}

void SlotCommit::abandon() {
    for (const std::string& name : names_) qel::File::remove(stagePath(name));
    names_.clear();
}

bool SlotCommit::commit() {
    done_ = true;
    // A name the record cannot hold would be read back as a stranger's
    // record and the new files dropped: nothing is committed instead.
    for (const std::string& name : names_) {
        if (!plainName(name)) {
            abandon();
            return false;
        }
    }
    {
        qel::File record(folder_ + "/" + kRecordName, qel::File::MODE_WRITE);
        std::string text;
        for (const std::string& name : names_) text += name + "\n";
        text += "end\n";
        const bool ok = record.isOpen() && record.write(text.data(), text.size());
        if (!ok || !record.close()) {
            failure_ = record.writeFailure();
            if (failure_ == qel::WriteFailure::None) failure_ = qel::WriteFailure::Shortage;
            abandon();
            return false;
        }
    }
    step("record");
    return recover(folder_, &stop_);
}

std::string SlotCommit::committedPath(const std::string& folder, const std::string& name,
                                      bool* unread) {
    if (unread) *unread = false;
    const std::string path = folder + "/" + name;
    const std::string record = folder + "/" + kRecordName;
    if (qel::File::kind(record) != qel::FileKind::File) return path;
    std::vector<std::string> names;
    const std::string staged = path + kStageSuffix;
    const Record read = readRecord(record, names);
    if (read == Record::Unread) {
        if (unread) *unread = true;
        return path;
    }
    if (read == Record::Read && std::find(names.begin(), names.end(), name) != names.end() &&
        qel::File::kind(staged) == qel::FileKind::File)
        return staged;
    return path;
}

bool SlotCommit::recover(const std::string& folder, Stop* stop) {
    const std::string recordPath = folder + "/" + kRecordName;
    Stop stopped{recordPath};
    const auto fail = [&] {
        if (stop) *stop = stopped;
        return false;
    };
    if (const qel::FileKind kind = qel::File::kind(recordPath);
        kind != qel::FileKind::None && kind != qel::FileKind::File) {
        // Not a record the program wrote, and nothing it may delete.
        qel::logMessage(
            "save: %s is not a plain file; it is left alone and no save of its "
            "folder is made until it is gone",
            recordPath.c_str());
        stopped.read = qel::ReadFailure::NotPlain;
        return fail();
    }
    if (qel::File::exists(recordPath)) {
        std::vector<std::string> names;
        const Record read = readRecord(recordPath, names, &stopped.read);
        // Whether the record puts the staged files in force is not known:
        // nothing is renamed or deleted until it can be read.
        if (read == Record::Unread) return fail();
        if (read == Record::Read) {
            for (const std::string& name : names) {
                const std::string staged = folder + "/" + name + kStageSuffix;
                // A staged file already renamed is gone: that name is done.
                if (!qel::File::exists(staged)) continue;
                if (!qel::File::rename(staged, folder + "/" + name, &stopped.write)) {
                    stopped.path = folder + "/" + name;
                    return fail();
                }
                step("rename");
            }
        }
        // A removal that failed tells no reason: the record is named.
        if (!qel::File::remove(recordPath)) return fail();
        step("done");
    }
    // Without a record nothing staged counts: a save was cut off before it.
    // Only what a commit stages goes (every staged name is a ".dat" file).
    std::vector<std::string> files;
    qel::File::listFiles(folder, files);
    const std::string staged = std::string(".dat") + kStageSuffix;
    for (const std::string& path : files) {
        const std::string name = baseName(path);
        if (name.size() > staged.size() && name.ends_with(staged)) qel::File::remove(path);
    }
    qel::File::removeTemporaries(folder);
    return true;
}
