// The closed trees: the process-wide list of the folders the program closed
// or holds, the judging of a path by them (locate, and the tree's rules on
// what a path may be used for), and the judging of a path by what it
// reaches rather than as written (reachedInTree). File's by-name calls and
// its open ask here before they touch the disc; File's closed-tree calls
// are these.
#include "engine/file/file_tree.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/file/file_system.h"
#include "engine/file/string_util.h"

namespace qel {
namespace {

// How many links a path's resolution follows before it gives up, as the
// system does (ELOOP).
constexpr int kMostLinks = 40;

struct ClosedTree {
    std::string root;
    std::uint64_t largest;
    // The name the file system holds the tree's folder under (the root's
    // absolute path when it was held); empty while it goes by its path.
    std::string held;
};

// The registry: every tree closed so far, under its lock.
std::mutex treesLock;
std::vector<ClosedTree>& closedTrees() {
    static std::vector<ClosedTree> trees;
    return trees;
}

// A copy of the registry, for a question that calls the file system.
std::vector<ClosedTree> treesNow() {
    const std::lock_guard<std::mutex> hold(treesLock);
    return closedTrees();
}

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

// A tree's folder as a walk meets it: by its name, the name it is held
// under, or the identity of the folder.
struct Root {
    std::string name;
    std::string held;
    FileSystem::Identity id;
    bool known = false;
};

// The trees' folders by their names and identities: a folder reached by
// another name (moved, bound elsewhere, a descriptor's name in /proc) is
// still the tree's.
std::vector<Root> rootsNow(FileSystem& fs) {
    std::vector<Root> roots;
    for (const ClosedTree& tree : treesNow()) {
        Root root{absoluteName(tree.root), tree.held, {}};
        if (root.name.empty()) continue;
        // "/." follows a root that is a link, as the tree does.
        root.known = fs.identity((tree.held.empty() ? root.name : tree.held) + "/.", root.id);
        roots.push_back(std::move(root));
    }
    return roots;
}

std::string parentOf(const std::string& at) {
    const std::size_t cut = at.rfind('/');
    return cut == std::string::npos || cut == 0 ? std::string() : at.substr(0, cut);
}

// A path walked name by name as the system resolves it, every link on the
// way followed where it stands ("" the file system's root), until it enters
// a closed tree's folder; inside a tree no link is followed: what a link
// there leads to is never judged, the tree's rules refuse the way through
// it.
class TreeWalk {
public:
    TreeWalk(FileSystem& fs, bool followFinal)
        : fs_(fs), followFinal_(followFinal), roots_(rootsNow(fs)) {}

    // The path of a closed tree naming what `path` reaches; empty when it
    // reaches none.
    std::string walk(const std::string& path) {
        if (roots_.empty() || !start(path)) return {};
        while (!names_.empty()) {
            const std::string name = std::move(names_.back());
            names_.pop_back();
            if (name.empty() || name == ".") continue;
            const bool goOn = name == ".." ? up() : inside_ ? inTree(name) : outside(name);
            if (!goOn) return answer_;
        }
        return inside_ ? tree_ : std::string();
    }

private:
    // As the system takes the name: from the working folder, no name
    // shortened before it is resolved.
    bool start(const std::string& path) {
        if (path.front() == '/') {
            push(path);
            return true;
        }
        std::error_code ec;
        const std::string here = std::filesystem::current_path(ec).string();
        if (ec || here.empty()) return false;
        push(here + "/" + path);
        return true;
    }

    // Puts the names of `way` before those still to walk (the next is
    // last); a '/' at the end leaves an empty name, so the name before it is
    // followed as a folder.
    void push(const std::string& way) {
        std::size_t end = way.size();
        for (std::size_t cut = way.rfind('/'); cut != std::string::npos;
             cut = cut == 0 ? std::string::npos : way.rfind('/', cut - 1)) {
            names_.push_back(way.substr(cut + 1, end - cut - 1));
            end = cut;
        }
        if (end > 0) names_.push_back(way.substr(0, end));
    }

    // The names still to walk, as a path.
    std::string rest() const {
        std::string text;
        for (auto it = names_.rbegin(); it != names_.rend(); ++it) text += "/" + *it;
        return text;
    }

