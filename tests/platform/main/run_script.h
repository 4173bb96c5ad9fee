// Runs the game program itself, as the tests of this folder play it: a
// start script (Lua, run once the boot is done, then straight into the
// game), an input script (keys, waits, dumps and shots: platform/dev/
// input_script.h) and the environment, headless, in a folder holding a copy
// of the sample content's data/. A run's scripts and its error output are
// kept apart from its folder, so what the folder holds afterwards is what
// the program (and the scripts it ran) wrote there.
//
//   const ScriptRun run = runScript(start, keys, {.vars = "QEL_SEED=5"});
//   EXPECT_EQ(run.status, 0) << run.errors;
//   run.files.text("game.txt")   // a dump, a file the start script wrote, save/...
//   run.screens["title.png"]     // a shot the keys took
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/gfx/surface.h"
#include "tests/support/scratch_folder.h"

namespace qel::test {

// How a run starts, beyond its scripts. Every member has an initializer,
// so a designated list names only what it changes: {.vars = "QEL_SEED=5"}.
struct RunEnv {
    // The words env(1) is given first: how the video driver is set, or
    // options that take variables away ("-u DISPLAY").
    std::string video = "SDL_VIDEODRIVER=dummy";
    // More variables ("QEL_SEED=5 QEL_UNTHROTTLED=1"), given after the
    // fixed ones (the dummy sound driver, no session bus, the runtime
    // folder), which they may override.
    std::string vars = {};
    // QEL_EXIT_AFTER_FRAMES: the bound that ends a run its scripts do not.
    int frames = 20000;
    // Where it runs: its save/, its dumps and what its scripts write. Empty:
    // the test's folder.
    std::filesystem::path folder = {};
    // Words before the program: another user, a namespace of its own.
    std::string runAs = {};
    // The program; empty: the one built.
    std::filesystem::path program = {};
};

// The files a run left in its folder (a name may also be absolute).
class RunFiles {
public:
    explicit RunFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path path(const std::string& name) const { return folder_ / name; }
    bool has(const std::string& name) const;
    // The file's bytes; "" when there is none.
    std::string text(const std::string& name) const;

private:
    std::filesystem::path folder_;
};

// The screenshots a run's keys took ("shot <name>"), read as they are asked
// for: null for a name the keys did not shoot, a shot the run did not
// write (every one is removed before the run) or one that does not decode.
class Screens {
public:
    Screens(std::filesystem::path folder, std::vector<std::string> names)
        : folder_(std::move(folder)), names_(std::move(names)) {}
    SurfacePtr operator[](const std::string& name) const;
    const std::vector<std::string>& names() const { return names_; }

private:
    std::filesystem::path folder_;
    std::vector<std::string> names_;
};

struct ScriptRun {
    // The exit code; 128 + the signal for a run that was killed.
    int status = -1;
    // The error output. Headless, a message box's text lands here in UTF-8.
    std::string errors;
    RunFiles files;
    Screens screens;
};

// A program started and not waited for (for a test that signals it, looks
// at its children or starts a second copy meanwhile).
struct StartedRun {
    pid_t pid = -1;
    std::filesystem::path errorsFile;
    // Its error output so far.
    std::string errors() const;
};

// A file's bytes; "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// A PNG or BMP picture at its own size (a screenshot, the content's chip
// sheet); null when it cannot be read.
SurfacePtr readPicture(const std::filesystem::path& path);

// The fixture of the tests that run the program: a scratch folder with the
// sample content's data/ copied in, and the runs. Runs may go side by side
// from threads, each in a folder of its own.
struct ProgramTest : ::testing::Test {
    ScratchFolder scratch;
    const std::filesystem::path& dir = scratch.path();

    void SetUp() override;
    // The screenshots a test took stay for a person to look at, in
    // screens/<test>/ beside the test program.
    void TearDown() override;

    // Runs the program to its end. `start` and `keys` are the start and the
    // input script, each left out when empty; the files the keys write are
    // removed first, so what the run reports is its own.
    ScriptRun runScript(const std::string& start, const std::string& keys, RunEnv env = {});
    // The same run, started without waiting for it. A failed fork stops the
    // test program (a -1 handed to kill() would signal every process).
    StartedRun startScript(const std::string& start, const std::string& keys, RunEnv env = {});
    // A new folder `name` in the test's folder, with a copy of data/.
    std::filesystem::path copyFolder(const std::string& name) const;

private:
    struct Launch {
        std::string command;
        std::filesystem::path errorsFile;
    };
    Launch prepare(const std::string& start, const std::string& keys, RunEnv& env);

    // What the runs are given and what they say, a folder a run.
    ScratchFolder harness_;
    std::atomic<int> runs_{0};
};

// How most adventures are played: unthrottled (frames as fast as the
// machine draws them) and seeded (the same draws every run).
inline const RunEnv kSeeded = {.vars = "QEL_UNTHROTTLED=1 QEL_SEED=5"};

// Keys from the title to the opening, and from the opening to the first
// floor: a new adventurer of the first race and class, male, the name left
// empty (so the default one), confirmed.
inline const std::string kToTheOpening =
    "until 12000 ready\npress Enter\nuntil 300 scene SceneOpening\n";
inline const std::string kNewCharacter =
    "wait 5\n"
    "press Enter\nwait 5\n"  // a new adventure
    "press Enter\nwait 5\n"  // race
    "press Enter\nwait 5\n"  // class
    "press Enter\nwait 5\n"  // sex
    "press Enter\nwait 5\n"  // name
    "press Enter\n"          // go
    "until 300 scene SceneGame\nwait 10\n";
inline const std::string kNewGame = kToTheOpening + kNewCharacter;
// The game's menu: save, and end the program.
inline const std::string kSaveAndQuit =
    "press S\nwait 6\npress Enter\nwait 6\nuntil 600 scene Nowhere\n";

// Each key pressed once, a few frames apart, `times` over.
std::string presses(std::initializer_list<const char*> keys, int times = 1);

// A start script that goes straight to the opening and runs `lua` (with
// `player` at hand) once the new adventure's first floor is made.
std::string onTheFirstFloor(const std::string& lua);
// The same, as the player's first command on the first floor is taken (the
// turn then runs on).
std::string onTheFirstMove(const std::string& lua);
// A start script that names the new adventure's first floor `tag` (in
// Lua's quotes: escapes allowed) and saves at once, writing to named.txt
// "named" or the naming's error (Shift-JIS) and to saved.txt whether the
// save was made.
std::string namesTheFloorAndSaves(const std::string& tag);

}  // namespace qel::test
