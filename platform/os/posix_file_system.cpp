/*
 * Carries out the engine's file system calls on POSIX. Each path first goes through at(), which
 * turns a path under a held folder into a name relative to that folder's own descriptor, so calls
 * keep reaching the held folder even after its name is moved; any other path is taken from the
 * working folder. System errors become the engine's read and write failure kinds through the
 * shared errno table. A file is replaced in two calls: createNew makes the new file, then replace
 * gives it the old file's permissions, writes, syncs and closes it, renames it over the target and
 * syncs the target's folder. Appends go openAppend, then append. holdFolder adds or drops held
 * folders under heldLock_.
 */
#include "platform/os/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/os/errno_kinds.h"

namespace qel {
namespace {

using errno_kinds::readFailureOf;
using errno_kinds::writeFailureOf;

// Loops because write may take only part of the data; EINTR retries, and any other error returns
// false with errno left for the caller.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The target of the link at `path` (from `folder`); empty when it is none.
std::string linkTargetAt(int folder, const std::string& path) {
    // Starts at 256 bytes; readlinkat does not add a terminator, so the length it returns sizes
    // the result.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, path.c_str(), target.data(), target.size());
        if (n < 0) return {};
        // A result that fills the whole buffer may be cut short, so the buffer doubles (256, 512,
        // 1024, ...) until the target fits with room to spare.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// realpath(3) as a string; empty when the way cannot be resolved.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string full = resolved;
    std::free(resolved);
    return full;
}

}  // namespace

// Owns one folder descriptor and closes it when the last At or held_ entry sharing it goes away,
// so a hold replaced in holdFolder stays open for calls still using it.
struct PosixFileSystem::Held {
    Held(std::string n, int d) : name(std::move(n)), fd(d) {}
    ~Held() { ::close(fd); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    std::string name;
    int fd;
};

// The first held folder in held_ whose name prefixes the path wins. With "save" held,
// "save//a.dat" gives "a.dat" from the held descriptor, and "save" alone gives "."; "saves/x" does
// not match, because the character after the name must be '/'.
PosixFileSystem::At PosixFileSystem::at(const std::string& path) {
    const std::lock_guard<std::mutex> hold(heldLock_);
    for (const std::shared_ptr<const Held>& held : held_) {
        const std::string& name = held->name;
        if (!path.starts_with(name)) continue;
        if (path.size() == name.size()) return {held, held->fd, "."};
        if (path[name.size()] != '/') continue;
        std::size_t rest = name.size();
        while (rest < path.size() && path[rest] == '/') ++rest;
        return {held, held->fd, rest == path.size() ? "." : path.substr(rest)};
    }
    // No held folder matches: the path is used unchanged, relative to the working folder.
    return {nullptr, AT_FDCWD, path};
}

// Syncs the folder that holds `path`, so that a rename or a new folder in it survives a crash;
// "a/b/c" syncs "a/b", "c" syncs "." and "/c" syncs "/". Failures are ignored.
void PosixFileSystem::syncFolderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    const At folder = at(cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut));
    const int fd = ::openat(folder.folder, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A function-local static: one instance, made on first use.
PosixFileSystem& PosixFileSystem::instance() {
    static PosixFileSystem fs;
    return fs;
}

// A link counts as existing even when its target is missing, as the link itself is looked at.
bool PosixFileSystem::exists(const std::string& path) {
    const At a = at(path);
    struct stat st {};
    return ::fstatat(a.folder, a.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

FileSystem::Kind PosixFileSystem::kind(const std::string& path) {
    const At a = at(path);
    struct stat st {};
    // Any error other than a missing name (such as a refused search) reports Other, not None.
    if (::fstatat(a.folder, a.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::None : Kind::Other;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    return Kind::Other;
}

std::uint64_t PosixFileSystem::linkCount(const std::string& path) {
    const At a = at(path);
    struct stat st {};
    // Returns 0 when the path cannot be looked at.
    return ::fstatat(a.folder, a.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
               ? static_cast<std::uint64_t>(st.st_nlink)
               : 0;
}

int PosixFileSystem::openToRead(const std::string& path, bool followLinks, std::uint64_t largest,
                                std::uint64_t& size, ReadFailure& failure) {
    // Non-blocking, so that a fifo put in a file's place cannot hold the
    // open; a regular file reads the same either way.
    const At a = at(path);
    const int fd = ::openat(a.folder, a.path.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        failure = readFailureOf(errno);
        return -1;
    }
    // The open succeeded; from here `failure` records the first check that fails, and the
    // descriptor is closed unless all of them pass.
    failure = ReadFailure::None;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failure = readFailureOf(errno);
    } else if (!S_ISREG(st.st_mode)) {
        failure = ReadFailure::NotPlain;
    } else if (static_cast<std::uint64_t>(st.st_size) > largest) {
        failure = ReadFailure::TooLarge;
    }
    // On a failed fstat, `st` is still zeroed, so `size` becomes 0.
    size = static_cast<std::uint64_t>(st.st_size);
    if (failure == ReadFailure::None) return fd;
    ::close(fd);
    return -1;
}

bool PosixFileSystem::readWhole(const std::string& path, std::vector<unsigned char>& out,
                                bool followLinks, std::uint64_t largest, ReadFailure& failure) {
    out.clear();
    std::uint64_t size = 0;
    const int fd = openToRead(path, followLinks, largest, size, failure);
    if (fd < 0) return false;
    try {
        // reserve and insert may throw bad_alloc; either one is reported as Shortage, and the
        // descriptor is still closed below.
        out.reserve(static_cast<std::size_t>(size));
        unsigned char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                failure = readFailureOf(errno);
                break;
            }
            if (n == 0) break;
            // A file that grows while it is read is held to the limit all
            // the same.
            if (out.size() + static_cast<std::size_t>(n) > largest) {
                failure = ReadFailure::TooLarge;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        failure = ReadFailure::Shortage;
    }
    ::close(fd);
    // On any failure `out` ends empty, never holding part of a file.
    if (failure != ReadFailure::None) out.clear();
    return failure == ReadFailure::None;
}

std::FILE* PosixFileSystem::openStream(const std::string& path, bool followLinks,
                                       std::uint64_t largest, ReadFailure& failure) {
    std::uint64_t size = 0;
    const int fd = openToRead(path, followLinks, largest, size, failure);
    if (fd < 0) return nullptr;
    // Blocking again for the stream's reads (a regular file's never wait
    // either way).
    std::FILE* stream = nullptr;
    // fdopen takes over the descriptor only when it succeeds; on every other path the descriptor
    // is closed here.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failure = readFailureOf(errno);
    } else if (!(stream = ::fdopen(fd, "rb"))) {
        failure = readFailureOf(errno);
    }
    if (!stream) ::close(fd);
    return stream;
}

// Adds names to `names` without clearing it, "." and ".." included.
bool PosixFileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    const At a = at(folder);
    const int fd = ::openat(a.folder, a.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end of the folder and on an error; errno, reset here,
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        names.push_back(entry->d_name);
    }
    ::closedir(dir);
    return ok;
}

bool PosixFileSystem::replaceable(const std::string& path, WriteFailure& failure) {
    const At a = at(path);
    struct stat st {};
    failure = WriteFailure::None;
    // Links are followed: a link to a writable regular file may be replaced.
    if (::fstatat(a.folder, a.path.c_str(), &st, 0) != 0) {
        // Nothing there yet: a new file may take the name.
        if (errno == ENOENT) return true;
        failure = writeFailureOf(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = WriteFailure::NotPlain;
        return false;
    }
    // The mode bits are checked as well as faccessat, so a file with no write bit at all is
    // refused even for a user whom faccessat would let write.
    if ((st.st_mode & 0222) == 0 || ::faccessat(a.folder, a.path.c_str(), W_OK, 0) != 0) {
        failure = WriteFailure::Refused;
        return false;
    }
    return true;
}

std::string PosixFileSystem::replaceTarget(const std::string& path) {
    const At a = at(path);
    struct stat st {};
    // A link in a held folder is its own: replaced, never followed.
    if (a.held || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    return realPath(path);
}

int PosixFileSystem::createNew(const std::string& path, bool& taken, WriteFailure& failure) {
    const At a = at(path);
    const int fd =
        ::openat(a.folder, a.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // `taken` reports that the name already exists (O_EXCL refused it), as against other failures.
    taken = fd < 0 && errno == EEXIST;
    failure = fd >= 0 ? WriteFailure::None : writeFailureOf(errno);
    return fd;
}

bool PosixFileSystem::replace(int handle, const std::string& path, const std::string& target,
                              std::span<const unsigned char> data, WriteFailure& failure) {
    // The new file takes the place of the old one, permissions included.
    // The first step that fails names the failure.
    const At from = at(path);
    const At to = at(target);
    failure = WriteFailure::None;
    // Sets the failure from errno only if none is set yet, so the first step that fails names it.
    const auto failed = [&failure] {
        if (failure == WriteFailure::None) failure = writeFailureOf(errno);
        return false;
    };
    struct stat old {};
    // A target that does not exist yet leaves the new file with its creation mode; one that exists
    // gives its permission bits to the new file before any data is written.
    bool ok = !(::fstatat(to.folder, to.path.c_str(), &old, 0) == 0 &&
                ::fchmod(handle, old.st_mode & 07777) != 0) ||
              failed();
    ok = ok && ((writeAll(handle, data.data(), data.size()) && ::fsync(handle) == 0) || failed());
    // The handle is closed even after a failed step, and close runs before `ok` is read, so it is
    // never skipped.
    ok = (::close(handle) == 0 || failed()) && ok;
    if (!ok) return false;
    // The rename is the last step, so the target is only ever the old file or the whole new one.
    if (::renameat(from.folder, from.path.c_str(), to.folder, to.path.c_str()) != 0)
        return failed();
    syncFolderOf(target);
    return true;
}

int PosixFileSystem::openAppend(const std::string& path, std::int64_t& length, bool ownOnly,
                                bool& shared, WriteFailure& failure) {
    shared = false;
    failure = WriteFailure::None;
    // Owned only: no final link is followed, and a fifo put in the file's
    // place neither keeps the open waiting for a reader nor is written to.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                      (ownOnly ? O_NOFOLLOW | O_NONBLOCK | O_NOCTTY : 0);
    const At a = at(path);
    const int fd = ::openat(a.folder, a.path.c_str(), flags, 0666);
    if (fd < 0) {
        failure = writeFailureOf(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        // Owned means a regular file with a single link; a file hard-linked elsewhere is refused
        // under ownOnly and reported through `shared`.
        const bool own = S_ISREG(st.st_mode) && st.st_nlink == 1;
        // Setting the status flags to O_APPEND alone also clears O_NONBLOCK, so later writes block
        // as usual.
        if (!ownOnly || (own && ::fcntl(fd, F_SETFL, O_APPEND) == 0)) {
            length = st.st_size;
            return fd;
        }
        shared = S_ISREG(st.st_mode) && st.st_nlink > 1;
        // Only a failed fcntl leaves errno to report; any other refusal is NotPlain.
        failure = own ? writeFailureOf(errno) : WriteFailure::NotPlain;
    } else {
        failure = writeFailureOf(errno);
    }
    ::close(fd);
    return -1;
}

// Consumes the handle: it is closed whether or not the write succeeds.
bool PosixFileSystem::append(int handle, std::int64_t length, std::span<const unsigned char> data,
                             WriteFailure& failure) {
    const bool ok = writeAll(handle, data.data(), data.size());
    failure = ok ? WriteFailure::None : writeFailureOf(errno);
    // Leave the file as it was rather than with half a record at its end.
    if (!ok) static_cast<void>(::ftruncate(handle, length));
    ::close(handle);
    return ok;
}

void PosixFileSystem::close(int handle) {
    ::close(handle);
}

// Without AT_REMOVEDIR this removes files and links, not folders.
bool PosixFileSystem::remove(const std::string& path) {
    const At a = at(path);
    return ::unlinkat(a.folder, a.path.c_str(), 0) == 0;
}

bool PosixFileSystem::rename(const std::string& from, const std::string& to,
                             WriteFailure& failure) {
    const At source = at(from);
    const At target = at(to);
    if (::renameat(source.folder, source.path.c_str(), target.folder, target.path.c_str()) != 0) {
        failure = writeFailureOf(errno);
        return false;
    }
    failure = WriteFailure::None;
    syncFolderOf(to);
    return true;
}

bool PosixFileSystem::makeFolder(const std::string& path, WriteFailure& failure) {
    const At a = at(path);
    failure = WriteFailure::None;
    // The mode is narrowed by the umask; the new folder's parent is synced so it stays after a
    // crash.
    if (::mkdirat(a.folder, a.path.c_str(), 0777) == 0) {
        syncFolderOf(path);
        return true;
    }
    const int error = errno;
    struct stat st {};
    // EEXIST is only accepted after a look that follows links; if that look fails, its own errno
    // names the failure.
    if (error != EEXIST || ::fstatat(a.folder, a.path.c_str(), &st, 0) != 0) {
        failure = writeFailureOf(error == EEXIST ? errno : error);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        failure = WriteFailure::NotPlain;
        return false;
    }
    // A folder deleted while it was held (or moved to another disc, which
    // copies it and deletes the old one) has no links left: nothing can be
    // made in it.
    if (st.st_nlink == 0) {
        failure = WriteFailure::Gone;
        return false;
    }
    return true;
}

bool PosixFileSystem::removeFolder(const std::string& path) {
    const At a = at(path);
    // A folder already gone counts as removed; only an empty folder can be removed.
    return ::unlinkat(a.folder, a.path.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

std::string PosixFileSystem::processTag() {
    return std::to_string(::getpid());
}

bool PosixFileSystem::identity(const std::string& path, Identity& id) {
    const At a = at(path);
    struct stat st {};
    // The link itself is identified, not its target: device and inode numbers.
    if (::fstatat(a.folder, a.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

std::string PosixFileSystem::linkTarget(const std::string& path) {
    const At a = at(path);
    return linkTargetAt(a.folder, a.path);
}

// A negative handle drops the hold of `name`. Otherwise the folder is held through a new
// descriptor, replacing any earlier hold of the same name.
bool PosixFileSystem::holdFolder(const std::string& name, int handle) {
    std::shared_ptr<const Held> held;
    if (handle >= 0) {
        // A descriptor of its own, sharing nothing with the handle's (no
        // lock held on it, no offset); a path descriptor where the folder
        // may not be read (its listing then fails, as by its name).
        int fd = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::openat(handle, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Fails before held_ is touched, so an earlier hold of `name` is kept.
        if (fd < 0) return false;
        held = std::make_shared<const Held>(name, fd);
    }
    const std::lock_guard<std::mutex> hold(heldLock_);
    // The old Held's descriptor stays open while an At from an earlier call still shares it.
    std::erase_if(held_, [&](const std::shared_ptr<const Held>& h) { return h->name == name; });
    if (held) held_.push_back(std::move(held));
    return true;
}

}  // namespace qel
