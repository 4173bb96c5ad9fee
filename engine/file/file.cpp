#include "engine/file/file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "engine/file/file_system.h"
#include "engine/file/scramble_bytes.h"
#include "engine/file/string_util.h"

namespace qel {

namespace {

// Names in scripts and data were written for a file system that ignores
// case. Each component of `rest`, below the absolute folder `base` ("" for
// the file system's root), that does not exist as written is looked up
// ignoring the case of 'A'..'Z' (the smallest such name wins, so the choice
// does not depend on the folder's order); a component with no match is kept
// as written, so a file about to be created keeps its name.
std::string resolveCase(FileSystem& fs, const std::string& base, const std::string& rest) {
    if (rest.empty()) return base.empty() ? "/" : base;
    const std::string whole = base + "/" + rest;
    if (fs.exists(whole)) return whole;
    std::string resolved = base;
    std::size_t pos = 0;
    bool searching = true;
    while (pos <= rest.size()) {
        std::size_t next = rest.find('/', pos);
        if (next == std::string::npos) next = rest.size();
        std::string part = rest.substr(pos, next - pos);
        const std::string candidate = resolved + "/" + part;
        if (searching && !fs.exists(candidate)) {
            const std::string key = foldName(part);
            std::string best;
            std::vector<std::string> names;
            fs.listFolder(resolved.empty() ? "/" : resolved, names);
            for (const std::string& name : names) {
                if (foldName(name) == key && (best.empty() || name < best)) best = name;
            }
            if (best.empty()) {
                searching = false;  // nothing below a missing folder exists
            } else {
                part = best;
            }
        }
        resolved += "/" + part;
        pos = next + 1;
    }
    return resolved;
}

std::atomic<unsigned> tempCounter{0};

// How many links a path's resolution follows before it gives up, as the
// system does (ELOOP).
constexpr int kMostLinks = 40;

// The temporaries of this process's Files still open in a write mode, by
// name (unique within the process: the name holds its counter). A sweep of
// a folder's temporaries leaves them.
std::mutex liveTemporariesLock;
std::set<std::string>& liveTemporaries() {
    static std::set<std::string> names;
    return names;
}

std::string baseOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

void setLive(const std::string& path, bool live) {
    const std::lock_guard<std::mutex> hold(liveTemporariesLock);
    if (live) {
        liveTemporaries().insert(baseOf(path));
    } else {
        liveTemporaries().erase(baseOf(path));
    }
}

bool isLive(const std::string& name) {
    const std::lock_guard<std::mutex> hold(liveTemporariesLock);
    return liveTemporaries().count(name) != 0;
}

struct ClosedTree {
    std::string root;
    std::uint64_t largest;
    // The name the file system holds the tree's folder under (the root's
    // absolute path when it was held); empty while it goes by its path.
    std::string held;
};

std::mutex treesLock;
std::vector<ClosedTree>& closedTrees() {
    static std::vector<ClosedTree> trees;
    return trees;
}

std::vector<ClosedTree> treesNow() {
    const std::lock_guard<std::mutex> hold(treesLock);
    return closedTrees();
}

// `path` made absolute from the working folder and normalised, without a
// '/' at its end; empty when it has none. `trailing` tells a path that
// ended in a separator (it names a folder).
std::string absoluteName(const std::string& path, bool* trailing = nullptr) {
    if (path.empty()) return {};
    std::error_code ec;
    std::string full = std::filesystem::absolute(toSlashPath(path), ec).lexically_normal().string();
    if (ec || full.empty()) return {};
    if (trailing) *trailing = full.size() > 1 && full.back() == '/';
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}

// Whether `full` is `root` or below it; `rest` gets the part below.
bool below(const std::string& full, const std::string& root, std::string& rest) {
    if (root.empty() || !full.starts_with(root)) return false;
    if (full.size() == root.size()) {
        rest.clear();
        return true;
    }
    if (root != "/" && full[root.size()] != '/') return false;
    rest = full.substr(root == "/" ? 1 : root.size() + 1);
    return true;
}

// Where a path leads, as the file system is given it, and how its closed
// tree (if any) lets it be used.
struct Location {
    // Absolute, normalised and case-resolved, no '/' at its end; a held
    // tree's path is spelled under the held folder's name. Empty when the
    // path has none.
    std::string full;
    // A closed tree's root or anything below it.
    bool tree = false;
    // Below a closed tree's root: the tree's rules hold.
    bool closed = false;
    // Every folder on the way from the root is a folder, not a link.
    bool reachable = true;
    std::uint64_t largest = UINT64_MAX;
    bool trailing = false;
};

// A path of a closed tree is found by its root's name now (or the name
// the tree was held under) as written, or else case-resolved, and is then
// resolved inside the tree's folder: a held tree's paths all lead into the
// held folder, wherever it is and whatever took its name. A link below a
// closed root would take a read, a write or a deletion out of the tree: the
// way there must be folders only.
Location locate(FileSystem& fs, const std::string& path) {
    Location at;
    const std::string absolute = absoluteName(path, &at.trailing);
    if (absolute.empty()) return at;
    const std::vector<ClosedTree> trees = treesNow();
    const auto find = [&](const std::string& full, std::string& rest) -> const ClosedTree* {
        for (const ClosedTree& tree : trees) {
            if (below(full, absoluteName(tree.root), rest) || below(full, tree.held, rest))
                return &tree;
        }
        return nullptr;
    };
    std::string rest;
    const ClosedTree* tree = find(absolute, rest);
    if (!tree) {
        at.full = resolveCase(fs, "", absolute.substr(1));
        tree = find(at.full, rest);
        if (!tree) return at;
        // The part below the root as written (case resolving keeps every
        // name's length), to be resolved in the tree's own folder.
        rest = absolute.substr(absolute.size() - rest.size());
    }
    const std::string base = tree->held.empty() ? absoluteName(tree->root) : tree->held;
    at.full = resolveCase(fs, base, rest);
    at.tree = true;
    if (rest.empty()) return at;
    at.closed = true;
    at.largest = tree->largest;
    for (std::size_t next = at.full.find('/', base.size() + 1); next != std::string::npos;
         next = at.full.find('/', next + 1)) {
        if (fs.kind(at.full.substr(0, next)) != FileSystem::Kind::Folder) {
            at.reachable = false;
            break;
        }
    }
    return at;
}

enum class Use {
    Touch,    // read, appended to, removed, renamed away: a plain file only
    Replace,  // renamed onto: also nothing, or a link (replaced, never followed)
};

// Whether a closed tree lets the path be used so: the way there is folders
// only and what is there suits the use.
bool plainFileAt(FileSystem& fs, const Location& at, Use use) {
    if (!at.closed) return true;
    if (!at.reachable) return false;
    const FileSystem::Kind kind = fs.kind(at.full);
    return kind == FileSystem::Kind::File ||
           (use == Use::Replace &&
            (kind == FileSystem::Kind::None || kind == FileSystem::Kind::Link));
}

// Whether a closed tree lets the path be listed as a folder.
bool folderAt(FileSystem& fs, const Location& at) {
    return !at.closed || (at.reachable && fs.kind(at.full) == FileSystem::Kind::Folder);
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The temporary name a replacing write of `base` uses:
// ".<base>.<process>.<n>.tmp".
std::string tempName(const std::string& base, const std::string& process, unsigned n) {
    return "." + base + "." + process + "." + std::to_string(n) + ".tmp";
}

// Whether `name` is such a temporary name; `base` gets the replaced file's
// name and `process` the writer's tag.
bool parseTempName(std::string_view name, std::string_view& base, std::string_view& process) {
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

bool isTempName(std::string_view name) {
    std::string_view base, process;
    return parseTempName(name, base, process);
}

// A replace that was cut off (the program crashed or lost power between
// creating its temporary and renaming it) leaves the temporary behind. Once
// the same file has been replaced again, those of other processes go; this
// process's own may belong to a File still open.
void removeLeftovers(const std::string& folder, const std::string& replaced) {
    FileSystem& fs = FileSystem::current();
    std::vector<std::string> names;
    fs.listFolder(folder, names);
    const std::string self = fs.processTag();
    for (const std::string& name : names) {
        std::string_view base, process;
        if (parseTempName(name, base, process) && base == replaced && process != self &&
            fs.kind(folder + name) == FileSystem::Kind::File)
            fs.remove(folder + name);
    }
}

}  // namespace

std::uint64_t largestRead(ReadKind kind) {
    constexpr std::uint64_t kMiB = 1u << 20;
    // The sample content's largest of each kind is a few hundred KiB.
    switch (kind) {
        case ReadKind::Table:
            return 16 * kMiB;
        case ReadKind::Package:
            return 64 * kMiB;
        case ReadKind::Script:
            return 16 * kMiB;
        case ReadKind::Picture:
            return 64 * kMiB;
        case ReadKind::Sound:
            return 32 * kMiB;
        case ReadKind::Other:
            break;
    }
    return 256 * kMiB;
}

File::File() = default;

File::File(const std::string& path, int mode, std::uint32_t key) {
    open(path, mode, key);
}

File::~File() {
    // Unwinding means the writer stopped half-way: what it collected is a
    // fragment and must not replace the old file.
    if (std::uncaught_exceptions() > uncaughtAtOpen_) {
        discard();
    } else {
        close();
    }
}

bool File::isWriteMode() const {
    return mode_ == MODE_WRITE || mode_ == MODE_APPEND || mode_ == MODE_WRITE_SCRAMBLED;
}

void File::reset() {
    if (fd_ >= 0) FileSystem::current().close(fd_);
    if (!tempPath_.empty()) {
        FileSystem::current().remove(tempPath_);
        setLive(tempPath_, false);
    }
    fd_ = -1;
    tempPath_.clear();
    targetPath_.clear();
    in_ = {};
    out_ = {};
    pos_ = 0;
    name_.clear();
    directory_.clear();
    appendBase_ = 0;
    appendReplaces_ = false;
    largest_ = UINT64_MAX;
    closed_ = false;
    mode_ = MODE_CLOSED;
    key_ = 0;
    eof_ = fail_ = false;
}

bool File::open(const std::string& path, int mode, std::uint32_t key, ReadKind kind) {
    if (isOpen()) close();
    readFailure_ = ReadFailure::Missing;
    if (mode < MODE_READ || mode > MODE_WRITE_SCRAMBLED || path.empty()) return false;

    FileSystem& fs = FileSystem::current();
    const Location where = locate(fs, path);
    const std::string& full = where.full;
    const std::size_t slash = full.rfind('/');
    if (where.trailing || slash == std::string::npos || slash + 1 == full.size()) return false;
    directory_ = full.substr(0, slash + 1);
    name_ = full.substr(slash + 1);
    uncaughtAtOpen_ = std::uncaught_exceptions();
    mode_ = mode;
    key_ = key;
    closed_ = where.closed;
    largest_ = where.largest;
    if (!where.reachable) {
        reset();
        readFailure_ =
            fs.kind(full) == FileKind::None ? ReadFailure::Missing : ReadFailure::NotPlain;
        return false;
    }

    readFailure_ = ReadFailure::None;
    bool ok = false;
    switch (mode) {
        case MODE_READ:
        case MODE_READ_SCRAMBLED:
            ok = fs.readWhole(full, in_, !closed_, std::min(largest_, largestRead(kind)),
                              readFailure_);
            if (ok && mode == MODE_READ_SCRAMBLED) ScrambleBytes(key, in_.size(), in_.data());
            break;
        case MODE_WRITE:
        case MODE_WRITE_SCRAMBLED: {
            // In a closed tree the file itself is replaced, never what a
            // link there points at.
            if (closed_ && !plainFileAt(fs, where, Use::Replace)) break;
            targetPath_ = closed_ ? full : fs.replaceTarget(full);
            // A link of a closed tree is replaced whatever it points at.
            const bool link = closed_ && fs.kind(full) == FileSystem::Kind::Link;
            if (targetPath_.empty() || (!link && !fs.replaceable(targetPath_))) break;
            ok = createTemporary();
            break;
        }
        case MODE_APPEND: {
            // Appending opens what is there: no link, nothing but a file.
            if (closed_ && fs.kind(full) != FileSystem::Kind::None &&
                !plainFileAt(fs, where, Use::Touch))
                break;
            if (!fs.replaceable(full)) break;
            // A file of a closed tree with other names (hard links) shares
            // its bytes with files outside the program's care: appended to
            // in place they would change too. The old bytes are taken in
            // and the whole replaces this name alone. The open judges the
            // file it opened as well, as the file may have been swapped
            // since the checks above.
            bool shared =
                closed_ && fs.kind(full) == FileSystem::Kind::File && fs.linkCount(full) > 1;
            if (!shared) {
                fd_ = fs.openAppend(full, appendBase_, closed_, shared);
                ok = fd_ >= 0;
            }
            if (shared) {
                appendReplaces_ = fs.readWhole(full, out_, false, largest_, readFailure_);
                targetPath_ = full;
                ok = appendReplaces_ && createTemporary();
            }
            break;
        }
        default:
            break;
    }
    if (!ok) reset();
    return ok;
}

bool File::createTemporary() {
    FileSystem& fs = FileSystem::current();
    // A unique name beside the target, so the rename stays inside one file
    // system and never meets another writer's file.
    const std::size_t cut = targetPath_.rfind('/') + 1;
    const std::string folder = targetPath_.substr(0, cut);
    const std::string base = targetPath_.substr(cut);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = folder + tempName(base, fs.processTag(), tempCounter++);
        bool taken = false;
        fd_ = fs.createNew(tempPath_, taken);
        if (fd_ < 0 && !taken) break;
    }
    if (fd_ < 0) {
        tempPath_.clear();
        return false;
    }
    setLive(tempPath_, true);
    return true;
}

bool File::commitReplace() {
    // What the program would refuse to read back is not written.
    if (fail_ || out_.size() > largest_) return false;
    if (mode_ == MODE_WRITE_SCRAMBLED) ScrambleBytes(key_, out_.size(), out_.data());
    const int fd = std::exchange(fd_, -1);
    if (!FileSystem::current().replace(fd, tempPath_, targetPath_, out_)) return false;
    setLive(tempPath_, false);
    tempPath_.clear();
    const std::size_t cut = targetPath_.rfind('/') + 1;
    removeLeftovers(targetPath_.substr(0, cut), targetPath_.substr(cut));
    return true;
}

bool File::commitAppend() {
    if (fail_) return false;
    return FileSystem::current().append(std::exchange(fd_, -1), appendBase_, out_);
}

bool File::close() {
    bool ok = true;
    if (mode_ == MODE_WRITE || mode_ == MODE_WRITE_SCRAMBLED) ok = commitReplace();
    if (mode_ == MODE_APPEND) ok = appendReplaces_ ? commitReplace() : commitAppend();
    reset();
    return ok;
}

void File::discard() {
    reset();
}

void File::seekBegin() {
    pos_ = 0;
    eof_ = false;
}

void File::seekEnd() {
    pos_ = isReadMode() ? in_.size() : out_.size();
    eof_ = false;
}

std::size_t File::tell() const {
    return pos_;
}

bool File::read(void* dst, std::size_t size) {
    auto* d = static_cast<unsigned char*>(dst);
    if (!isReadMode()) {
        std::memset(d, 0, size);
        fail_ = true;
        return false;
    }
    const std::size_t left = in_.size() - pos_;
    const std::size_t n = size < left ? size : left;
    if (n > 0) std::memcpy(d, in_.data() + pos_, n);
    pos_ += n;
    if (n < size) {
        std::memset(d + n, 0, size - n);
        eof_ = fail_ = true;
        return false;
    }
    return true;
}

bool File::write(const void* src, std::size_t size) {
    if (!isWriteMode() || fail_) {
        fail_ = true;
        return false;
    }
    if (size == 0) return true;
    // An appending stream writes at its end wherever it was sought to.
    if (mode_ == MODE_APPEND) pos_ = out_.size();
    try {
        const std::size_t end = pos_ + size;
        if (end > out_.size()) out_.resize(end);
        std::memcpy(out_.data() + pos_, src, size);
        pos_ = end;
    } catch (const std::bad_alloc&) {
        fail_ = true;
        return false;
    }
    return true;
}

bool File::readWhole(const std::string& path, std::vector<unsigned char>& out, int mode,
                     std::uint32_t key, ReadKind kind, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    if (mode != MODE_READ && mode != MODE_READ_SCRAMBLED) return false;
    File source;
    if (!source.open(path, mode, key, kind)) {
        if (tooLarge) *tooLarge = source.tooLarge();
        return false;
    }
    out = std::exchange(source.in_, {});
    return true;
}

const char* File::failureText(ReadFailure failure) {
    switch (failure) {
        case ReadFailure::None:
            break;
        case ReadFailure::Missing:
            return "no such file";
        case ReadFailure::NotPlain:
            return "not a plain file";
        case ReadFailure::TooLarge:
            return "larger than its bound";
        case ReadFailure::Refused:
            return "its open refused";
        case ReadFailure::Shortage:
            return "no file descriptor or memory to spare";
        case ReadFailure::IoError:
            return "an I/O error";
    }
    return "read";
}

std::string File::unreadReason(bool tooLarge, ReadKind kind) {
    if (tooLarge)
        return "larger than " + std::to_string(largestRead(kind)) +
               " bytes, the most such a file may hold";
    return "no such file, or it cannot be read";
}

bool File::readUntil(char delimiter, std::string& out) {
    out.clear();
    if (!isReadMode() || fail_) {
        fail_ = true;
        return false;
    }
    const auto begin = in_.begin() + static_cast<std::ptrdiff_t>(pos_);
    auto it = begin;
    while (it != in_.end() && static_cast<char>(*it) != delimiter) ++it;
    out.assign(begin, it);
    pos_ = static_cast<std::size_t>(it - in_.begin());
    if (it != in_.end()) {
        ++pos_;
        return true;
    }
    eof_ = true;
    if (out.empty()) fail_ = true;
    return !fail_;
}

bool File::serializeBytes(void* data, std::size_t size) {
    return isWriteMode() ? write(data, size) : read(data, size);
}

bool File::writeString(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const char terminator = '\0';
    return write(text.data(), text.size()) && write(&terminator, 1);
}

bool File::serializeString(std::string& text) {
    if (isWriteMode()) return writeString(text);
    const bool ok = readUntil('\0', text);
    if (ok && eof_) {
        // The text ran to the end without its NUL: the data is cut short.
        fail_ = true;
        text.clear();
        return false;
    }
    return ok;
}

bool File::serializeCString(char* buffer, std::size_t capacity) {
    if (isWriteMode()) return writeString(std::string_view(buffer, ::strnlen(buffer, capacity)));
    std::string text;
    const bool ok = serializeString(text);
    if (capacity == 0) return false;
    const std::size_t n = ok ? sjisPrefixLength(text, capacity - 1) : 0;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return ok;
}

bool File::exists(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    return !at.full.empty() && at.reachable && fs.exists(at.full);
}

FileKind File::kind(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    if (at.full.empty()) return FileKind::None;
    return at.reachable ? fs.kind(at.full) : FileKind::Other;
}

bool File::inClosedTree(const std::string& path) {
    return locate(FileSystem::current(), path).tree;
}

std::string File::reachedInTree(const std::string& path, bool followFinal) {
    if (path.empty()) return {};
    if (inClosedTree(path)) return path;
    FileSystem& fs = FileSystem::current();
    // The trees' folders by their names and identities: a folder reached by
    // another name (moved, bound elsewhere, a descriptor's name in /proc)
    // is still the tree's.
    struct Root {
        std::string name;
        std::string held;
        FileSystem::Identity id;
        bool known = false;
    };
    std::vector<Root> roots;
    for (const ClosedTree& tree : treesNow()) {
        Root root{absoluteName(tree.root), tree.held, {}};
        if (root.name.empty()) continue;
        // "/." follows a root that is a link, as the tree does.
        root.known = fs.identity((tree.held.empty() ? root.name : tree.held) + "/.", root.id);
        roots.push_back(std::move(root));
    }
    if (roots.empty()) return {};
    // The tree whose folder is at `at`: by its name, or by the identity
    // of what is there (not through a link).
    const auto rootAt = [&](const std::string& at, bool byIdentity) -> const Root* {
        FileSystem::Identity id;
        const bool identified = byIdentity && fs.identity(at, id);
        for (const Root& root : roots) {
            if (at == root.name || at == root.held || (identified && root.known && id == root.id))
                return &root;
        }
        return nullptr;
    };
    // The names still to walk, the next last; a '/' at the end leaves an
    // empty name, so the name before it is followed as a folder.
    std::vector<std::string> names;
    const auto push = [&](const std::string& way) {
        std::size_t end = way.size();
        for (std::size_t cut = way.rfind('/'); cut != std::string::npos;
             cut = cut == 0 ? std::string::npos : way.rfind('/', cut - 1)) {
            names.push_back(way.substr(cut + 1, end - cut - 1));
            end = cut;
        }
        if (end > 0) names.push_back(way.substr(0, end));
    };
    const auto rest = [&] {
        std::string text;
        for (auto it = names.rbegin(); it != names.rend(); ++it) text += "/" + *it;
        return text;
    };
    const auto parent = [](const std::string& at) {
        const std::size_t cut = at.rfind('/');
        return cut == std::string::npos || cut == 0 ? std::string() : at.substr(0, cut);
    };
    // As the system takes the name: from the working folder, no name
    // shortened before it is resolved.
    if (path.front() != '/') {
        std::error_code ec;
        const std::string here = std::filesystem::current_path(ec).string();
        if (ec || here.empty()) return {};
        push(here + "/" + path);
    } else {
        push(path);
    }
    // Outside the trees every link on the way is followed where it stands,
    // as the system follows it ("" the file system's root); inside one
    // (`tree` its path there) none is: what a link there leads to is never
    // judged, the tree's rules refuse the way through it.
    std::string way;
    const Root* inside = nullptr;
    std::string tree;
    for (int links = 0; !names.empty();) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (inside && tree == inside->name) inside = nullptr;
            way = parent(way);
            tree = parent(tree);
            continue;
        }
        const std::string next = way + "/" + name;
        if (inside) {
            tree += "/" + name;
            way = next;
            // The tree's rules judge the rest as written, never the
            // system by way of the link.
            if (fs.kind(tree) == FileSystem::Kind::Link) return tree + rest();
            continue;
        }
        const FileSystem::Kind kind = fs.kind(next);
        const bool follow = kind == FileSystem::Kind::Link && (followFinal || !names.empty());
        if (const Root* root = rootAt(next, !follow)) {
            inside = root;
            tree = root->name;
            way = next;
            continue;
        }
        if (kind == FileSystem::Kind::None) {
            // Nothing here: names matched regardless of case may still
            // lead into a tree.
            const std::string asked = next + rest();
            return inClosedTree(asked) ? asked : std::string();
        }
        if (!follow) {
            way = next;
            continue;
        }
        const std::string target = fs.linkTarget(next);
        if (target.empty() || ++links > kMostLinks) return {};
        push(target);
        if (target.front() == '/') way.clear();
    }
    return inside ? tree : std::string();
}

