// The engine's files on POSIX: descriptors are the handles, replacing
// writes are flushed with fsync (the file, then its folder) before they
// count, and no descriptor leaks into child processes. A held folder is a
// descriptor of its own, and every call on a path below its name goes
// relative to it (openat, renameat, unlinkat, mkdirat, fstatat), so the
// folder's name is read once, when it is held.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/file/file_system.h"

namespace qel {

class PosixFileSystem final : public FileSystem {
public:
    // The one instance, for the program's entry to install.
    static PosixFileSystem& instance();

    bool exists(const std::string& path) override;
    Kind kind(const std::string& path) override;
    std::uint64_t linkCount(const std::string& path) override;
    bool readWhole(const std::string& path, std::vector<unsigned char>& out, bool followLinks,
                   std::uint64_t largest, ReadFailure& failure) override;
    std::FILE* openStream(const std::string& path, bool followLinks, std::uint64_t largest,
                          ReadFailure& failure) override;
    bool listFolder(const std::string& folder, std::vector<std::string>& names) override;
    using FileSystem::replaceable;
    bool replaceable(const std::string& path, WriteFailure& failure) override;
    std::string replaceTarget(const std::string& path) override;
    int createNew(const std::string& path, bool& taken, WriteFailure& failure) override;
    bool replace(int handle, const std::string& path, const std::string& target,
                 std::span<const unsigned char> data, WriteFailure& failure) override;
    int openAppend(const std::string& path, std::int64_t& length, bool ownOnly, bool& shared,
                   WriteFailure& failure) override;
    bool append(int handle, std::int64_t length, std::span<const unsigned char> data,
                WriteFailure& failure) override;
    void close(int handle) override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to, WriteFailure& failure) override;
    bool makeFolder(const std::string& path, WriteFailure& failure) override;
    bool removeFolder(const std::string& path) override;
    std::string processTag() override;
    bool identity(const std::string& path, Identity& id) override;
    std::string linkTarget(const std::string& path) override;
    bool holdFolder(const std::string& name, int handle) override;

private:
    struct Held;
    // A path as the calls take it: relative to a held folder's descriptor
    // (kept open for the call, even should the folder be let go
    // meanwhile), or as given (AT_FDCWD).
    struct At {
        std::shared_ptr<const Held> held;
        int folder;
        std::string path;
    };
    At at(const std::string& path);
    // The one open of readWhole and openStream: the regular file at `path`
    // of at most `largest` bytes, opened without waiting (non-blocking) and
    // judged on what was opened; its descriptor and `size`, or -1 with
    // `failure` telling why.
    int openToRead(const std::string& path, bool followLinks, std::uint64_t largest,
                   std::uint64_t& size, ReadFailure& failure);
    // The folder holding the entry at `path`, flushed so that a rename or
    // a new entry there reaches the disc.
    void syncFolderOf(const std::string& path);

    std::mutex heldLock_;
    std::vector<std::shared_ptr<const Held>> held_;
};

}  // namespace qel
