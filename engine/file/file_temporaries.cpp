// The hidden temporaries of File's replacing writes: how they are named,
// which of this process's are still being written, and the two sweeps of
// those left behind (after a replace of the same file, and removeAll, which
// File::removeTemporaries is, for a folder's owner).
#include "engine/file/file_temporaries.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "engine/file/file_system.h"
#include "engine/file/file_tree.h"

namespace qel {
namespace {

std::atomic<unsigned> counter{0};

// The temporaries of this process's Files still open in a write mode, by
// name (unique within the process: the name holds its counter). A sweep of
// a folder's temporaries leaves them.
std::mutex liveLock;
std::set<std::string>& liveNames() {
    static std::set<std::string> names;
    return names;
}

std::string baseOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool isLive(const std::string& name) {
    const std::lock_guard<std::mutex> hold(liveLock);
    return liveNames().count(name) != 0;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Whether `name` is a temporary's; `base` gets the replaced file's name and
// `process` the writer's tag.
bool parseName(std::string_view name, std::string_view& base, std::string_view& process) {
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() < 1 + kSuffix.size() || name.front() != '.' || !name.ends_with(kSuffix))
        return false;
    std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
    const std::size_t counterDot = rest.rfind('.');
    if (counterDot == std::string_view::npos || !allDigits(rest.substr(counterDot + 1)))
        return false;
    rest = rest.substr(0, counterDot);
    const std::size_t processDot = rest.rfind('.');
    if (processDot == std::string_view::npos || processDot == 0 ||
        !allDigits(rest.substr(processDot + 1)))
        return false;
    process = rest.substr(processDot + 1);
    base = rest.substr(0, processDot);
    return true;
}

}  // namespace

namespace temporaries {

std::string next(const std::string& base, const std::string& process) {
    return "." + base + "." + process + "." + std::to_string(counter++) + ".tmp";
}

bool isTemporary(std::string_view name) {
    std::string_view base, process;
    return parseName(name, base, process);
}

void setLive(const std::string& path, bool live) {
    const std::lock_guard<std::mutex> hold(liveLock);
    if (live) {
        liveNames().insert(baseOf(path));
    } else {
        liveNames().erase(baseOf(path));
    }
}

void removeAll(FileSystem& fs, const std::string& directory) {
    const closed_trees::Location at = closed_trees::locate(fs, directory);
    const std::string& full = at.full;
    if (full.empty()) return;
    if (!closed_trees::folderAt(fs, at)) return;
    std::vector<std::string> names;
    fs.listFolder(full, names);
    for (const std::string& name : names) {
        if (isTemporary(name) && !isLive(name) &&
            fs.kind(full + "/" + name) == FileSystem::Kind::File)
            fs.remove(full + "/" + name);
    }
}

void removeLeftovers(const std::string& folder, const std::string& replaced) {
    FileSystem& fs = FileSystem::current();
    std::vector<std::string> names;
    fs.listFolder(folder, names);
    const std::string self = fs.processTag();
    for (const std::string& name : names) {
        std::string_view base, process;
        if (parseName(name, base, process) && base == replaced && process != self &&
            fs.kind(folder + name) == FileSystem::Kind::File)
            fs.remove(folder + name);
    }
}

}  // namespace temporaries

}  // namespace qel