std::FILE* File::openStream(const std::string& path, ReadKind kind, std::string* error) {
    const auto fail = [&](const char* reason) -> std::FILE* {
        if (error) *error = path + ": " + reason;
        return nullptr;
    };
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    const std::string& full = at.full;
    if (full.empty()) return fail("no such file");
    if (!at.reachable) return fail("the way there passes something other than folders");
    const FileKind what = fs.kind(full);
    if (what == FileKind::None) return fail("no such file");
    if (at.tree && what != FileKind::File) return fail("not a plain file (a link is not followed)");
    bool tooLarge = false;
    const std::uint64_t largest = std::min(at.largest, largestRead(kind));
    std::FILE* stream = fs.openStream(full, !at.tree, largest, tooLarge);
    if (stream) return stream;
    if (tooLarge) {
        const std::string reason =
            "larger than " + std::to_string(largest) + " bytes, the most such a file may hold";
        return fail(reason.c_str());
    }
    return fail("not a plain file that may be read");
}

void File::closeTree(const std::string& root, std::uint64_t largest) {
    const std::lock_guard<std::mutex> hold(treesLock);
    for (ClosedTree& tree : closedTrees()) {
        if (tree.root == root) {
            tree.largest = largest;
            return;
        }
    }
    closedTrees().push_back({root, largest, {}});
}

