// For tests of the single-copy guard: a name of the abstract socket
// namespace made from a folder (its device and inode, and the lock file's
// name), held by a child process of any user until the holder goes. Any
// local user may bind any such name first, and a network namespace of its
// own has none of them: a guard that leaned on one would let a second copy
// in. The child is killed and reaped when the holder goes.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qel::test {

class AbstractNameHolder {
public:
    // The name for the lock file `file` in `folder`; empty when the folder
    // cannot be looked at.
    static std::string nameFor(const std::string& folder, const std::string& file) {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0) return {};
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the file's name
        for (const unsigned char c : file) hash = (hash ^ c) * 1099511628211ull;
        char name[80];
        std::snprintf(name, sizeof name, "qel-instance/%llx/%llx/%016llx",
                      static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino),
                      static_cast<unsigned long long>(hash));
        return name;
    }

    // Binds `name` in a child running as `uid` (listening or not); held()
    // tells whether it did.
    AbstractNameHolder(const std::string& name, uid_t uid, bool listens) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
        std::memcpy(address.sun_path + 1, name.data(), length);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        int ready[2];
        if (pipe(ready) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            if (uid != geteuid() && setuid(uid) != 0) _exit(2);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) _exit(3);
            if (listens && listen(fd, 4) != 0) _exit(4);
            if (write(ready[1], "r", 1) != 1) _exit(5);
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        held_ = child_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~AbstractNameHolder() {
        if (child_ <= 0) return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    AbstractNameHolder(const AbstractNameHolder&) = delete;
    AbstractNameHolder& operator=(const AbstractNameHolder&) = delete;

    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    bool held_ = false;
};

}  // namespace qel::test
