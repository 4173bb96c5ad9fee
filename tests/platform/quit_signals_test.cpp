/*
 * Tests of QuitSignals, each judged by how a forked child ends: its exit code, or SIGALRM killing
 * it. The first test covers what install's bound, a noted request, BoxScope and watchClose do to
 * the alarm and to the program's end; the second, catchBrokenPipes for a write and for a program
 * started by exec; the third, a whole SysMain whose game thread hangs and whose window is then
 * closed.
 */
#include "platform/os/quit_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/system/sys_main.h"
#include "engine/system/window.h"
#include "tests/support/fake_window_backend.h"
#include "tests/support/recording_graphics_device.h"

namespace qel {
namespace {

// The handlers and their state are the process's: each case runs in a
// child of its own, and its end is what is judged.
int statusOf(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // A body that returns passes with 0, so each body's failures use an exit code of their
        // own.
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
             // The status is 128 plus the signal: 143 for SIGTERM's 15.
             if (!QuitSignals::requested() || QuitSignals::exitStatus() != 128 + SIGTERM) _exit(2);
         },
         0},
        {"a box up ends the program",
         [] {
             QuitSignals::install(0);
             QuitSignals::BoxScope box;
             // With the box up the request ends the process in the handler, so this exit is never
             // reached on success.
             raise(SIGTERM);
             _exit(3);
         },
         128 + SIGTERM},
        {"a box after the request ends it",
         [] {
             QuitSignals::install(0);
             raise(SIGINT);
             // The request came before the box, so opening the box ends the process with that
             // earlier request's status, 128 + SIGINT.
             QuitSignals::BoxScope box;
             _exit(4);
         },
         128 + SIGINT},
        {"a box up ends the program past a thread that ended unjoined",
         [] {
             // The game thread ends on the request while the box holds the
             // thread that would join it: the end is at once all the same,
             // with the request's status.
             QuitSignals::install(0);
             std::atomic<pid_t> id{0};
             std::thread game([&id] { id = gettid(); });
             while (id.load() == 0) std::this_thread::yield();
             // The thread's entry in /proc/self/task goes once it has ended; `game` is still
             // joinable then, and every way out is _exit, which runs no destructor that would find
             // it so.
             const std::string task = "/proc/self/task/" + std::to_string(id.load());
             while (access(task.c_str(), F_OK) == 0) std::this_thread::yield();
             QuitSignals::BoxScope box;
             raise(SIGTERM);
             _exit(7);
         },
         128 + SIGTERM},
        {"a closed box waits no more",
         [] {
             QuitSignals::install(0);
             { QuitSignals::BoxScope box; }
             // The box is closed before the signal, so SIGHUP is only noted and the body returns,
             // exiting 0.
             raise(SIGHUP);
         },
         0},
        {"a hang is ended by the alarm",
         [] {
             QuitSignals::install(1);
             // A one-second bound: after the request nothing ends the program, so the alarm kills
             // it with SIGALRM.
             raise(SIGHUP);
             for (;;) pause();
         },
         -1},
        {"a close nobody answers is ended by the alarm",
         [] {
             QuitSignals::install(1);
             // A close watched, with no answer and no signal, arms the alarm on its own.
             QuitSignals::watchClose(true);
             for (;;) pause();
         },
         -1},
        {"a refused close leaves no alarm",
         [] {
             QuitSignals::install(1);
             QuitSignals::watchClose(true);
             QuitSignals::watchClose(true);
             QuitSignals::watchClose(false);
             // alarm(0) cancels any pending alarm and gives back its seconds left: 0 shows that
             // the one false undid both trues.
             if (alarm(0) != 0) _exit(5);
         },
         0},
        {"a signal keeps its alarm through a refused close",
         [] {
             QuitSignals::install(1);
             QuitSignals::watchClose(true);
             raise(SIGTERM);
             // The alarm armed by SIGTERM outlives the refusal that ends the close's watch.
             QuitSignals::watchClose(false);
             for (;;) pause();
         },
         -1},
        {"without a bound a close arms nothing",
         [] {
             QuitSignals::install(0);
             QuitSignals::watchClose(true);
             if (alarm(0) != 0) _exit(6);
         },
         0},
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

// A game thread that hangs from its second frame on (a script looping
// forever), in a program wired as the entry wires it.
std::atomic<bool> g_hung{false};

class HangingGame : public SysBase {
public:
    explicit HangingGame(WindowBackend& window) : window_(window) {}
    bool update() override {
        // The first update returns true; the second hangs.
        if (++frames_ < 2) return true;
        g_hung = true;
        // The player's click comes as an event, which wakes the window
        // thread's wait.
        window_.wake();
        for (;;) pause();
    }

private:
    WindowBackend& window_;
    int frames_ = 0;
};

bool refuseClose() {
    return false;
}

// The player closes the window once the game thread hangs.
void closeTheWindow(WindowEventSink& sink) {
    // Runs on each pump of the fake backend; before the hang the pump closes nothing.
    if (g_hung) sink.onCloseRequest();
}

TEST(QuitSignals, ABrokenPipeFailsTheWriteAndAStartedProgramGetsTheDefault) {
    const int written = statusOf([] {
        QuitSignals::catchBrokenPipes();
        int ends[2];
        if (pipe(ends) != 0) _exit(1);
        close(ends[0]);
        const char byte = 'x';
        // With SIGPIPE caught, a write to a pipe with no reader fails with EPIPE instead of
        // killing the child.
        if (write(ends[1], &byte, 1) != -1 || errno != EPIPE) _exit(2);
    });
    EXPECT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0) << written;
    const int started = statusOf([] {
        QuitSignals::catchBrokenPipes();
        // A caught signal goes back to its default across exec, so the shell dies of its own
        // SIGPIPE and `exit 9` never runs.
        execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 9", static_cast<char*>(nullptr));
        _exit(1);
    });
    EXPECT_TRUE(WIFSIGNALED(started) && WTERMSIG(started) == SIGPIPE) << started;
}