bool File::holdTree(const std::string& root, int handle) {
    FileSystem& fs = FileSystem::current();
    const std::lock_guard<std::mutex> hold(treesLock);
    auto tree = std::find_if(closedTrees().begin(), closedTrees().end(),
                             [&](const ClosedTree& t) { return t.root == root; });
    if (tree == closedTrees().end()) {
        if (handle < 0) return true;
        closedTrees().push_back({root, UINT64_MAX, {}});
        tree = std::prev(closedTrees().end());
    }
    if (!tree->held.empty()) fs.holdFolder(tree->held, -1);
    tree->held.clear();
    if (handle < 0) return true;
    const std::string name = absoluteName(root);
    if (name.empty() || !fs.holdFolder(name, handle)) return false;
    tree->held = name;
    return true;
}

bool File::remove(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    return !at.full.empty() && plainFileAt(fs, at, Use::Touch) && fs.remove(at.full);
}

bool File::rename(const std::string& from, const std::string& to) {
    FileSystem& fs = FileSystem::current();
    const Location source = locate(fs, from);
    const Location target = locate(fs, to);
    return !source.full.empty() && !target.full.empty() && plainFileAt(fs, source, Use::Touch) &&
           plainFileAt(fs, target, Use::Replace) && fs.rename(source.full, target.full);
}

