#include "platform/os/child_guard.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace qel {
namespace {

std::atomic<int> g_closed{-1};
std::atomic<pid_t> g_parent{0};

void beforeFork() {
    g_parent = getpid();
}

// Runs in the child of a multi-threaded program: async-signal-safe calls only.
void inChild() {
    const int fd = g_closed.load();
    if (fd >= 0) close(fd);
    // The child goes when the thread that made it does (the program's main
    // thread, which shows the boxes), however the program ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the line above took effect.
    if (getppid() != g_parent.load()) _exit(1);
}

}  // namespace

void ChildGuard::install() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(&beforeFork, nullptr, &inChild); });
}

void ChildGuard::closeInChildren(int fd) {
    install();
    g_closed = fd;
}

void ChildGuard::forget(int fd) {
    int expected = fd;
    g_closed.compare_exchange_strong(expected, -1);
}

}  // namespace qel
