#include "platform/dev/file_call_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace qel {

void FileCallTrace::changing(const char* call, const std::string& path) {
    const std::uint64_t n = ++calls_;
    if (!tracePath_.empty()) {
        const std::string line = std::to_string(n) + " " + call + " " + path + "\n";
        const int fd = ::open(tracePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            static_cast<void>(::write(fd, line.data(), line.size()));
            ::close(fd);
        }
    }
    if (n == killAt_) ::kill(::getpid(), SIGKILL);
}

int FileCallTrace::createNew(const std::string& path, bool& taken) {
    changing("create", path);
    return inner_.createNew(path, taken);
}

bool FileCallTrace::replace(int handle, const std::string& path, const std::string& target,
                            std::span<const unsigned char> data) {
    changing("replace", target);
    return inner_.replace(handle, path, target, data);
}

int FileCallTrace::openAppend(const std::string& path, std::int64_t& length, bool ownOnly,
                              bool& shared) {
    changing("open-append", path);
    return inner_.openAppend(path, length, ownOnly, shared);
}

bool FileCallTrace::append(int handle, std::int64_t length, std::span<const unsigned char> data) {
    changing("append", std::to_string(handle));
    return inner_.append(handle, length, data);
}

bool FileCallTrace::remove(const std::string& path) {
    changing("remove", path);
    return inner_.remove(path);
}

bool FileCallTrace::rename(const std::string& from, const std::string& to) {
    changing("rename", from + " " + to);
    return inner_.rename(from, to);
}

bool FileCallTrace::makeFolder(const std::string& path) {
    changing("make-folder", path);
    return inner_.makeFolder(path);
}

bool FileCallTrace::removeFolder(const std::string& path) {
    changing("remove-folder", path);
    return inner_.removeFolder(path);
}

}  // namespace qel