bool File::makeFolder(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    if (at.full.empty() || !at.reachable || !fs.makeFolder(at.full)) return false;
    // A link to a folder elsewhere is no folder of a closed tree.
    return !at.closed || fs.kind(at.full) == FileKind::Folder;
}

bool File::removeFolder(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    if (at.full.empty() || !at.reachable) return false;
    if (at.closed && fs.kind(at.full) != FileKind::Folder)
        return fs.kind(at.full) == FileKind::None;
    return fs.removeFolder(at.full);
}

void File::removeTemporaries(const std::string& directory) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, directory);
    const std::string& full = at.full;
    if (full.empty()) return;
    if (!folderAt(fs, at)) return;
    std::vector<std::string> names;
    fs.listFolder(full, names);
    for (const std::string& name : names) {
        if (isTempName(name) && !isLive(name) && fs.kind(full + "/" + name) == FileKind::File)
            fs.remove(full + "/" + name);
    }
}

bool File::listFiles(const std::string& directory, std::vector<std::string>& list) {
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    const std::string native = prefix.empty() ? std::string(".") : toSlashPath(prefix);
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, native);
    if (at.full.empty() || !folderAt(fs, at)) return false;
    std::vector<std::string> names;
    const bool ok = fs.listFolder(at.full, names);
    for (const std::string& name : names) {
        if (!isTempName(name)) list.push_back(prefix + name);  // a replace under way or cut off
    }
    return ok;
}

}  // namespace qel
