// A file system that passes every call on to another as it is: the base of
// whatever wraps the installed file system to watch, count, fail or delay
// some of its calls (the call trace, the tests' fakes), which overrides only
// those calls. A call added to FileSystem is forwarded here once.
//
// InstalledForwarding is one installed in front of the file system
// installed when it is made, for its lifetime; that one is put back at its
// end. It is installed from its base's constructor and taken away from its
// base's destructor: make and destroy it while no other thread uses files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "engine/file/file_system.h"

namespace qel {

class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
    ForwardingFileSystem(const ForwardingFileSystem&) = delete;
    ForwardingFileSystem& operator=(const ForwardingFileSystem&) = delete;

    bool exists(const std::string& path) override { return inner_.exists(path); }
    Kind kind(const std::string& path) override { return inner_.kind(path); }
    std::uint64_t linkCount(const std::string& path) override { return inner_.linkCount(path); }
    bool readWhole(const std::string& path, std::vector<unsigned char>& out, bool followLinks,
                   std::uint64_t largest, ReadFailure& failure) override {
        return inner_.readWhole(path, out, followLinks, largest, failure);
    }
    std::FILE* openStream(const std::string& path, bool followLinks, std::uint64_t largest,
                          ReadFailure& failure) override {
        return inner_.openStream(path, followLinks, largest, failure);
    }
    bool listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return inner_.listFolder(folder, names);
    }
    using FileSystem::replaceable;
    bool replaceable(const std::string& path, WriteFailure& failure) override {
        return inner_.replaceable(path, failure);
    }
    std::string replaceTarget(const std::string& path) override {
        return inner_.replaceTarget(path);
    }
    int createNew(const std::string& path, bool& taken, WriteFailure& failure) override {
        return inner_.createNew(path, taken, failure);
    }
    bool replace(int handle, const std::string& path, const std::string& target,
                 std::span<const unsigned char> data, WriteFailure& failure) override {
        return inner_.replace(handle, path, target, data, failure);
    }
    int openAppend(const std::string& path, std::int64_t& length, bool ownOnly, bool& shared,
                   WriteFailure& failure) override {
        return inner_.openAppend(path, length, ownOnly, shared, failure);
    }
    bool append(int handle, std::int64_t length, std::span<const unsigned char> data,
                WriteFailure& failure) override {
        return inner_.append(handle, length, data, failure);
    }
    void close(int handle) override { inner_.close(handle); }
    bool remove(const std::string& path) override { return inner_.remove(path); }
    bool rename(const std::string& from, const std::string& to, WriteFailure& failure) override {
        return inner_.rename(from, to, failure);
    }
    bool makeFolder(const std::string& path, WriteFailure& failure) override {
        return inner_.makeFolder(path, failure);
    }
    bool removeFolder(const std::string& path) override { return inner_.removeFolder(path); }
    std::string processTag() override { return inner_.processTag(); }
    bool identity(const std::string& path, Identity& id) override {
        return inner_.identity(path, id);
    }
    std::string linkTarget(const std::string& path) override { return inner_.linkTarget(path); }
    bool holdFolder(const std::string& name, int handle) override {
        return inner_.holdFolder(name, handle);
    }

protected:
    // The file system the calls are passed on to.
    FileSystem& inner() const { return inner_; }

private:
    FileSystem& inner_;
};

class InstalledForwarding : public ForwardingFileSystem {
public:
    InstalledForwarding() : ForwardingFileSystem(FileSystem::current()) {
        FileSystem::install(this);
    }
    ~InstalledForwarding() override { FileSystem::install(&inner()); }
};

}  // namespace qel
