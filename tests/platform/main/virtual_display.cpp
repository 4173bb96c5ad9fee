#include "tests/platform/main/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace qel::test {

VirtualDisplay::VirtualDisplay() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // The server's own copy of the pipe's end, kept across the exec.
        const std::string fd = std::to_string(dup(told[1]));
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
               "0", "1024x768x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(told[1]);
    // The number comes once the server takes connections; the pipe ends
    // early if it cannot start. The bound only stops a hang.
    std::string number;
    for (;;) {
        pollfd look{told[0], POLLIN, 0};
        char c = 0;
        if (poll(&look, 1, 20000) != 1 || read(told[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(told[0]);
    if (pid_ > 0 && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
        display_ = ":" + number;
    else
        end(SIGTERM);
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void VirtualDisplay::end(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        if (!display_.empty()) {
            const std::string number = display_.substr(1);
            std::error_code ignored;
            std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
            std::filesystem::remove("/tmp/.X" + number + "-lock", ignored);
        }
    }
    pid_ = -1;
}

}  // namespace qel::test
