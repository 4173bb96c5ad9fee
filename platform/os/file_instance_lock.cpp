#include "platform/os/file_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "platform/os/child_guard.h"
#include "platform/os/cp932.h"
#include "platform/os/errno_kinds.h"

namespace qel {

std::string FileInstanceLock::pathFor(const std::string& name, const std::string& directory) {
    std::string dir = directory;
    const bool shared = dir.empty();
    if (shared) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        dir = runtime && *runtime ? runtime : "/tmp";
    }
    std::string safe;
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '-' || c == '_';
        safe += plain ? static_cast<char>(c) : '_';
    }
    if (safe.empty()) safe = "_";
    return dir + "/" + safe + (shared ? "-" + std::to_string(getuid()) : std::string()) + ".lock";
}

namespace {

// What stands at the lock's path when it is no plain file.
const char* oddKind(mode_t mode) {
    if (S_ISLNK(mode)) return "シンボリックリンクです";
    if (S_ISDIR(mode)) return "フォルダです";
    if (S_ISFIFO(mode)) return "名前付きパイプ (FIFO) です";
    if (S_ISSOCK(mode)) return "ソケットです";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "デバイスファイルです";
    if (!S_ISREG(mode)) return "通常のファイルではありません";
    return nullptr;
}

// `path` made absolute with its folders' links resolved, for the player to
// find it; a last name that does not exist is kept as written.
std::string absolutePath(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string full = resolved;
        std::free(resolved);
        return full;
    }
    const std::size_t cut = path.rfind('/');
    const std::string parent = cut == std::string::npos ? "."
                               : cut == 0               ? "/"
                                                        : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    char* resolved = realpath(parent.c_str(), nullptr);
    if (!resolved) return path;
    std::string full = resolved;
    std::free(resolved);
    return (full == "/" ? "" : full) + "/" + name;
}

// The folder holding `path`.
std::string parentOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// A write the folder refused: making the lock's folder in the game's, or
// the lock file in it.
bool refusedWrite(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Why the system refused, in the game's language: the lock's own words for
// a refusal, else the words of the file system's failure kinds; a number
// those do not name is given with it, for whoever helps the player.
std::string reasonOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "権限がありません";
        case EROFS:
            return "読み取り専用の場所です";
        default:
            break;
    }
    const FileSystem::WriteFailure kind = errno_kinds::writeFailureOf(error);
    std::string reason = File::failureText(kind);
    if (kind == FileSystem::WriteFailure::IoError && error != EIO)
        reason += " (エラー番号 " + std::to_string(error) + ")";
    return reason;
}

}  // namespace

bool FileInstanceLock::fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
}

bool FileInstanceLock::failUnwritable(const std::string& folder, int error) {
    return fail(
        "フォルダ " + Cp932::fromUtf8(absolutePath(folder)) + " に書き込めません (" +
        reasonOf(error) +
        ")\nゲームのフォルダとその中の save フォルダは書き込める場所でなければなりません。");
}

bool FileInstanceLock::failErrno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return fail("アクセスが拒否されました (" + reasonOf(error) + ")");
        case ENOTDIR:
            return fail("途中にフォルダでないものがあります");
        case ENOENT:
            return fail("フォルダがありません");
        case EROFS:
            return fail(reasonOf(error));
        case ELOOP:
            return fail(oddKind(S_IFLNK));
        default:
            return fail(reasonOf(error));
    }
}

bool FileInstanceLock::acquire(const std::string& name, const std::string& directory) {
    release();
    heldElsewhere_ = false;
    failure_.clear();
    path_ = pathFor(name, directory);
    folder_ = path_.substr(0, path_.rfind('/'));
    // A folder given is the one guarded (made when missing, as the program
    // would make it for its first save); a missing parent is no folder of
    // ours to make. A game's folder that refuses it cannot run the game.
    int folder = AT_FDCWD;
    if (!directory.empty()) {
        if (mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            return refusedWrite(error) ? failUnwritable(parentOf(folder_), error)
                                       : failErrno(error);
        }
        // The lock file is looked at and opened in the folder this
        // descriptor holds, which is the folder locked and the one the
        // program's files go to: a folder renamed or replaced meanwhile
        // cannot part them. A folder that may not be read is held all the
        // same (its lock file then guards alone).
        folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 && errno == EACCES)
            folder = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return failErrno(errno);
    }
    const auto failClosing = [&](bool result) {
        if (folder >= 0) close(folder);
        return result;
    };
    const std::string file = directory.empty() ? path_ : path_.substr(path_.rfind('/') + 1);
    // The folder may be a shared temporary one: a link planted there, a
    // fifo (which would never answer) or a file someone else made must not
    // be opened or locked. Each is told for what it is, so the player can
    // mend it; none is taken for another copy holding the lock.
    struct stat st {};
    bool existed = false;
    if (fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        existed = true;
        if (const char* kind = oddKind(st.st_mode)) return failClosing(fail(kind));
    } else if (errno != ENOENT) {
        return failClosing(failErrno(errno));
    }
    // O_NONBLOCK: should a fifo appear between the look and the open, the
    // open does not wait for a writer.
    int fd =
        openat(folder, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        // A new lock file refused, or any on a read-only disc: the folder
        // takes no writes, saves included.
        if (!directory.empty() && refusedWrite(error) && (!existed || error == EROFS))
            return failClosing(failUnwritable(folder_, error));
        return failClosing(failErrno(error));
    }
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return failClosing(failErrno(error));
    }
    if (const char* kind = oddKind(st.st_mode)) {
        close(fd);
        return failClosing(fail(kind));
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        return failClosing(fail("他のユーザーのファイルです"));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            heldElsewhere_ = true;
            return failClosing(false);
        }
        return failClosing(failErrno(error));
    }
    // The file's lock holds only while the file stays: a holder keeps the
    // lock of a file deleted or replaced under it, and a new file is free.
    // The guarded folder itself is locked beside it, which nothing short of
    // emptying and removing the folder takes away, so such a start still
    // finds the running copy.
    if (folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            flock(fd, LOCK_UN);
            close(fd);
            heldElsewhere_ = true;
            return failClosing(false);
        }
        // A folder that cannot be locked (a file system that does not lock
        // folders) leaves the file to guard alone; it is held all the same.
        logMessage("instance lock: %s cannot be locked; its lock file guards alone",
                   folder_.c_str());
    }
    fd_ = fd;
    folderFd_ = folder >= 0 ? folder : -1;
    ChildGuard::closeInChildren(fd_);
    if (folderFd_ >= 0) ChildGuard::closeInChildren(folderFd_);
    return true;
}

std::string FileInstanceLock::lockFile() const {
    // Absolute, so the player finds it whatever folder the program ran in,
    // also when its folder could not be made.
    if (path_.empty()) return {};
    return Cp932::fromUtf8(absolutePath(folder_) + path_.substr(path_.rfind('/')));
}

std::string FileInstanceLock::place() const {
    if (folder_.empty()) return {};
    // The box shows Shift-JIS; the path is the file system's UTF-8.
    return Cp932::fromUtf8(absolutePath(folder_));
}

void FileInstanceLock::release() {
    if (fd_ < 0) return;
    // The file stays: unlinking it would let a third start lock a new file
    // while a second one still waits on the old one.
    if (folderFd_ >= 0) {
        ChildGuard::forget(folderFd_);
        flock(folderFd_, LOCK_UN);
        close(folderFd_);
        folderFd_ = -1;
    }
    ChildGuard::forget(fd_);
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace qel
