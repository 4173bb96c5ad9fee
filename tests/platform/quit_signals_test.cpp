#include "platform/os/quit_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace qel {
namespace {

// The handlers and their state are the process's: each case runs in a
// child of its own, and its end is what is judged.
int statusOf(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(QuitSignals, ARequestIsNotedAndEndsAtOnceOnlyWhileABoxWaits) {
    struct Case {
        const char* what;
        std::function<void()> body;
        int exitCode;  // -1: ended by the alarm
    };
    const Case cases[] = {
        {"noted, the program goes on",
         [] {
             QuitSignals::install(0);
             if (QuitSignals::requested()) _exit(1);
             raise(SIGTERM);
             if (!QuitSignals::requested() || QuitSignals::exitStatus() != 128 + SIGTERM) _exit(2);
         },
         0},
        {"a box up ends the program",
         [] {
             QuitSignals::install(0);
             QuitSignals::BoxScope box;
             raise(SIGTERM);
             _exit(3);
         },
         128 + SIGTERM},
        {"a box after the request ends it",
         [] {
             QuitSignals::install(0);
             raise(SIGINT);
             QuitSignals::BoxScope box;
             _exit(4);
         },
         128 + SIGINT},
        {"a closed box waits no more",
         [] {
             QuitSignals::install(0);
             { QuitSignals::BoxScope box; }
             raise(SIGHUP);
         },
         0},
        {"a hang is ended by the alarm",
         [] {
             QuitSignals::install(1);
             raise(SIGHUP);
             for (;;) pause();
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = statusOf(c.body);
        if (c.exitCode < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        }
    }
}

}  // namespace
}  // namespace qel
