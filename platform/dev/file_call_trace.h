// QEL_FILE_TRACE=file: every call of the engine's files that changes the
// disc (a file created, replaced or appended to, removed or renamed, a
// folder made or removed) is counted and written to that file as it starts,
// one line each: "<n> <call> <path>". QEL_KILL_AT_FILE_CALL=n kills the
// process (SIGKILL, nothing flushed or cleaned) just before call n: with the
// trace of a whole run, a test stops the real program at each such call in
// turn and shows what the next start makes of the disc.
//
// QEL_FAIL_FILE_CALLS=rule,rule... makes calls fail as a full disc or a
// refused folder would, so that a kill can follow a failure: a rule
// "onto:<path end>:<n>" fails the first n replaces or renames whose target
// path ends so (the data never takes the target's place, the call tells
// of no space; the trace line ends in " failed"), "list:<path end>:<n>" the first n listings of
// such a folder; n 0 fails every one. Calls are counted and killed as usual. Whole reads of such a
// file fail as a failing disc or a crowded process makes them: "eio:<path end>:<n>" with an I/O
// error after the open (the file is opened and read, its bytes dropped), "eacces:..." with the open
// refused, "emfile:..." with no descriptor to spare. A read is no changing
// call: it is not counted, but a failed one writes the uncounted line
// "- <rule> read <path> failed".
//
// What it keeps true: the calls reach the wrapped file system unchanged,
// unless a rule fails them; the trace is appended and flushed line by line,
// so a line is whole even when the kill follows it. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file/forwarding_file_system.h"

namespace qel {

class FileCallTrace final : public ForwardingFileSystem {
public:
    // `tracePath` empty writes no trace; `killAt` 0 kills never.
    FileCallTrace(FileSystem& inner, std::string tracePath, std::uint64_t killAt)
        : ForwardingFileSystem(inner), tracePath_(std::move(tracePath)), killAt_(killAt) {}

    // The rules of QEL_FAIL_FILE_CALLS; false (nothing set) for a text that
    // is none.
    bool setFailures(const std::string& rules);

    bool readWhole(const std::string& path, std::vector<unsigned char>& out, bool followLinks,
                   std::uint64_t largest, ReadFailure& failure) override;
    bool listFolder(const std::string& folder, std::vector<std::string>& names) override;
    int createNew(const std::string& path, bool& taken, WriteFailure& failure) override;
    bool replace(int handle, const std::string& path, const std::string& target,
                 std::span<const unsigned char> data, WriteFailure& failure) override;
    int openAppend(const std::string& path, std::int64_t& length, bool ownOnly, bool& shared,
                   WriteFailure& failure) override;
    bool append(int handle, std::int64_t length, std::span<const unsigned char> data,
                WriteFailure& failure) override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to, WriteFailure& failure) override;
    bool makeFolder(const std::string& path, WriteFailure& failure) override;
    bool removeFolder(const std::string& path) override;

private:
    struct Failure {
        std::string call;  // "onto", "list", "eio", "eacces" or "emfile"
        std::string pathEnd;
        std::uint64_t left;  // 0: every call
        bool always;
    };

    // Counts the call, writes its line, and kills the process at its turn.
    void changing(const char* call, const std::string& path, bool failed = false);
    // Whether a rule fails this call (and uses up one of its failures).
    bool fails(const char* call, const std::string& path);
    // Writes an uncounted line to the trace.
    void note(const std::string& line);

    std::mutex failuresLock_;
    std::vector<Failure> failures_;

    std::string tracePath_;
    std::uint64_t killAt_;
    std::atomic<std::uint64_t> calls_{0};
};

}  // namespace qel