TEST(QuitSignals, ClosingTheWindowOfAHungGameEndsTheProgramOnTheAlarm) {
    struct Case {
        const char* what;
        Window::CloseCallback answer;
    };
    const Case cases[] = {
        {"the game would refuse, but never gets to answer", &refuseClose},
        {"no answer is asked: the end waits for the game thread", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = statusOf([&c] {
            // Should the alarm never ring, the case fails rather than hangs.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::minutes(2));
                // 99 is no SIGALRM, so a case that never rings fails its expectation.
                _exit(99);
            }).detach();
            QuitSignals::install(1);
            test::FakeWindowBackend backend;
            backend.onPump = &closeTheWindow;
            Window window;
            // A close request reaches QuitSignals::watchClose, which arms the alarm with the
            // one-second bound.
            window.setCloseWatch(&QuitSignals::watchClose);
            window.setCloseCallback(c.answer);
            HangingGame game(backend);
            SysMain app;
            // Every slot emptied first, so the hanging game in the task slot is the only
            // subsystem.
            for (int slot = 0; slot < SysMain::kSlotCount; ++slot)
                app.setSubsystem(static_cast<SysMain::Slot>(slot), nullptr);
            app.setSubsystem(SysMain::kSlotTask, &game);
            app.setSceneHook([] { return true; });
            app.setWindow(&window);
            app.setWindowBackend(&backend);
            app.setDeviceFactory([](int, int, int) {
                return SysMain::CreatedDevice{std::make_unique<RecordingGraphicsDevice>(),
                                              DeviceError::None};
            });
            StartParams params;
            params.title = "Vornhaldeen";
            params.framesPerSecond = 60;
            // Should run return, the exit is 7, not the alarm the case expects.
            app.run(params);
            _exit(7);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
    }
}

}  // namespace
}  // namespace qel
