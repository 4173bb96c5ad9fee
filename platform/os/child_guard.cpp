#include "platform/os/child_guard.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace qel {
namespace {

// The descriptors every child closes; -1: a free slot.
constexpr int kSlots = 8;
std::atomic<int> g_closed[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<pid_t> g_parent{0};

void beforeFork() {
    g_parent = getpid();
}

// Runs in the child of a multi-threaded program: async-signal-safe calls only.
void inChild() {
    for (const std::atomic<int>& slot : g_closed) {
        const int fd = slot.load();
        if (fd >= 0) close(fd);
    }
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

bool ChildGuard::closeInChildren(int fd) {
    install();
    if (fd < 0) return false;
    for (std::atomic<int>& slot : g_closed) {
        if (slot.load() == fd) return true;
    }
    for (std::atomic<int>& slot : g_closed) {
        int expected = -1;
        if (slot.compare_exchange_strong(expected, fd)) return true;
    }
    return false;
}

void ChildGuard::forget(int fd) {
    for (std::atomic<int>& slot : g_closed) {
        int expected = fd;
        slot.compare_exchange_strong(expected, -1);
    }
}

}  // namespace qel
