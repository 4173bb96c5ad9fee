#include "platform/os/quit_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace qel {
namespace {

// Lock-free, so the handler may touch them.
std::atomic<int> g_signal{0};
std::atomic<int> g_boxes{0};
unsigned g_hungSeconds = 0;
// Whether a window close armed the alarm.
std::atomic<bool> g_closeWatched{false};

static_assert(std::atomic<int>::is_always_lock_free);

// The end at once, with a box up: every thread is left where it is and
// nothing runs on the way out. The C library's _exit, called as _Exit,
// which ThreadSanitizer's runtime leaves alone: its _exit first lets the
// other threads run on for a second (the game thread's orderly end among
// them), then takes a thread that ended meanwhile, never joined, for a
// leak and changes the status.
[[noreturn]] void endAtOnce(int number) {
    std::_Exit(128 + number);
}

void onSignal(int number) {
    int expected = 0;
    if (g_signal.compare_exchange_strong(expected, number) && g_hungSeconds != 0) {
        // A close already waiting keeps its earlier time.
        const unsigned left = alarm(g_hungSeconds);
        if (left != 0 && left < g_hungSeconds) alarm(left);
    }
    if (g_boxes.load() > 0) endAtOnce(number);
}

void onBrokenPipe(int /*number*/) {}

}  // namespace

void QuitSignals::catchBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = &onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

void QuitSignals::install(unsigned hungSeconds) {
    g_hungSeconds = hungSeconds;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: the threads go on as if nothing came, and the
    // engine hears of the request from its poll.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

bool QuitSignals::requested() {
    return g_signal.load() != 0;
}

int QuitSignals::exitStatus() {
    return 128 + g_signal.load();
}

void QuitSignals::watchClose(bool waiting) {
    if (g_hungSeconds == 0 || g_signal.load() != 0) return;
    if (waiting) {
        if (!g_closeWatched.exchange(true)) alarm(g_hungSeconds);
        return;
    }
    if (!g_closeWatched.exchange(false)) return;
    alarm(0);
    // A signal that came meanwhile armed the alarm this call took away.
    if (g_signal.load() != 0) alarm(g_hungSeconds);
}

QuitSignals::BoxScope::BoxScope() {
    g_boxes.fetch_add(1);
    // A box asked for after the request would wait as well.
    if (const int number = g_signal.load(); number != 0) endAtOnce(number);
}

QuitSignals::BoxScope::~BoxScope() {
    g_boxes.fetch_sub(1);
}

}  // namespace qel
