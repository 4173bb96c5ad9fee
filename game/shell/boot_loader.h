// The boot: what the title scene's loader thread does before the game can
// start. It runs the optional config.txt, opens the script interface, runs
// the script package, has the scripts judge what config.txt set, loads the
// definition tables, applies the language, and puts the version into the
// window title.
//
// What it keeps true:
//   - It never ends the process. A failed data file (a tested table, or
//     the script package missing or damaged) shows the one data-failure
//     box, writes the detailed reason to the log, stops the boot and is
//     reported as Failed; the game thread then quits in order.
//   - Lua belongs to the boot while it runs: cancel() (any thread) is seen
//     between steps and between package chunks, and a running chunk is
//     ended by a count hook, which from then on raises the stop at every
//     instruction (a pcall that caught it returns to code that meets it
//     again), so the thread that owns the boot can join it promptly. A Lua
//     run of the boot's on a state of its own ends the same way by polling
//     stopAsked() from its own count hook. What no hook reaches (a chunk's
//     finaliser, which Lua runs with hooks off) may not answer: step() names
//     where the boot is, for the one that gives up waiting.
//   - A config.txt still running kConfigSlowMs after it began is named on
//     the error output, once (and shown by the title while it runs on): watch() (any thread; the
//     title calls it each frame, the count hook between instructions) tells it, by the boot's
//     clock.
//   - Each table is loaded by one line of run(), in the fixed order.
//   - config.txt never stops the boot. What the scripts find wrong in it
//     (CheckConfig, once the package and its language are in: the lines
//     in the game's language) goes to the log line by line and into one
//     box (ConfigScript::tellMistakes); a file with a mistake is named so
//     even by scripts that judge nothing. One that ends the program
//     (os.exit) ends the boot there, with nothing told.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

struct lua_State;
struct lua_Debug;

namespace qel {
class Clock;
}

class BootLoader {
public:
    enum class Result { Running, Done, Failed, Cancelled };

    // The texts the boot shows.
    static constexpr const char* kDataFailureText = "データファイルの読み込みに失敗しました";
    static constexpr const char* kDataFailureCaption = "エラー";
    // config.txt's name in the program's folder (the working folder).
    static constexpr const char* kConfigFile = "config.txt";
    // After how long a config.txt that runs on is named, and the words
    // that name it (built from the bound, in whole seconds).
    static constexpr std::int64_t kConfigSlowMs = 5000;
    static std::string configSlowText();
    // config.txt's absolute path, as the file system takes it.
    static std::string configPath();
    // Window titles keep this many bytes, whole characters only.
    static constexpr std::size_t kTitleBytes = 64;

    // Opens the script interface on a state (the bindings' routine; the
    // program's entry installs it): 1 on success.
    using OpenInterface = int (*)(lua_State* L, std::string* error);
    static void setScriptInterface(OpenInterface open);

    // The clock watch() reads; the system's unless set (before run).
    void setClock(qel::Clock* clock) { clock_ = clock; }

    // The whole boot, on the calling thread; returns Done, Failed or
    // Cancelled (also stored, readable from any thread through result()).
    Result run();
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Any thread: config.txt is running.
    bool isRunningConfig() const { return configSince_.load() != kNotRunning; }
    // Any thread, as often as wanted: names a config.txt that has run for
    // kConfigSlowMs or more (once a boot).
    void watch();
    // Any thread: config.txt is running and has been named as slow.
    bool isConfigSlow() const { return configSlowTold_.load() && isRunningConfig(); }
    // On the thread running a boot (a count hook): whether that boot was
    // asked to stop, watching it on the way; false with no boot running.
    static bool stopAsked();
    Result result() const { return result_.load(); }
    // The detailed reason of a failure.
    const std::string& failure() const { return failure_; }
    // Any thread: the step the boot is in ("config.txt", "script chunk
    // <name>", ...), or "" before it began and after it ended.
    std::string step() const;

    // A boot is running on some thread (the script package may be running):
    // the game's tasks, scenes and sound are not the scripts' to touch yet.
    static bool isBooting();

    // The window title with the version: `current` + " - Ver" + VERSION.
    static std::string versionTitle(const char* current);

private:
    bool stop() const { return cancelled_.load(); }
    // Shows the box and keeps the reason; always false.
    bool fail(const std::string& reason);
    void runConfig();
    // Tells what the scripts found wrong in config.txt, or that it failed.
    void tellConfigMistakes();
    bool runPackage();
    bool loadTables();
    static void cancelHook(lua_State* L, lua_Debug* ar);
    void enterStep(std::string step);

    static constexpr std::int64_t kNotRunning = std::numeric_limits<std::int64_t>::min();

    qel::Clock* clock_ = nullptr;
    std::atomic<bool> cancelled_{false};
    // When config.txt began (the clock's nanoseconds), while it runs.
    std::atomic<std::int64_t> configSince_{kNotRunning};
    std::atomic<bool> configSlowTold_{false};
    std::atomic<Result> result_{Result::Running};
    std::string failure_;
    mutable std::mutex stepLock_;
    std::string step_;
    // What running config.txt gave.
    bool configRan_ = false;
    bool configFailed_ = false;
    int configFailedAt_ = 0;
};
