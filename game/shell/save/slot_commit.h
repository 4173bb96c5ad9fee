// Commits files of one slot folder as a group, so that a slot never holds
// the new player file with the old floor (or the reverse), whatever stops
// the program in between.
//
// A group commit runs in steps:
//   1. each file is staged: written whole and synced as "<name>.new";
//   2. the commit record "commit.lst" (the names, one a line, then "end") is
//      written and synced: from here the new files count;
//   3. each staged file is renamed over its name;
//   4. the record is removed.
// recover() (run before anything else touches the slot) finishes steps 3
// and 4 when a record is there, and otherwise deletes what a cut-off save
// staged, together with the hidden temporaries of cut-off replaces. A
// record it cannot read (the disc failing it, not a stranger's bytes) is
// left with everything it may name until a read succeeds.
//
// What it keeps true: before the record exists the old files are whole and
// untouched; once it exists every access sees the new files (through the
// staged ones, committedPath, while the renames cannot be made). Game
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/file/file.h"
#include "engine/file/file_system.h"

class SlotCommit {
public:
    static constexpr const char* kRecordName = "commit.lst";
    static constexpr const char* kStageSuffix = ".new";
    // The longest name of a file the slot folder commits: its staged copy
    // is replaced through a temporary of its own.
    static constexpr std::size_t kLongestName =
        qel::File::kLongestReplacedName - std::char_traits<char>::length(kStageSuffix);

    // Where a recover stopped, for the player: the file and why (a rename
    // or the record's removal that failed: `write`; the record that could
    // not be read, or something other than a plain file in its place:
    // `read`).
    struct Stop {
        std::string path;
        qel::FileSystem::WriteFailure write = qel::FileSystem::WriteFailure::None;
        qel::FileSystem::ReadFailure read = qel::FileSystem::ReadFailure::None;
    };

    // Told after each step ("stage", "record", "rename", "done"): the place
    // where a test stops the program.
    using StepHook = void (*)(const char* step);
    static void setStepHook(StepHook hook);

    // Why `name` cannot be a file of the slot folder: the character that
    // keeps it out ("0x0A" for a control character, "/", "\\", ".."), or
    // "empty"; an empty text when it can. Control bytes and '/' are refused
    // wherever they stand, even after a Shift-JIS lead byte; a '\\' that is
    // the second byte of a two-byte character is part of it.
    static std::string nameFault(std::string_view name);
    // The name with each control byte spelled as its code
    // ("<0x0A>"), for showing.
    static std::string spelled(std::string_view name);

    // `folder` is the slot folder, without a trailing separator.
    explicit SlotCommit(std::string folder) : folder_(std::move(folder)) {}
    ~SlotCommit();
    SlotCommit(const SlotCommit&) = delete;
    SlotCommit& operator=(const SlotCommit&) = delete;

    // Where to write the staged copy of `name`.
    std::string stagePath(const std::string& name) const;
    // `name` was staged (its file reached the disc).
    void staged(const std::string& name);
    // Steps 2 to 4. False when a name cannot stand in the record or the
    // record could not be written (the staged files are deleted and the old
    // files stay), or a rename failed (the record stays, and the next
    // recover finishes the commit).
    bool commit();
    // Why the commit record could not be written (None when it was, or
    // when the commit failed otherwise).
    qel::FileSystem::WriteFailure failure() const { return failure_; }
    // Where the commit stopped once its record was written (a rename that
    // failed), as recover tells it.
    const Stop& stop() const { return stop_; }

    // Finishes a recorded commit or deletes leftovers. False when a
    // recorded commit could not be finished, the record could not be read
    // (an I/O error, a refused open: everything is left as it is, logged),
    // or something other than a plain file is in the record's place (left
    // alone, logged): no commit can be made until then. `stop`, when
    // given, then tells where and why.
    static bool recover(const std::string& folder, Stop* stop = nullptr);
    // The file holding `name`'s committed bytes: its staged copy while a
    // recorded commit that names it could not be finished (recover failed
    // at its rename), else the file itself. Reads go there, so that no
    // access meets the old file the record has replaced. While the record
    // cannot be read which one holds them is not known: `unread` tells.
    static std::string committedPath(const std::string& folder, const std::string& name,
                                     bool* unread = nullptr);
    static std::string recordPath(const std::string& folder);

private:
    void abandon();

    std::string folder_;
    std::vector<std::string> names_;
    bool done_ = false;
    qel::FileSystem::WriteFailure failure_ = qel::FileSystem::WriteFailure::None;
    Stop stop_;
};
