#include "platform/os/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace qel {
namespace {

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

// Why an open or a read failed, by its error number. What the number does
// not name is the disc's failure: the file itself may be whole.
FileSystem::ReadFailure failureOf(int error) {
    using Failure = FileSystem::ReadFailure;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return Failure::Missing;
        case ELOOP:  // a final link, not followed
        case EISDIR:
        case ENXIO:
        case ENODEV:
            return Failure::NotPlain;
        case EACCES:
        case EPERM:
            return Failure::Refused;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return Failure::Shortage;
        default:
            return Failure::IoError;
    }
}

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

PosixFileSystem& PosixFileSystem::instance() {
    static PosixFileSystem fs;
    return fs;
}

bool PosixFileSystem::exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

FileSystem::Kind PosixFileSystem::kind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Kind::None : Kind::Other;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    return Kind::Other;
}

std::uint64_t PosixFileSystem::linkCount(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_nlink) : 0;
}

bool PosixFileSystem::readWhole(const std::string& path, std::vector<unsigned char>& out,
                                bool followLinks, std::uint64_t largest, ReadFailure& failure) {
    out.clear();
    // Non-blocking, so that a fifo put in a file's place cannot hold the
    // open; a regular file reads the same either way.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        failure = failureOf(errno);
        return false;
    }
    failure = ReadFailure::None;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failure = failureOf(errno);
    } else if (!S_ISREG(st.st_mode)) {
        failure = ReadFailure::NotPlain;
    } else if (static_cast<std::uint64_t>(st.st_size) > largest) {
        failure = ReadFailure::TooLarge;
    } else {
        try {
            out.reserve(static_cast<std::size_t>(st.st_size));
            unsigned char chunk[65536];
            for (;;) {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    failure = failureOf(errno);
                    break;
                }
                if (n == 0) break;
                // A file that grows while it is read is held to the limit
                // all the same.
                if (out.size() + static_cast<std::size_t>(n) > largest) {
                    failure = ReadFailure::TooLarge;
                    break;
                }
                out.insert(out.end(), chunk, chunk + n);
            }
        } catch (const std::bad_alloc&) {
            failure = ReadFailure::Shortage;
        }
    }
    ::close(fd);
    if (failure != ReadFailure::None) out.clear();
    return failure == ReadFailure::None;
}

std::FILE* PosixFileSystem::openStream(const std::string& path, bool followLinks,
                                       std::uint64_t largest, bool& tooLarge) {
    tooLarge = false;
    // Non-blocking for the open, as readWhole; reads of a regular file
    // never wait either way.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    if (static_cast<std::uint64_t>(st.st_size) > largest) {
        tooLarge = true;
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* stream = nullptr;
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = ::fdopen(fd, "rb");
    if (!stream) ::close(fd);
    return stream;
}

bool PosixFileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool ok = true;
    for (;;) {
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

bool PosixFileSystem::replaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::string PosixFileSystem::replaceTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string target = resolved;
    std::free(resolved);
    return target;
}

int PosixFileSystem::createNew(const std::string& path, bool& taken) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    taken = fd < 0 && errno == EEXIST;
    return fd;
}

bool PosixFileSystem::replace(int handle, const std::string& path, const std::string& target,
                              std::span<const unsigned char> data) {
    // The new file takes the place of the old one, permissions included.
    struct stat old {};
    bool ok = !(::stat(target.c_str(), &old) == 0 && ::fchmod(handle, old.st_mode & 07777) != 0);
    ok = ok && writeAll(handle, data.data(), data.size()) && ::fsync(handle) == 0;
    ok = ::close(handle) == 0 && ok;
    if (!ok || ::rename(path.c_str(), target.c_str()) != 0) return false;
    syncDirectory(target.substr(0, target.rfind('/') + 1));
    return true;
}

int PosixFileSystem::openAppend(const std::string& path, std::int64_t& length, bool ownOnly,
                                bool& shared) {
    shared = false;
    // Owned only: no final link is followed, and a fifo put in the file's
    // place neither keeps the open waiting for a reader nor is written to.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                      (ownOnly ? O_NOFOLLOW | O_NONBLOCK | O_NOCTTY : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        const bool own = S_ISREG(st.st_mode) && st.st_nlink == 1;
        if (!ownOnly || (own && ::fcntl(fd, F_SETFL, O_APPEND) == 0)) {
            length = st.st_size;
            return fd;
        }
        shared = S_ISREG(st.st_mode) && st.st_nlink > 1;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

bool PosixFileSystem::append(int handle, std::int64_t length, std::span<const unsigned char> data) {
    bool ok = writeAll(handle, data.data(), data.size());
    // Leave the file as it was rather than with half a record at its end.
    if (!ok) static_cast<void>(::ftruncate(handle, length));
    ::close(handle);
    return ok;
}

void PosixFileSystem::close(int handle) {
    ::close(handle);
}

bool PosixFileSystem::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool PosixFileSystem::rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    syncDirectory(to.substr(0, to.rfind('/') + 1));
    return true;
}

bool PosixFileSystem::makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
        syncDirectory(path.substr(0, path.rfind('/') + 1));
        return true;
    }
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::removeFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

std::string PosixFileSystem::processTag() {
    return std::to_string(::getpid());
}

}  // namespace qel
