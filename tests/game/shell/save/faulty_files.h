// The real file system with some of its changing calls refused, as a disc
// gone read-only, a full one or a file the program may no longer delete
// refuses them, and some whole reads failed, as a failing disc, a refused
// open or a process out of descriptors fails them: the saves' tests meet a
// failure, then go on with the next call. Installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "engine/file/forwarding_file_system.h"

class FaultyFiles final : public qel::InstalledForwarding {
public:
    enum class Call {
        Remove,   // a file deleted
        Rename,   // a file renamed onto the path (File::rename)
        Replace,  // a written file put in the path's place
        Read      // a file read whole (failing as refuseRead says)
    };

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
    // What a refused replace or rename tells: by default no space.
    void refuseWritesAs(WriteFailure failure) { writeFailure_ = failure; }
    // Every later call succeeds as the real one does.
    void heal() { rules_.clear(); }
    // How many calls a rule refused.
    int refused() const { return refused_; }

    bool readWhole(const std::string& path, std::vector<unsigned char>& out, bool followLinks,
                   std::uint64_t largest, ReadFailure& failure) override {
        if (fails(Call::Read, path)) {
            out.clear();
            failure = readFailure_;
            return false;
        }
        return inner().readWhole(path, out, followLinks, largest, failure);
    }
    bool replace(int handle, const std::string& path, const std::string& target,
                 std::span<const unsigned char> data, WriteFailure& failure) override {
        if (fails(Call::Replace, target)) {
            inner().close(handle);
            failure = writeFailure_;
            return false;
        }
        return inner().replace(handle, path, target, data, failure);
    }
    bool remove(const std::string& path) override {
        return !fails(Call::Remove, path) && inner().remove(path);
    }
    bool rename(const std::string& from, const std::string& to, WriteFailure& failure) override {
        if (fails(Call::Rename, to)) {
            failure = writeFailure_;
            return false;
        }
        return inner().rename(from, to, failure);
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

    std::vector<Rule> rules_;
    ReadFailure readFailure_ = ReadFailure::IoError;
    WriteFailure writeFailure_ = WriteFailure::NoSpace;
    int refused_ = 0;
};