    bool stop(std::string answer) {
        answer_ = std::move(answer);
        return false;
    }

    // "..": out of the tree when at its root.
    bool up() {
        if (inside_ && tree_ == inside_->name) inside_ = nullptr;
        way_ = parentOf(way_);
        tree_ = parentOf(tree_);
        return true;
    }

    // A name inside a tree: the tree's rules judge a link and the rest as
    // written, never the system by way of the link.
    bool inTree(const std::string& name) {
        tree_ += "/" + name;
        way_ += "/" + name;
        if (fs_.kind(tree_) == FileSystem::Kind::Link) return stop(tree_ + rest());
        return true;
    }

    // A name outside the trees: a tree's folder entered, a link followed,
    // or the walk's end where nothing is.
    bool outside(const std::string& name) {
        const std::string next = way_ + "/" + name;
        const FileSystem::Kind kind = fs_.kind(next);
        const bool follow = kind == FileSystem::Kind::Link && (followFinal_ || !names_.empty());
        if (const Root* root = rootAt(next, !follow)) {
            inside_ = root;
            tree_ = root->name;
            way_ = next;
            return true;
        }
        // Nothing here: names matched regardless of case may still lead
        // into a tree.
        if (kind == FileSystem::Kind::None) return stop(missing(next + rest()));
        if (!follow) {
            way_ = next;
            return true;
        }
        return followLink(next);
    }

    std::string missing(const std::string& asked) {
        return closed_trees::locate(fs_, asked).tree ? asked : std::string();
    }

    bool followLink(const std::string& link) {
        const std::string target = fs_.linkTarget(link);
        if (target.empty() || ++links_ > kMostLinks) return stop({});
        push(target);
        if (target.front() == '/') way_.clear();
        return true;
    }

    // The tree whose folder is at `at`: by its name, or by the identity
    // of what is there (not through a link).
    const Root* rootAt(const std::string& at, bool byIdentity) const {
        FileSystem::Identity id;
        const bool identified = byIdentity && fs_.identity(at, id);
        for (const Root& root : roots_) {
            if (at == root.name || at == root.held || (identified && root.known && id == root.id))
                return &root;
        }
        return nullptr;
    }

    FileSystem& fs_;
    const bool followFinal_;
    const std::vector<Root> roots_;
    // The names still to walk, the next last.
    std::vector<std::string> names_;
    // Where the walk stands as the system resolves it.
    std::string way_;
    // The tree entered, and the walk's path there by the tree's name.
    const Root* inside_ = nullptr;
    std::string tree_;
    int links_ = 0;
    std::string answer_;
};

}  // namespace

namespace closed_trees {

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

bool plainFileAt(FileSystem& fs, const Location& at, Use use) {
    if (!at.closed) return true;
    if (!at.reachable) return false;
    const FileSystem::Kind kind = fs.kind(at.full);
    return kind == FileSystem::Kind::File ||
           (use == Use::Replace &&
            (kind == FileSystem::Kind::None || kind == FileSystem::Kind::Link));
}

bool folderAt(FileSystem& fs, const Location& at) {
    return !at.closed || (at.reachable && fs.kind(at.full) == FileSystem::Kind::Folder);
}

}  // namespace closed_trees

namespace closed_trees {

bool inClosedTree(FileSystem& fs, const std::string& path) {
    return locate(fs, path).tree;
}

std::string reachedInTree(FileSystem& fs, const std::string& path, bool followFinal) {
    if (path.empty()) return {};
    if (inClosedTree(fs, path)) return path;
    return TreeWalk(fs, followFinal).walk(path);
}

void close(const std::string& root, std::uint64_t largest) {
    const std::lock_guard<std::mutex> hold(treesLock);
    for (ClosedTree& tree : closedTrees()) {
        if (tree.root == root) {
            tree.largest = largest;
            return;
        }
    }
    closedTrees().push_back({root, largest, {}});
}

bool hold(FileSystem& fs, const std::string& root, int handle) {
    const std::lock_guard<std::mutex> locked(treesLock);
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

}  // namespace closed_trees

}  // namespace qel
