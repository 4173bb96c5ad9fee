/*
 * Wraps another file system for crash and failure tests: each disc-changing call gets a number
 * from a shared atomic counter, is appended to the trace, and may kill the process before being
 * forwarded. Reads, listings, replaces and renames first ask the rule list, which setFailures
 * installs and fails uses up under a mutex.
 */
#include "platform/dev/file_call_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace qel {

// Rules are parsed into a scratch vector, so a bad one returns false and keeps the current rules;
// an empty text clears them.
bool FileCallTrace::setFailures(const std::string& rules) {
    std::vector<Failure> parsed;
    std::istringstream list(rules);
    for (std::string rule; std::getline(list, rule, ',');) {
        // Splitting at the first and last colon lets the path end hold colons: "onto:a:b.dat:2"
        // gives call "onto", path end "a:b.dat" and two failures.
        const std::size_t first = rule.find(':');
        const std::size_t last = rule.rfind(':');
        if (first == std::string::npos || last == first) return false;
        Failure failure{rule.substr(0, first), rule.substr(first + 1, last - first - 1), 0, false};
        char* end = nullptr;
        const std::string count = rule.substr(last + 1);
        failure.left = std::strtoull(count.c_str(), &end, 10);
        const bool known = failure.call == "onto" || failure.call == "list" ||
                           failure.call == "eio" || failure.call == "eacces" ||
                           failure.call == "emfile";
        if (count.empty() || *end != '\0' || failure.pathEnd.empty() || !known) return false;
        failure.always = failure.left == 0;
        parsed.push_back(failure);
    }
    const std::lock_guard<std::mutex> hold(failuresLock_);
    failures_ = std::move(parsed);
    return true;
}

bool FileCallTrace::fails(const char* call, const std::string& path) {
    const std::lock_guard<std::mutex> hold(failuresLock_);
    for (Failure& failure : failures_) {
        // Rules are tried in order. The first match that is always on or has failures left
        // decides, and a used-up rule is passed over for later ones.
        if (failure.call != call || !path.ends_with(failure.pathEnd)) continue;
        if (failure.always) return true;
        if (failure.left == 0) continue;
        --failure.left;
        return true;
    }
    return false;
}

bool FileCallTrace::listFolder(const std::string& folder, std::vector<std::string>& names) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return !fails("list", path) && inner().listFolder(folder, names);
}

bool FileCallTrace::readWhole(const std::string& path, std::vector<unsigned char>& out,
                              bool followLinks, std::uint64_t largest, ReadFailure& failure) {
    const struct {
        const char* rule;
        ReadFailure failure;
    } kRules[] = {{"eio", ReadFailure::IoError},
                  {"eacces", ReadFailure::Refused},
                  {"emfile", ReadFailure::Shortage}};
    for (const auto& rule : kRules) {
        if (!fails(rule.rule, path)) continue;
        // An I/O error comes from a read of the opened file.
        if (rule.failure == ReadFailure::IoError) {
            ReadFailure read = ReadFailure::None;
            // The real open and read happen, as an I/O error after the open needs; the bytes and
            // result are discarded.
            inner().readWhole(path, out, followLinks, largest, read);
        }
        out.clear();
        failure = rule.failure;
        note(std::string("- ") + rule.rule + " read " + path + " failed\n");
        return false;
    }
    return inner().readWhole(path, out, followLinks, largest, failure);
}

void FileCallTrace::note(const std::string& line) {
    if (tracePath_.empty()) return;
    // The file is opened and closed for each line, so each line reaches the file before a
    // following SIGKILL.
    const int fd = ::open(tracePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        static_cast<void>(::write(fd, line.data(), line.size()));
        ::close(fd);
    }
}

void FileCallTrace::changing(const char* call, const std::string& path, bool failed) {
    // Numbers start at 1, so killAt_ 0 never matches. With killAt_ 3, the third call writes its
    // line and dies before reaching the wrapped system.
    const std::uint64_t n = ++calls_;
    note(std::to_string(n) + " " + call + " " + path + (failed ? " failed" : "") + "\n");
    if (n == killAt_) ::kill(::getpid(), SIGKILL);
}

int FileCallTrace::createNew(const std::string& path, bool& taken, WriteFailure& failure) {
    changing("create", path);
    return inner().createNew(path, taken, failure);
}

bool FileCallTrace::replace(int handle, const std::string& path, const std::string& target,
                            std::span<const unsigned char> data, WriteFailure& failure) {
    const bool failed = fails("onto", target);
    changing("replace", target, failed);
    if (failed) {
        // As a disc without room: the new file never takes the target's place.
        inner().close(handle);
        failure = WriteFailure::NoSpace;
        return false;
    }
    return inner().replace(handle, path, target, data, failure);
}

int FileCallTrace::openAppend(const std::string& path, std::int64_t& length, bool ownOnly,
                              bool& shared, WriteFailure& failure) {
    changing("open-append", path);
    return inner().openAppend(path, length, ownOnly, shared, failure);
}

bool FileCallTrace::append(int handle, std::int64_t length, std::span<const unsigned char> data,
                           WriteFailure& failure) {
    changing("append", std::to_string(handle));
    return inner().append(handle, length, data, failure);
}

bool FileCallTrace::remove(const std::string& path) {
    changing("remove", path);
    return inner().remove(path);
}

bool FileCallTrace::rename(const std::string& from, const std::string& to, WriteFailure& failure) {
    // Matched on the destination, as replace matches its target.
    const bool failed = fails("onto", to);
    changing("rename", from + " " + to, failed);
    if (failed) {
        failure = WriteFailure::NoSpace;
        return false;
    }
    return inner().rename(from, to, failure);
}

bool FileCallTrace::makeFolder(const std::string& path, WriteFailure& failure) {
    changing("make-folder", path);
    return inner().makeFolder(path, failure);
}

bool FileCallTrace::removeFolder(const std::string& path) {
    changing("remove-folder", path);
    return inner().removeFolder(path);
}

}  // namespace qel
