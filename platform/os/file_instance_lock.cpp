#include "platform/os/file_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/child_guard.h"
#include "platform/os/cp932.h"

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

// Binds a socket of the abstract namespace named after the folder (its
// device and inode) and the lock file's name. Unlike the file, the name
// cannot be deleted or replaced by anyone, and it goes with the last
// descriptor, so a crash leaves nothing behind. kTaken: a copy of this
// user's holds it; -1: the file alone guards (sockets cannot be had here,
// or the name is held by someone else, who cannot keep this user out).
constexpr int kTaken = -2;

sockaddr_un addressOf(const std::string& name, socklen_t& size) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays '\0': the abstract namespace, no file made.
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return address;
}

// Whether the socket bound to the name listens for this user: any user can
// bind any abstract name, and another user's must not refuse the start.
bool heldByThisUser(const sockaddr_un& address, socklen_t size) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    const bool ours = connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                      getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 &&
                      peer.uid == geteuid();
    close(probe);
    return ours;
}

int bindFolderName(const std::string& name) {
    if (name.empty()) return -1;
    socklen_t size = 0;
    const sockaddr_un address = addressOf(name, size);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Listening, so a later start can ask whose it is; nothing is ever
    // accepted, and a start that found it closes its end at once.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
        listen(fd, SOMAXCONN) == 0)
        return fd;
    const int error = errno;
    close(fd);
    return error == EADDRINUSE && heldByThisUser(address, size) ? kTaken : -1;
}

}  // namespace

bool FileInstanceLock::fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
}

bool FileInstanceLock::failErrno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return fail("アクセスが拒否されました (" + std::string(std::strerror(error)) + ")");
        case ENOTDIR:
            return fail("途中にフォルダでないものがあります (" + std::string(std::strerror(error)) +
                        ")");
        case ENOENT:
            return fail("フォルダがありません (" + std::string(std::strerror(error)) + ")");
        case EROFS:
            return fail("読み取り専用の場所です (" + std::string(std::strerror(error)) + ")");
        case ELOOP:
            return fail(oddKind(S_IFLNK));
        default:
            return fail(std::strerror(error));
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
    // ours to make.
    if (!directory.empty() && mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST)
        return failErrno(errno);
    // The folder may be a shared temporary one: a link planted there, a
    // fifo (which would never answer) or a file someone else made must not
    // be opened or locked. Each is told for what it is, so the player can
    // mend it; none is taken for another copy holding the lock.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
        if (const char* kind = oddKind(st.st_mode)) return fail(kind);
    } else if (errno != ENOENT) {
        return failErrno(errno);
    }
    // O_NONBLOCK: should a fifo appear between the look and the open, the
    // open does not wait for a writer.
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return failErrno(errno);
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return failErrno(error);
    }
    if (const char* kind = oddKind(st.st_mode)) {
        close(fd);
        return fail(kind);
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        return fail("他のユーザーのファイルです");
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            heldElsewhere_ = true;
            return false;
        }
        return failErrno(error);
    }
    // The file's lock holds only while the file stays: a holder keeps the
    // lock of a file deleted or replaced under it, and a new file is free.
    // The folder's name is held beside it, so such a start still finds the
    // running copy.
    const int guard = bindFolderName(folderNameFor(path_));
    if (guard == kTaken) {
        flock(fd, LOCK_UN);
        close(fd);
        heldElsewhere_ = true;
        return false;
    }
    fd_ = fd;
    guard_ = guard;
    ChildGuard::closeInChildren(fd_);
    if (guard_ >= 0) ChildGuard::closeInChildren(guard_);
    return true;
}

std::string FileInstanceLock::folderNameFor(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return {};
    struct stat st {};
    if (stat(path.substr(0, cut).c_str(), &st) != 0) return {};
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the file's name
    for (std::size_t i = cut + 1; i < path.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(path[i])) * 1099511628211ull;
    char name[80];
    std::snprintf(name, sizeof name, "qel-instance/%llx/%llx/%016llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(hash));
    return name;
}

std::string FileInstanceLock::lockFile() const {
    // Absolute, so the player finds it whatever folder the program ran in.
    std::string full = path_;
    if (char* resolved = realpath(folder_.c_str(), nullptr)) {
        full = std::string(resolved) + path_.substr(path_.rfind('/'));
        std::free(resolved);
    }
    return Cp932::fromUtf8(full);
}

std::string FileInstanceLock::place() const {
    if (folder_.empty()) return {};
    char* resolved = realpath(folder_.c_str(), nullptr);
    const std::string full = resolved ? resolved : folder_;
    std::free(resolved);
    // The box shows Shift-JIS; the path is the file system's UTF-8.
    return Cp932::fromUtf8(full);
}

void FileInstanceLock::release() {
    if (fd_ < 0) return;
    // The file stays: unlinking it would let a third start lock a new file
    // while a second one still waits on the old one.
    if (guard_ >= 0) {
        ChildGuard::forget(guard_);
        close(guard_);
        guard_ = -1;
    }
    ChildGuard::forget(fd_);
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace qel
