// The real file system with some of its changing calls refused, as a disc
// gone read-only, a full one or a file the program may no longer delete
// refuses them, and some whole reads failed, as a failing disc, a refused
// open or a process out of descriptors fails them: the saves' tests meet a
// failure, then go on with the next call. Installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "engine/file/file_system.h"
#include "platform/os/posix_file_system.h"

class FaultyFiles final : public qel::FileSystem {
public:
    enum class Call {
        Remove,   // a file deleted
        Rename,   // a file renamed onto the path (File::rename)
        Replace,  // a written file put in the path's place
        Read      // a file read whole (failing as refuseRead says)
    };

    FaultyFiles() { qel::FileSystem::install(this); }
    ~FaultyFiles() override { qel::FileSystem::install(&os_); }
    FaultyFiles(const FaultyFiles&) = delete;
    FaultyFiles& operator=(const FaultyFiles&) = delete;

    // Refuses the calls of `call` whose path (the target of a rename or a
    // replace) ends with `end`: the next `times` of them, or every one
    // (0). The refused call changes nothing.
    void refuse(Call call, std::string end, int times = 0) {
        rules_.push_back({call, std::move(end), times, times == 0});
    }
    // Fails whole reads of the files whose path ends with `end` with
    // `failure`: the next `times`, or every one (0).
    void refuseRead(std::string end, ReadFailure failure, int times = 0) {
        readFailure_ = failure;
        refuse(Call::Read, std::move(end), times);
    }
    // Every later call succeeds as the real one does.
    void heal() { rules_.clear(); }
    // How many calls a rule refused.
    int refused() const { return refused_; }

    bool exists(const std::string& path) override { return os_.exists(path); }
    Kind kind(const std::string& path) override { return os_.kind(path); }
    std::uint64_t linkCount(const std::string& path) override { return os_.linkCount(path); }
    bool readWhole(const std::string& path, std::vector<unsigned char>& out, bool followLinks,
                   std::uint64_t largest, ReadFailure& failure) override {
        if (fails(Call::Read, path)) {
            out.clear();
            failure = readFailure_;
            return false;
        }
        return os_.readWhole(path, out, followLinks, largest, failure);
    }
    std::FILE* openStream(const std::string& path, bool followLinks, std::uint64_t largest,
                          bool& tooLarge) override {
        return os_.openStream(path, followLinks, largest, tooLarge);
    }
    bool listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return os_.listFolder(folder, names);
    }
    bool replaceable(const std::string& path) override { return os_.replaceable(path); }
    std::string replaceTarget(const std::string& path) override { return os_.replaceTarget(path); }
    int createNew(const std::string& path, bool& taken) override {
        return os_.createNew(path, taken);
    }
    bool replace(int handle, const std::string& path, const std::string& target,
                 std::span<const unsigned char> data) override {
        if (fails(Call::Replace, target)) {
            os_.close(handle);
            return false;
        }
        return os_.replace(handle, path, target, data);
    }
    int openAppend(const std::string& path, std::int64_t& length, bool ownOnly,
                   bool& shared) override {
        return os_.openAppend(path, length, ownOnly, shared);
    }
    bool append(int handle, std::int64_t length, std::span<const unsigned char> data) override {
        return os_.append(handle, length, data);
    }
    void close(int handle) override { os_.close(handle); }
    bool remove(const std::string& path) override {
        return !fails(Call::Remove, path) && os_.remove(path);
    }
    bool rename(const std::string& from, const std::string& to) override {
        return !fails(Call::Rename, to) && os_.rename(from, to);
    }
    bool makeFolder(const std::string& path) override { return os_.makeFolder(path); }
    bool removeFolder(const std::string& path) override { return os_.removeFolder(path); }
    std::string processTag() override { return os_.processTag(); }
    bool identity(const std::string& p, Identity& id) override { return os_.identity(p, id); }
    std::string linkTarget(const std::string& p) override { return os_.linkTarget(p); }
    bool holdFolder(const std::string& name, int handle) override {
        return os_.holdFolder(name, handle);
    }

private:
    struct Rule {
        Call call;
        std::string end;
        int left;
        bool always;
    };

    bool fails(Call call, const std::string& path) {
        for (Rule& rule : rules_) {
            if (rule.call != call || !path.ends_with(rule.end) || (!rule.always && rule.left == 0))
                continue;
            if (!rule.always) --rule.left;
            ++refused_;
            return true;
        }
        return false;
    }

    qel::PosixFileSystem& os_ = qel::PosixFileSystem::instance();
    std::vector<Rule> rules_;
    ReadFailure readFailure_ = ReadFailure::IoError;
    int refused_ = 0;
};
