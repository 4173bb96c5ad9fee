// Runs the real program headless (SDL's dummy drivers) for a few frames, in
// a scratch folder holding a copy of the sample content's data/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/data/data_files.h"
#include "game/data/package_reader.h"
#include "game/data/package_writer.h"
#include "platform/os/file_instance_lock.h"
#include "tests/engine/net/test_peer.h"
#include "tests/game/shell/ui/golden.h"
#include "tests/platform/abstract_name_holder.h"
#include "tests/platform/main/run_script.h"
#include "tests/platform/main/virtual_display.h"
#include "tests/platform/main/window_close.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/source_tree.h"

namespace qel {
namespace {

// The helper that runs the program, and its keys (run_script.h).
using namespace test;

struct MainProgram : test::ProgramTest {
    std::string rankingAfterRestart();
};

TEST_F(MainProgram, RunsItsLoopHeadlessAndEndsCleanly) {
    const ScriptRun run = runScript("", "", {.frames = 10});
    EXPECT_EQ(run.status, 0) << run.errors;
}

TEST_F(MainProgram, WithoutADisplayItEndsAtOnceSayingSo) {
    // No display, and no driver asked for: SDL would fall back to a window
    // nobody sees. The frame limit is far away, so only the refusal ends it.
    const ScriptRun run = runScript(
        "", "", {.video = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", .frames = 100000});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("No display to show the game on"), std::string::npos) << run.errors;
    // Asking for a headless driver by name runs on purpose (the test above
    // runs the dummy driver so).
}

TEST_F(MainProgram, OneCopyRunsPerSaveFolder) {
    // A copy holds this folder's saves (its runtime folder is this test's,
    // not the one the program is given).
    FileInstanceLock running;
    ASSERT_TRUE(running.acquire("Vornhaldeen", (dir / "save").string()));
    const ScriptRun refused = runScript("", "", {.frames = 10});
    EXPECT_EQ(refused.status, 1);
    // Headless, the message box text goes to the error output in UTF-8.
    const std::string& errors = refused.errors;
    const std::string folder = std::filesystem::canonical(dir / "save").string();
    EXPECT_NE(errors.find(reinterpret_cast<const char*>(u8"多重起動は出来ません。\n")),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(reinterpret_cast<const char*>(u8"使用中のフォルダ: ") + folder),
              std::string::npos)
        << errors;
    // A copy with a folder of its own runs meanwhile.
    const ScriptRun other = runScript("", "", {.frames = 10, .folder = copyFolder("other")});
    EXPECT_EQ(other.status, 0) << other.errors;
    EXPECT_TRUE(other.files.has("save/Vornhaldeen.lock"));
}

TEST_F(MainProgram, StartedByItsFullPathFromAnEmptyFolderItRunsInItsOwn) {
    // The program and its data/ in a folder of their own, started from an
    // empty folder elsewhere, as a desktop launcher or a shell does.
    const std::filesystem::path home = dir / "game";
    const std::filesystem::path elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(dir / "data", home / "data");
    std::filesystem::copy_file(QEL_GAME_PROGRAM, home / "vornhaldeen");
    const ScriptRun run =
        runScript("", "until 12000 ready\ndump " + (dir / "title.txt").string() + "\nclose\n",
                  {.folder = elsewhere, .program = home / "vornhaldeen"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(readFile(dir / "title.txt").substr(0, 17), "scene SceneTitle\n") << run.errors;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing is left where it was started";
    EXPECT_TRUE(std::filesystem::exists(home / "save/Vornhaldeen.lock")) << "its saves are its own";
}

// Headless, a message box's text goes to the error output in UTF-8.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Bounded waits on processes (guards against a hang, never a figure the
// test judges): polls every 10 ms for at most `seconds`.
template <class Done>
bool within(int seconds, Done done) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The exit status of a started program, or nullopt when it has not ended
// in `seconds` (it is then killed).
std::optional<int> endOf(pid_t pid, int seconds) {
    int status = 0;
    if (within(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

// The name and parent in /proc/<pid>/stat ("pid (name) state ppid ...": the
// name may hold spaces).
bool readStat(const std::filesystem::path& stat, std::string& name, char& state, pid_t& parent) {
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return false;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    return static_cast<bool>(rest >> state >> parent);
}

// The live child `pid` forked without running another program (the window
// system's message box runs so), never one that runs a program of its own:
// the desktop libraries may start a session bus's helper from the game.
pid_t childOf(pid_t pid) {
    std::string parentName;
    char parentState = 0;
    pid_t grandparent = 0;
    if (!readStat("/proc/" + std::to_string(pid) + "/stat", parentName, parentState, grandparent))
        return 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name;
        char state = 0;
        pid_t parent = 0;
        if (!readStat(entry.path() / "stat", name, state, parent)) continue;
        if (parent == pid && state != 'Z' && name == parentName)
            return std::stoi(entry.path().filename().string());
    }
    return 0;
}

// Whether `pid` has a Mesa driver (its DRI module) mapped: SDL loads one
// for a GL renderer, and for the software renderer too, whose window surface
// SDL puts on a GL texture unless SDL_FRAMEBUFFER_ACCELERATION=0. The thread
// sanitizer, which sees no instrumentation in it, reports its threads as
// racing among themselves.
bool loadsGl(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("_dri.so") != std::string::npos) return true;
    }
    return false;
}

// The window on the virtual display as the tests run it: SDL's own software
// renderer on a plain window surface, no GL (see loadsGl).
const std::string kSoftwareWindow =
    "SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software "
    "SDL_FRAMEBUFFER_ACCELERATION=0 DISPLAY=";

// Whether `pid` has ended (gone, or a zombie nobody reaped).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Any failure to take the lock, other than a copy running, refuses the
// start naming the lock file and the reason: running on would let two
// copies write one save folder.
TEST_F(MainProgram, ALockFileThatCannotBeTakenRefusesTheStartSayingWhy) {
    const std::filesystem::path lock = dir / "save/Vornhaldeen.lock";
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char8_t* reason;
        std::string runAs;
    };
    const Case cases[] = {
        {"an unopenable lock file",
         [&] {
             std::filesystem::create_directories(dir / "save");
             std::ofstream(lock) << "";
             ASSERT_EQ(chmod(lock.c_str(), 0), 0);
             if (root) {
                 // The superuser opens any file: the program runs as nobody.
                 for (const auto& p : {dir, dir / "save", lock})
                     ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
             }
         },
         u8"アクセスが拒否されました",
         root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""},
        {"a plain file in the save folder's place",
         [&] { std::ofstream(dir / "save") << "not a folder"; },
         u8"途中にフォルダでないものがあります", ""},
        {"a folder at the lock's path", [&] { std::filesystem::create_directories(lock); },
         u8"フォルダです", ""},
        {"a dangling link at the lock's path",
         [&] {
             std::filesystem::create_directories(dir / "save");
             std::filesystem::create_symlink(dir / "gone", lock);
         },
         u8"シンボリックリンクです", ""},
        {"a fifo at the lock's path",
         [&] {
             std::filesystem::create_directories(dir / "save");
             ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
         },
         u8"名前付きパイプ (FIFO) です", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        c.plant();
        // A program that ran on regardless ends after its frames with 0.
        const ScriptRun run =
            runScript("", "", {.vars = "QEL_UNTHROTTLED=1", .frames = 300, .runAs = c.runAs});
        const std::string& errors = run.errors;
        EXPECT_EQ(run.status, 1) << errors;
        EXPECT_NE(errors.find(utf8(u8"ロックファイルを使えないため起動できません。\n") +
                              utf8(u8"ロックファイル: ") + lock.string() + "\n" + utf8(u8"理由: ") +
                              utf8(c.reason)),
                  std::string::npos)
            << errors;
        EXPECT_EQ(errors.find(utf8(u8"多重起動")), std::string::npos) << errors;
        EXPECT_FALSE(run.files.has("save/global.dat")) << "it never ran";
    }
    if (root) {
        ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
    }
    std::filesystem::remove_all(dir / "save");
    const ScriptRun mended = runScript("", "", {.frames = 10});
    EXPECT_EQ(mended.status, 0) << "mended, it runs\n" << mended.errors;
}

// A game folder that takes no writes (installed read-only, say): the start
// is refused with a box naming the whole folder that refused, and saying
// that the game's folder must be writable.
TEST_F(MainProgram, AReadOnlyGameFolderRefusesTheStartNamingTheFolder) {
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    const std::string asNobody = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const std::string home = fs::canonical(dir).string();
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string refusing;  // the folder the box names
    };
    const Case cases[] = {
        {"the game's folder, with no save folder yet",
         [&] {
             if (root) {
                 ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
             }
             ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
         },
         home},
        {"the save folder of another user",
         [&] {
             fs::create_directory(dir / "save");
             if (root) {
                 ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
             }
             ASSERT_EQ(chmod((dir / "save").c_str(), 0555), 0);
         },
         home + "/save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const ScriptRun run =
            runScript("", "", {.vars = "QEL_UNTHROTTLED=1", .frames = 300, .runAs = asNobody});
        chmod(dir.c_str(), 0755);
        if (root) {
            ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
        }
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_NE(run.errors.find(utf8(u8"ロックファイルを使えないため起動できません。\n") +
                                  utf8(u8"ロックファイル: ") + home + "/save/Vornhaldeen.lock\n" +
                                  utf8(u8"理由: フォルダ ") + c.refusing +
                                  utf8(u8" に書き込めません (権限がありません)\n") +
                                  utf8(u8"ゲームのフォルダとその中の save フォルダは書き込める場所"
                                       u8"でなければなりません。")),
                  std::string::npos)
            << run.errors;
        fs::remove_all(dir / "save");
    }
}

// The player deletes the lock file while a copy runs: a second start in
// the same folder is still refused, whoever holds a name of the abstract
// socket namespace for the folder first, and when the second start runs in
// a network namespace of its own.
TEST_F(MainProgram, WithTheLockFileDeletedASecondCopyIsRefusedWhateverNamespaceOrNameItMeets) {
    if (geteuid() != 0) GTEST_SKIP() << "another user and a namespace need the superuser";
    std::filesystem::create_directories(dir / "save");
    struct Case {
        const char* what;
        bool nameHeld;
        std::string runAs;
    };
    const Case cases[] = {
        {"the folder's name held by another user first", true, ""},
        {"the second copy in a network namespace of its own", false, "unshare -n"},
    };
    const std::string marksItsStart = "io.open('running.txt', 'w'):close()\n";
    const std::string folder = std::filesystem::canonical(dir / "save").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "running.txt");
        std::optional<test::AbstractNameHolder> holder;
        if (c.nameHeld) {
            holder.emplace(test::AbstractNameHolder::nameFor(folder, "Vornhaldeen.lock"), 65534,
                           true);
            ASSERT_TRUE(holder->held());
        }
        const test::StartedRun first = startScript(marksItsStart, "", {.frames = 10000000});
        const bool running = within(
            120, [&] { return std::filesystem::exists(dir / "running.txt") || ended(first.pid); });
        if (running && !ended(first.pid)) {
            ASSERT_TRUE(std::filesystem::remove(dir / "save/Vornhaldeen.lock"));
            // In the same folder; its error output apart from the first's.
            const ScriptRun second = runScript("", "", {.frames = 10, .runAs = c.runAs});
            const std::string& errors = second.errors;
            EXPECT_EQ(second.status, 1) << errors;
            EXPECT_NE(errors.find(utf8(u8"多重起動は出来ません。\n")), std::string::npos) << errors;
            EXPECT_NE(errors.find(utf8(u8"使用中のフォルダ: ") + folder), std::string::npos)
                << errors;
        }
        kill(first.pid, SIGTERM);
        const std::optional<int> status = endOf(first.pid, 60);
        ASSERT_TRUE(running) << "the first copy did not start\n" << first.errors();
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the first copy\n"
                                                                               << first.errors();
    }
}

// Every file under `folder` (its links followed) with its bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] =
                readFile(entry.path());
    return files;
}

// The file's inode number, 0 when there is none: a replacing write gives
// the name a new one.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The save folder moved, relinked or deleted under a copy that plays slot
// 1 (as backup and sync tools do): a second copy starts on whatever then
// stands at save/, and the first copy's end saves its adventure and
// record. No folder is ever written by both: the first saves into the
// folder it locked, wherever it went (deleted, it saves nowhere and says
// so), and the second's adventure and record stay byte for byte.
TEST_F(MainProgram, ASaveFolderMovedUnderARunningCopyIsNeverWrittenByTwoCopies) {
    namespace fs = std::filesystem;
    const fs::path moved = dir / "save.moved";
    struct Case {
        const char* what;
        std::function<void()> move;
        bool secondRuns;  // else it is refused as a second copy of the first
        bool firstSaves;  // else its folder is gone
    };
    const Case cases[] = {
        {"renamed", [&] { fs::rename(dir / "save", moved); }, true, true},
        {"replaced by a link to another folder",
         [&] {
             fs::rename(dir / "save", moved);
             fs::create_directory(dir / "other");
             fs::create_directory_symlink(dir / "other", dir / "save");
         },
         true, true},
        {"replaced by a link to where it went",
         [&] {
             fs::rename(dir / "save", moved);
             fs::create_directory_symlink(moved, dir / "save");
         },
         false, true},
        {"deleted", [&] { fs::remove_all(dir / "save"); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"save", "save.moved", "other", "running.txt"})
            fs::remove_all(dir / name);
        // The first copy saves slot 1 on its first floor, then plays on;
        // its seed is not the second's, so their adventures differ.
        const test::StartedRun first =
            startScript(onTheFirstFloor("SaveGameNow()\nio.open('running.txt', 'w'):close()\n"),
                        "until 3000 scene SceneOpening\n" + kNewCharacter,
                        {.vars = "QEL_SEED=7", .frames = 100000000});
        const bool running =
            within(240, [&] { return fs::exists(dir / "running.txt") || ended(first.pid); });
        if (!running || ended(first.pid)) {
            kill(first.pid, SIGKILL);
            endOf(first.pid, 60);
            FAIL() << "the first copy did not reach its first floor\n" << first.errors();
        }
        ASSERT_TRUE(fs::exists(dir / "save/data01/player.dat"));
        c.move();
        const ino_t firstGame = inodeOf(moved / "data01/player.dat");
        const ino_t firstRecord = inodeOf(moved / "global.dat");

        const ScriptRun second =
            runScript("", kNewGame + "dump second.txt\n" + kSaveAndQuit, kSeeded);
        std::map<std::string, std::string> secondsFiles;
        if (c.secondRuns) {
            EXPECT_EQ(second.status, 0) << second.errors;
            EXPECT_NE(second.files.text("second.txt").find("slot 1\n"), std::string::npos)
                << second.files.text("second.txt");
            secondsFiles = filesUnder(dir / "save");
            EXPECT_TRUE(secondsFiles.count("data01/player.dat") && secondsFiles.count("global.dat"))
                << "the second copy saved its adventure";
        } else {
            EXPECT_EQ(second.status, 1) << second.errors;
            EXPECT_NE(
                second.errors.find(utf8(u8"多重起動は出来ません。\n") +
                                   utf8(u8"使用中のフォルダ: ") + fs::canonical(moved).string()),
                std::string::npos)
                << second.errors;
        }

        // The first copy's end saves its slot and its record.
        kill(first.pid, SIGTERM);
        const std::optional<int> status = endOf(first.pid, 240);
        ASSERT_TRUE(status) << "the first copy did not end\n" << first.errors();
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        // Deleted, the first save's box is up when the end comes, which
        // then ends the program at once.
        EXPECT_EQ(WEXITSTATUS(*status), c.firstSaves ? 0 : 128 + SIGTERM) << first.errors();
        if (c.secondRuns) {
            const auto now = filesUnder(dir / "save");
            std::vector<std::string> changed;
            for (const auto& [name, bytes] : secondsFiles)
                if (!now.count(name) || now.at(name) != bytes) changed.push_back(name);
            for (const auto& [name, bytes] : now)
                if (!secondsFiles.count(name)) changed.push_back(name);
            EXPECT_EQ(changed, std::vector<std::string>{})
                << "the second copy's files written by the first";
        }
        if (c.firstSaves) {
            EXPECT_EQ(first.errors(), "");
            EXPECT_NE(inodeOf(moved / "data01/player.dat"), firstGame) << "the slot saved there";
            EXPECT_NE(inodeOf(moved / "global.dat"), firstRecord) << "the record saved there";
        } else {
            // Its saves fail, the first saying in a box that the folder went
            // away; nothing is written anywhere.
            EXPECT_NE(first.errors().find(utf8(u8"セーブフォルダがなくなりました : save")),
                      std::string::npos)
                << first.errors();
        }
    }
}

// The window system's box runs in a process of its own: the program killed
// with a box up must leave neither the box nor its lock behind.
TEST_F(MainProgram, AGameKilledWithAnErrorBoxUpLeavesTheNextStartFree) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh)";
    // Orphans come back to this test, which reaps them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::filesystem::rename(dir / "data/data01.dat", dir / "data01.dat");
    const test::StartedRun started =
        startScript("C.OpeningParam:new_local():loadRaceFile(nil)\n", "",
                    {.video = kSoftwareWindow + display.name(), .frames = 100000});
    const pid_t game = started.pid;
    pid_t box = 0;
    // Bounds that only stop a hang: a loaded two-core machine running the
    // sanitizers takes its time.
    EXPECT_TRUE(within(240, [&] { return (box = childOf(game)) != 0 || ended(game); }))
        << started.errors();
    if (box == 0) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
    }
    ASSERT_NE(box, 0) << "no box came up\n" << started.errors();
    EXPECT_FALSE(loadsGl(game)) << "the window loaded a GL driver";
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
    const bool boxEnded = within(60, [&] { return waitpid(box, nullptr, WNOHANG) == box; });
    EXPECT_TRUE(boxEnded) << "the box outlived the program";

    // The next start, with a box that outlived the program still up.
    std::filesystem::rename(dir / "data01.dat", dir / "data/data01.dat");
    const ScriptRun next = runScript("", "", {.frames = 10});
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_EQ(next.errors.find(utf8(u8"多重起動")), std::string::npos) << next.errors;
    if (!boxEnded) {
        kill(box, SIGKILL);
        waitpid(box, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(MainProgram, AScriptedRunIsReadyInItsFirstFramesHoweverLongItsBootTakes) {
    // A scripted run counts frames, paced or not: the title waits for the
    // boot and loads its picture at once, so a busy machine does not run
    // out of them.
    for (const char* pacing : {"QEL_UNTHROTTLED=1", "QEL_UNTHROTTLED=0"}) {
        const ScriptRun run =
            runScript("", "until 3 ready\nclose\n", {.vars = pacing, .frames = 1000});
        EXPECT_EQ(run.status, 0) << pacing << "\n" << run.errors;
    }
}

// The line that names a config.txt still running after five seconds.
const std::string kConfigStillRunning = utf8(u8"config.txt の実行が5秒を過ぎても終わりません");

TEST_F(MainProgram, AQuitDuringTheBootEndsAnEndlessConfigAndTheProgramInOrder) {
    // config.txt never ends. Five seconds in it is named; then the system's
    // request to end comes, or the window's close (on an X server of its
    // own), paced or not (unpaced, the title waits for the boot inside its
    // frame). The script ends at its next count hook and the program in
    // order: its own status, not the hung-program alarm's (SIGALRM, 15 s),
    // and nothing saved, as no boot finished. The bounds only stop a hang.
    writeFile(dir / "config.txt", "while true do end\n");
    constexpr int kClose = 0;
    const struct {
        int signal;  // kClose: the window's close button
        const char* pacing;
    } cases[] = {{SIGTERM, "QEL_UNTHROTTLED=1"}, {SIGINT, "QEL_UNTHROTTLED=1"},
                 {SIGHUP, "QEL_UNTHROTTLED=1"},  {SIGTERM, "QEL_UNTHROTTLED=0"},
                 {kClose, "QEL_UNTHROTTLED=1"},  {kClose, "QEL_UNTHROTTLED=0"}};
    for (const auto& c : cases) {
        const std::string what = c.signal == kClose ? "a close" : strsignal(c.signal);
        SCOPED_TRACE(what + ", " + c.pacing);
        std::optional<VirtualDisplay> display;
        RunEnv env = {.vars = c.pacing, .frames = 0};
        if (c.signal == kClose) {
            display.emplace();
            if (display->name().empty()) {
                std::printf("%s: skipped, Xvfb is not installed (tools/setup.sh)\n", what.c_str());
                continue;
            }
            env.video = kSoftwareWindow + display->name();
        }
        std::filesystem::remove_all(dir / "save");
        const test::StartedRun started = startScript("", "", env);
        EXPECT_TRUE(within(120, [&] {
            return started.errors().find(kConfigStillRunning) != std::string::npos ||
                   ended(started.pid);
        }));
        const auto begun = std::chrono::steady_clock::now();
        if (c.signal == kClose) {
            EXPECT_TRUE(within(60, [&] {
                return test::closeWindowsOf(display->name(), started.pid) || ended(started.pid);
            }));
        } else {
            kill(started.pid, c.signal);
        }
        const std::optional<int> status = endOf(started.pid, 120);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - begun);
        ASSERT_TRUE(status) << "still running after the request\n" << started.errors();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << *status << " after " << took.count() << " ms\n"
            << started.errors();
        const std::string errors = started.errors();
        const std::size_t named = errors.find(kConfigStillRunning);
        EXPECT_NE(named, std::string::npos) << errors;
        EXPECT_EQ(errors.find(kConfigStillRunning, named + 1), std::string::npos) << "named once";
        EXPECT_FALSE(std::filesystem::exists(dir / "save/global.dat"));
        std::printf("%s, %s: ended %lld ms after the request\n", what.c_str(), c.pacing,
                    static_cast<long long>(took.count()));
    }
}

// The script package of `dir` with one more chunk, `text`, run last.
void addChunk(const std::filesystem::path& dir, const std::string& text) {
    const std::filesystem::path package = dir / kScriptPackageFile;
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(reader.load(package.string().c_str(), &error)) << error;
    const std::filesystem::path chunks = dir / "chunks";
    std::filesystem::create_directories(chunks);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const PackageReader::Entry& entry : reader.getEntries())
        entries.emplace_back(entry.name, std::string(entry.text(), entry.size));
    entries.emplace_back("forever.lua", text);
    PackageWriter writer(package.string());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::filesystem::path file = chunks / std::to_string(i);
        writeFile(file, entries[i].second);
        ASSERT_TRUE(writer.push(file.string(), entries[i].first));
    }
    ASSERT_TRUE(writer.close());
}

TEST_F(MainProgram, AQuitDuringTheBootIsFinalWhateverConfigOrAChunkDoes) {
    // Each shape with each request to end: the system's (TERM, INT, HUP)
    // and the window's close (on an X server of its own). The program ends
    // in order with its own status, whatever config.txt or the script
    // package does: the stop is not caught by a pcall, waits on no
    // finaliser, and finds nothing that blocks in config.txt's state (those
    // lines are mistakes, and the program sits at the title). A loader that
    // does not answer (a chunk's finaliser that never returns: no count
    // hook reaches it) is left, named, and the program ends without it. The
    // bounds only stop a hang; the times are printed, not judged.
    const std::string kNamedLine = utf8(u8"行目");
    const std::string kLeft = "left running in script chunk forever.lua";
    const std::string kEndless = "while true do pcall(function() while true do end end) end\n";
    const struct {
        const char* name;
        const char* config;  // null: none
        const char* chunk;   // null: the package as it is
        const std::string* waitFor;
        bool left;
    } shapes[] = {
        {"pcall'd endless loop", kEndless.c_str(), nullptr, &kConfigStillRunning, false},
        {"endless finaliser",
         "local p = newproxy(true)\ngetmetatable(p).__gc = function() while true do end end\n"
         "p = nil collectgarbage()\n",
         nullptr, &kConfigStillRunning, false},
        {"os.execute", "os.execute('sleep 60')\n", nullptr, &kNamedLine, false},
        {"a fifo's read", "local f = io.open('fifo') X = f:read('*a')\n", nullptr, &kNamedLine,
         false},
        {"empty string.rep", "while true do local s = string.rep('', 2147483647) end\n", nullptr,
         &kConfigStillRunning, false},
        {"a chunk's pcall'd endless loop", nullptr,
         "io.open('running.txt', 'w'):close()\n"
         "while true do pcall(function() while true do end end) end\n",
         nullptr, false},
        {"a chunk's endless finaliser", nullptr,
         "local p = newproxy(true)\n"
         "getmetatable(p).__gc = function() io.open('running.txt', 'w'):close() "
         "while true do end end\np = nil collectgarbage()\n",
         nullptr, true},
    };
    constexpr int kClose = 0;
    const std::filesystem::path data = dir / kScriptPackageFile;
    const std::string package = readFile(data);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::optional<VirtualDisplay> display;
    display.emplace();
    for (const auto& shape : shapes) {
        std::filesystem::remove(dir / "config.txt");
        writeFile(data, package);
        if (shape.config) writeFile(dir / "config.txt", shape.config);
        if (shape.chunk) addChunk(dir, shape.chunk);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, kClose}) {
            // A mistake's box is up on a display: a close then is the box's.
            if (signal == kClose && shape.waitFor == &kNamedLine) continue;
            const std::string what = signal == kClose ? "a close" : strsignal(signal);
            SCOPED_TRACE(std::string(shape.name) + ", " + what);
            RunEnv env = {.vars = "QEL_UNTHROTTLED=1", .frames = 0};
            if (signal == kClose) {
                if (display->name().empty()) {
                    std::printf("%s: skipped, Xvfb is not installed (tools/setup.sh)\n",
                                what.c_str());
                    continue;
                }
                env.video = kSoftwareWindow + display->name();
            }
            std::filesystem::remove_all(dir / "save");
            std::filesystem::remove(dir / "running.txt");
            const test::StartedRun started = startScript("", "", env);
            EXPECT_TRUE(within(120, [&] {
                return (shape.waitFor ? started.errors().find(*shape.waitFor) != std::string::npos
                                      : std::filesystem::exists(dir / "running.txt")) ||
                       ended(started.pid);
            }));
            const auto begun = std::chrono::steady_clock::now();
            if (signal == kClose) {
                EXPECT_TRUE(within(60, [&] {
                    return test::closeWindowsOf(display->name(), started.pid) || ended(started.pid);
                }));
            } else {
                kill(started.pid, signal);
            }
            const std::optional<int> status = endOf(started.pid, 60);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - begun);
            ASSERT_TRUE(status) << "still running after the request\n" << started.errors();
            const std::string errors = started.errors();
            // A request while the mistakes' box is up ends the program at
            // once with the signal's status, as every box does.
            const bool boxUp = shape.waitFor == &kNamedLine && signal != kClose &&
                               WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal;
            EXPECT_TRUE(WIFEXITED(*status) && (WEXITSTATUS(*status) == 0 || boxUp))
                << *status << " after " << took.count() << " ms\n"
                << errors;
            EXPECT_EQ(errors.find(kLeft) != std::string::npos, shape.left) << errors;
            EXPECT_FALSE(std::filesystem::exists(dir / "save/global.dat"));
            std::printf("%s, %s: ended %lld ms after the request\n", shape.name, what.c_str(),
                        static_cast<long long>(took.count()));
        }
    }
    writeFile(data, package);
}

TEST_F(MainProgram, TheWindowManagersCloseReachesTheProgramFromTheFirstWindowAndDuringABox) {
    // On an X server of its own, the window manager's close is sent as soon
    // as its moment comes (polled, the server held while it is sent): to the
    // first window the program makes (the one that finds out how GL draws,
    // made again without GL where it draws with the CPU, as on this
    // server; which of the windows made on the way it reaches is the
    // moment's, and the window's own test sends it to each in turn), or to
    // the game's window while config.txt's mistake is in a
    // box during the boot (the window system's box, in a child). The box
    // ends, and the program ends in order. The bounds only stop a hang.
    const struct {
        const char* what;
        const char* config;  // null: none
        std::string video;
        bool box;
    } kCases[] = {
        {"the first window", nullptr, "SDL_VIDEODRIVER=x11 DISPLAY=", false},
        {"a box up", "x = = 1\n", kSoftwareWindow, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_THREAD__)
        // Mesa's threads, uninstrumented, race among themselves (loadsGl).
        if (!c.box) continue;
#endif
        VirtualDisplay display;
        if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh)";
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        std::filesystem::remove(dir / "config.txt");
        if (c.config) writeFile(dir / "config.txt", c.config);
        const test::StartedRun started =
            startScript("", "", {.video = c.video + display.name(), .frames = 0});
        const pid_t game = started.pid;
        pid_t box = 0;
        if (c.box) {
            EXPECT_TRUE(within(240, [&] { return (box = childOf(game)) != 0 || ended(game); }));
            ASSERT_NE(box, 0) << "no box came up\n" << started.errors();
        }
        EXPECT_TRUE(within(240, [&] {
            return test::closeWindowsOf(display.name(), game) || ended(game);
        })) << started.errors();
        const std::optional<int> status = endOf(game, 120);
        if (!status) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        ASSERT_TRUE(status) << "still running after the close\n" << started.errors();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n"
                                                                     << started.errors();
        if (box != 0) {
            // Reaped by the program, or by this test once orphaned.
            EXPECT_TRUE(within(60, [&] { return ended(box); })) << "the box outlived the close";
            kill(box, SIGKILL);
            waitpid(box, nullptr, WNOHANG);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
}

// A start script that adds the game's next two random draws to draws.txt
// and ends the program.
const std::string kWriteTwoDraws =
    "local f = io.open('draws.txt', 'a') f:write(C_GetRandt(), ' ', C_GetRandt(), '\\n') "
    "f:close() C_EndGame()\n";

TEST_F(MainProgram, WhatTheBootDrawsLeavesASeededGamesDrawsAsTheyWere) {
    // The configuration runs on the loader thread during the boot; its draws
    // must not shift the game's.
    const RunEnv env = {.vars = "QEL_SEED=99", .frames = 100000};
    const ScriptRun quietRun = runScript(kWriteTwoDraws, "", env);
    ASSERT_EQ(quietRun.status, 0) << quietRun.errors;
    writeFile(dir / "config.txt", "for i = 1, 3 do C_GetRandt() end\n");
    const ScriptRun drawingRun = runScript(kWriteTwoDraws, "", env);
    ASSERT_EQ(drawingRun.status, 0) << drawingRun.errors;
    std::istringstream in(drawingRun.files.text("draws.txt"));
    std::string quiet, drawing;
    std::getline(in, quiet);
    std::getline(in, drawing);
    EXPECT_FALSE(quiet.empty());
    EXPECT_EQ(drawing, quiet);
}

TEST_F(MainProgram, AStartScriptRunsWithTheScriptInterfaceOnceBooted) {
    // The script ends the program; the frame limit only guards a hang.
    const ScriptRun run = runScript(
        "local d = C_GetDungeon()\n"
        "C.CreateDungeon(d):fillAll(C.Tile('floor', 0, 0, C.Color.WHITE, 25))\n"
        "local f = io.open('marker.txt', 'w') f:write(d:getTile(49, 29):getTag()) f:close()\n"
        "C_EndGame()\n",
        "", {.frames = 100000});
    EXPECT_EQ(run.status, 0) << run.errors;
    std::istringstream marker(run.files.text("marker.txt"));
    std::string tag;
    marker >> tag;
    EXPECT_EQ(tag, "floor");
}

TEST_F(MainProgram, ObjectsAScriptKeepsToTheEndGoWhileTheGameStillStands) {
    // Lua collects them as it closes: the game they reach is still there.
    const ScriptRun run =
        runScript("kept = {C.TaskItemList(), C.TaskAnimaList(), C.ObjectPlayer()}\nC_EndGame()\n",
                  "", {.frames = 100000});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors;
}

// A sparse file of 4 GiB: no disc and no time to make, and far past every
// file's bound.
void makeHuge(const std::filesystem::path& path) {
    { std::ofstream made(path, std::ios::app); }
    std::filesystem::resize_file(path, std::uint64_t{4} << 30);
}

TEST_F(MainProgram, AMissingOrHugeRaceTableEndsTheGameFromTheGameThread) {
    const struct {
        const char* name;
        void (*breakIt)(const std::filesystem::path& table);
        const char8_t* named;
    } cases[] = {
        {"missing", [](auto& t) { std::filesystem::remove(t); },
         u8"種族リストファイルが見つかりません : data/data01.dat"},
        {"4 GiB", [](auto& t) { makeHuge(t); }, u8"data/data01.dat is larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        SetUp();
        c.breakIt(dir / "data/data01.dat");
        const ScriptRun run = runScript(
            "local loaded = C.OpeningParam:new_local():loadRaceFile(nil)\n"
            "local f = io.open('marker.txt', 'w') f:write(tostring(loaded)) f:close()\n",
            "", {.frames = 600});
        const std::string& errors = run.errors;
        EXPECT_EQ(run.status, 255) << errors;
        EXPECT_NE(errors.find(utf8(u8"エラー: データファイルの読み込みに失敗しました")),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(utf8(c.named)), std::string::npos) << errors;
        EXPECT_FALSE(run.files.has("marker.txt"))
            << "the call answers nothing: the script stops there";
    }
}

TEST_F(MainProgram, AFixedSeedReplaysTheRandomDraws) {
    const RunEnv env = {.vars = "QEL_SEED=4242 QEL_UNTHROTTLED=1", .frames = 100000};
    // The script ends the program; the frame limit only guards a hang.
    const ScriptRun firstRun = runScript(kWriteTwoDraws, "", env);
    ASSERT_EQ(firstRun.status, 0) << firstRun.errors;
    const ScriptRun secondRun = runScript(kWriteTwoDraws, "", env);
    ASSERT_EQ(secondRun.status, 0) << secondRun.errors;
    std::istringstream in(secondRun.files.text("draws.txt"));
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

TEST_F(MainProgram, AnInputScriptPlaysFromTheTitleToTheOpeningAndCloses) {
    const ScriptRun run = runScript("",
                                    "# the boot, Enter, the opening\n"
                                    "until 12000 ready\n"
                                    "press Enter\n"
                                    "until 60 scene SceneOpening\n"
                                    "dump dump.txt\n"
                                    "shot opening.png\n"
                                    "close\n",
                                    {.frames = 6000});
    EXPECT_EQ(run.status, 0) << run.errors;
    std::istringstream dump(run.files.text("dump.txt"));
    std::string first;
    std::getline(dump, first);
    EXPECT_EQ(first, "scene SceneOpening");
    EXPECT_TRUE(run.files.has("opening.png"));
}

// Down the painted first floor's bottom row, through its monster, onto the
// stairs.
std::string toTheStairs() {
    std::string keys;
    for (const char* key : {"Down", "Down", "Right", "Right", "Right", "Right", "Right", "Right",
                            "Right", "Right", "Right", "Right", "Right", "Right", "Down"})
        keys += std::string("press ") + key + "\nwait 10\n";
    return keys;
}

// The ranking's size and best entry, read by a program started afresh.
std::string MainProgram::rankingAfterRestart() {
    const ScriptRun run = runScript(
        "local r = C_GetRanking()\n"
        "local best = r:getData(0)\n"
        "local f = io.open('ranking.txt', 'w')\n"
        "f:write(r:getDataMax(), ' ', best:getScore(), ' ', best:getText())\n"
        "f:close()\n"
        "C_EndGame()\n",
        "", {.frames = 100000});
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.files.text("ranking.txt");
}

TEST_F(MainProgram, ANewGameIsPlayedAFewStepsWithTheKeyboard) {
    const ScriptRun run = runScript("",
                                    kNewGame +
                                        "press Right\n"
                                        "wait 10\n"
                                        "press Down\n"
                                        "wait 10\n"
                                        "dump game.txt\n"
                                        "close\n",
                                    {.vars = "QEL_SEED=5", .frames = 10000});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string text = run.files.text("game.txt");
    EXPECT_NE(text.find("scene SceneGame\n"), std::string::npos) << text;
    EXPECT_NE(text.find("player 1 \"アルト\""), std::string::npos) << text;
    EXPECT_NE(text.find("  at 2,2\n"), std::string::npos) << "one step right, one down\n" << text;
    EXPECT_NE(text.find("script error none"), std::string::npos) << text;
}

TEST_F(MainProgram, AStepIntoAWallTakesNoTurnAndSaysNothing) {
    // The new adventurer stands in the painted floor's top left corner:
    // up and left are walls. Held against one, nothing moves on.
    const ScriptRun run = runScript("",
                                    kNewGame + "dump before.txt\ntexts drawn.txt\n" +
                                        presses({"Up", "Left", "Home"}, 3) +
                                        "hold Up\nwait 90\nrelease Up\nwait 10\n"
                                        "dump after.txt\ntexts wall.txt\n" +
                                        presses({"Right"}) + "wait 10\ndump step.txt\nclose\n",
                                    {.vars = "QEL_SEED=5", .frames = 10000});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string before = run.files.text("before.txt");
    const std::string after = run.files.text("after.txt");
    ASSERT_NE(before.find("  at 1,1\n"), std::string::npos) << before;
    EXPECT_EQ(after, before) << "no turn, no hunger, no monster's move";
    EXPECT_EQ(run.files.text("wall.txt"), "") << "nothing drawn anew: no line in the log";
    const std::string step = run.files.text("step.txt");
    EXPECT_NE(step.find("  at 2,1\n"), std::string::npos) << step;
    const auto turnOf = [](const std::string& dump) {
        const std::size_t at = dump.find("\nturn ");
        return at == std::string::npos ? std::string()
                                       : dump.substr(at, dump.find('\n', at + 1) - at);
    };
    EXPECT_NE(turnOf(step), turnOf(before)) << "a step takes its turn";
}

TEST_F(MainProgram, NumberPadFiveWaitsWithNumLockOnOrOff) {
    // With Num Lock off the keyboard reports number pad 5 as Clear. Each
    // press waits a turn where the adventurer stands.
    const ScriptRun run =
        runScript("",
                  kNewGame + "dump before.txt\n" + presses({"Numpad5"}) + "wait 10\ndump on.txt\n" +
                      presses({"Clear"}) + "wait 10\ndump off.txt\nclose\n",
                  {.vars = "QEL_SEED=5", .frames = 10000});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto turnOf = [](const std::string& dump) {
        const std::size_t at = dump.find("\nturn ");
        return at == std::string::npos ? -1 : std::atoi(dump.c_str() + at + 6);
    };
    const std::string before = run.files.text("before.txt");
    ASSERT_GE(turnOf(before), 0) << before;
    const struct {
        const char* numLock;
        const char* dump;
        int turns;  // since before.txt
    } waits[] = {{"on", "on.txt", 1}, {"off", "off.txt", 2}};
    for (const auto& press : waits) {
        SCOPED_TRACE(std::string("Num Lock ") + press.numLock);
        const std::string after = run.files.text(press.dump);
        EXPECT_EQ(turnOf(after), turnOf(before) + press.turns) << after;
        EXPECT_NE(after.find("  at 1,1\n"), std::string::npos) << "no step\n" << after;
    }
}

// The recording QEL_SOUND_RECORD wrote, from its bytes.
std::vector<std::int16_t> readRecording(const std::string& raw) {
    std::vector<std::int16_t> recording(raw.size() / 2);
    std::memcpy(recording.data(), raw.data(), 2 * recording.size());
    return recording;
}

// Where the left channel of a recording (44100 Hz stereo) holds the first
// `count` samples of a 22050 Hz effect at the full volume (the mixer reads
// the effect two output frames a sample, so every even frame from its start
// is a sample), or -1. An effect that starts a frame after another shows
// its first 16 ms alone.
long whereRecordingHolds(const std::vector<std::int16_t>& recording,
                         const std::vector<std::int16_t>& played, std::size_t count,
                         float gain = 1.0f) {
    std::vector<std::int16_t> effect;
    for (const std::int16_t sample : played)
        effect.push_back(static_cast<std::int16_t>(std::lrint(sample * gain)));
    count = std::min(count, effect.size());
    std::size_t anchor = 0;
    while (anchor < count && std::abs(effect[anchor]) < 2000) ++anchor;
    if (anchor == count) return -1;
    constexpr int kTolerance = 2;
    const std::size_t frames = recording.size() / 2;
    for (std::size_t at = 2 * anchor; at < frames; ++at) {
        if (std::abs(recording[2 * at] - effect[anchor]) > kTolerance) continue;
        const std::size_t start = at - 2 * anchor;
        if (start + 2 * count > frames) return -1;
        bool whole = true;
        for (std::size_t k = 0; k < count && whole; ++k)
            whole = std::abs(recording[2 * (start + 2 * k)] - effect[k]) <= kTolerance;
        if (whole) return static_cast<long>(start);
    }
    return -1;
}

// An effect's peak sample as the program decodes it (mono, 16 bits).
int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t sample : samples) peak = std::max(peak, std::abs(int{sample}));
    return peak;
}

// Full scale at -12 and -9 dBFS, in 16-bit samples.
constexpr int kMinus12dB = 8231;
constexpr int kMinus9dB = 11627;

TEST_F(MainProgram, TheOpeningsConfirmAndAFirstBlowAreHeardWholeAtTheirLevels) {
    // The headless sound records what it mixes on the frame clock. The
    // menus are confirmed one at a time, then the adventurer walks into the
    // painted floor's monster, made sturdy so that the blows go on.
    std::string keys = "until 3000 scene SceneOpening\n";
    for (int i = 0; i < 6; ++i) keys += "wait 30\npress Enter\n";
    keys += "until 300 scene SceneGame\nwait 30\n" + presses({"Down", "Down"}) +
            presses({"Right"}, 8) + "wait 60\ndump game.txt\nclose\n";
    const ScriptRun run = runScript(
        onTheFirstFloor("C_CastObjectNpc(C_GetObjectLinkType(1):getObj()):setLife(500)\n"), keys,
        {.vars = "QEL_PLATFORM=headless QEL_SEED=5 QEL_SOUND_RECORD=sound.raw"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(game.find("script error none"), std::string::npos) << game;
    const std::vector<std::int16_t> recording = readRecording(run.files.text("sound.raw"));
    ASSERT_GT(recording.size(), 2u * 44100 * 5) << "more than five seconds recorded";
    int jump = 0;
    for (std::size_t i = 2; i < recording.size(); ++i)
        jump = std::max(jump, std::abs(recording[i] - recording[i - 2]));
    EXPECT_GE(peakOf(recording), kMinus12dB) << "the loudest moment at -12 dBFS or above";
    EXPECT_LT(jump, 49152) << "effects that overlap are clamped, never wrapped round";
    // Each effect plays whole where it plays alone: the confirm all of it,
    // and every blow's first 16 ms.
    const struct {
        const char* name;
        std::size_t samples;
    } effects[] = {{"ok", ~std::size_t{0}}, {"hit", 350}};
    for (const auto& effect : effects) {
        const std::vector<std::int16_t> samples =
            test::decodePcm((dir / "data/se" / (std::string(effect.name) + ".ogg")).string());
        ASSERT_FALSE(samples.empty()) << effect.name;
        EXPECT_GE(whereRecordingHolds(recording, samples, effect.samples), 0)
            << effect.name << " is not heard";
    }
    // Every effect the game ships is plainly heard alone and leaves room
    // for those it sounds with.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data/se")) {
        const int own = peakOf(test::decodePcm(entry.path().string()));
        EXPECT_GE(own, kMinus12dB) << entry.path().filename() << " at -12 dBFS or above";
        EXPECT_LE(own, kMinus9dB) << entry.path().filename() << " at -9 dBFS or below";
    }
}

// The effects that sound together as a player plays never reach full
// scale: the confirms of the opening pressed as fast as the menus take
// them (every second frame), and a blow that kills and gains levels (the
// blow and the level's jingle start together).
TEST_F(MainProgram, QuickConfirmsAndAKillWithALevelUpNeverClamp) {
    std::string quick = kToTheOpening + "wait 5\npress Enter\nwait 10\npress Down\nwait 10\n";
    for (int i = 0; i < 12; ++i) quick += "press Enter\nwait 1\n";
    quick += "until 300 scene SceneGame\nwait 30\ndump game.txt\nclose\n";
    // An arrow held in a menu: the cursor's sound at every repeat.
    const std::string held = kToTheOpening +
                             "wait 5\npress Enter\nwait 10\nhold Down\nwait 300\nrelease Down\n" +
                             presses({"Enter", "Enter", "Enter", "Enter", "Enter"}) +
                             "until 300 scene SceneGame\nwait 30\ndump game.txt\nclose\n";
    const struct {
        const char* name;
        std::string start;
        std::string keys;
        const char* shows;  // in the dump: the moment happened
    } moments[] = {
        {"quick confirms", "", quick, "  race 2 "},
        {"an arrow held in a menu", "", held, "  race "},
        {"a kill with a level-up",
         onTheFirstFloor("local npc = C_CastObjectNpc(C_GetObjectLinkType(1):getObj())\n"
                         "npc:setPos(2, 1)\nnpc:setLife(1)\n"
                         "player:setNextExp(player:getExp() + 1)\n"),
         kNewCharacter + "press Right\nwait 60\ndump game.txt\nclose\n", "  level 5 "},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        const ScriptRun run =
            runScript(moment.start, moment.keys,
                      {.vars = "QEL_PLATFORM=headless QEL_SEED=5 QEL_SOUND_RECORD=sound.raw"});
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::string game = run.files.text("game.txt");
        EXPECT_NE(game.find(moment.shows), std::string::npos) << game;
        const std::vector<std::int16_t> recording = readRecording(run.files.text("sound.raw"));
        ASSERT_GT(recording.size(), 2u * 44100) << "more than a second recorded";
        const auto clamped = std::count_if(recording.begin(), recording.end(), [](std::int16_t s) {
            return s >= 32767 || s <= -32767;
        });
        EXPECT_EQ(clamped, 0) << "samples at full scale";
        EXPECT_LT(peakOf(recording), 29205) << "-1 dBFS: room left";
        if (std::string(moment.name) != "a kill with a level-up") {
            const std::vector<std::int16_t> cursor =
                test::decodePcm((dir / "data/se/cursor.ogg").string());
            EXPECT_GE(whereRecordingHolds(recording, cursor, cursor.size()), 0)
                << "the cursor's move is heard";
        }
    }
}

TEST_F(MainProgram, TheVolumeInTheConfigIsAPlayersZeroToOne) {
    // 0.5 sounds half as loud, 10 dB under the full volume: the opening's
    // confirm plays at 0.316 of its samples; 0 is silence.
    const std::vector<std::int16_t> ok = test::decodePcm((dir / "data/se/ok.ogg").string());
    ASSERT_FALSE(ok.empty());
    const struct {
        const char* config;
        float gain;  // 0: silent
    } cases[] = {{"VOLUME = 0.5\n", static_cast<float>(std::pow(10.0, -1000 / 2000.0))},
                 {"VOLUME = 0\n", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        writeFile(dir / "config.txt", c.config);
        const ScriptRun run =
            runScript("", kToTheOpening + "wait 30\npress Enter\nwait 60\nclose\n",
                      {.vars = "QEL_PLATFORM=headless QEL_SOUND_RECORD=sound.raw"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "") << "nothing to name";
        const std::vector<std::int16_t> recording = readRecording(run.files.text("sound.raw"));
        ASSERT_FALSE(recording.empty());
        if (c.gain == 0.0f) {
            EXPECT_EQ(peakOf(recording), 0);
            continue;
        }
        EXPECT_GE(whereRecordingHolds(recording, ok, ok.size(), c.gain), 0) << "at -10 dB";
        EXPECT_LT(whereRecordingHolds(recording, ok, ok.size()), 0) << "not at the full volume";
    }
}

// How many pixels of the 16 x 16 cell are not black.
int litPixels(const Surface& screen, int cellX, int cellY) {
    int lit = 0;
    for (int y = cellY * 16; y < cellY * 16 + 16; ++y)
        for (int x = cellX * 16; x < cellX * 16 + 16; ++x)
            lit += (screen.argb(x, y) & 0xFFFFFF) != 0;
    return lit;
}

TEST_F(MainProgram, TheMapViewShowsWhatThePlayerSeesAndFollowsTheSteps) {
    const ScriptRun run =
        runScript("",
                  kNewGame +
                      "shot before.png\n"
                      "press Right\nwait 10\npress Right\nwait 10\nshot after.png\n"
                      "close\n",
                  {.vars = "QEL_SEED=5"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const SurfacePtr before = run.screens["before.png"];
    const SurfacePtr after = run.screens["after.png"];
    ASSERT_TRUE(before && after);
    // Zoomed out, the whole map from the screen's corner: the first floor is
    // painted in the top-left corner, the rest is unseen and black.
    EXPECT_GT(litPixels(*before, 0, 0), 0) << "the corner wall";
    EXPECT_GT(litPixels(*before, 1, 1), 0) << "the player";
    EXPECT_EQ(litPixels(*before, 45, 25), 0) << "an unseen cell";
    // Two steps right: the player's picture went with it.
    bool moved = false;
    for (int y = 16; y < 32 && !moved; ++y)
        for (int x = 48; x < 64 && !moved; ++x) moved = before->argb(x, y) != after->argb(x, y);
    EXPECT_TRUE(moved) << "cell (3, 1) shows the player after two steps";
}

// The same seeded walk drawn with 512-, 256- and 128-bit vectors
// (QEL_VECTOR_BITS, within what this processor has) and through the
// general path alone (QEL_GFX_NO_FAST_PATHS): every screenshot the same to
// the byte. The walk passes the title, the opening and the first floor with
// the map zoomed in (magnified, half-way through the zoom and whole, the
// blur trail behind the steps) and out again.
TEST_F(MainProgram, AWalkDrawsTheSamePicturesAtEveryVectorWidthAndOnTheGeneralPath) {
    const std::string keys =
        "until 12000 ready\nwait 30\nshot title.png\n"
        "press Enter\nuntil 300 scene SceneOpening\nwait 10\n"
        "shot opening.png\n" +
        kNewCharacter + "shot floor.png\n" + presses({"Right", "Down"}) +
        "hold Tab\nwait 3\nshot zooming.png\nwait 40\nshot zoomed.png\n" +
        presses({"Right", "Right"}) + "shot steps.png\n" +
        "release Tab\nwait 40\nshot out.png\nclose\n";
    const char* const shots[] = {"title.png",  "opening.png", "floor.png", "zooming.png",
                                 "zoomed.png", "steps.png",   "out.png"};
    struct Way {
        const char* name;
        const char* env;
    };
    const Way ways[] = {{"512", "QEL_VECTOR_BITS=512"},
                        {"256", "QEL_VECTOR_BITS=256"},
                        {"128", "QEL_VECTOR_BITS=128"},
                        {"general", "QEL_GFX_NO_FAST_PATHS=1"}};
    // The four copies run side by side, each in a folder of its own.
    constexpr std::size_t kWays = std::size(ways);
    std::vector<std::optional<ScriptRun>> runs(kWays);
    std::vector<std::thread> copies;
    for (std::size_t i = 0; i < kWays; ++i) {
        const std::filesystem::path folder = copyFolder(ways[i].name);
        copies.emplace_back([&, i, folder] {
            runs[i] = runScript(
                "", keys, {.vars = std::string("QEL_SEED=5 ") + ways[i].env, .folder = folder});
        });
    }
    for (std::thread& copy : copies) copy.join();
    for (std::size_t i = 0; i < kWays; ++i) {
        const Way& way = ways[i];
        const std::filesystem::path folder = dir / way.name;
        ASSERT_EQ(runs[i]->status, 0) << way.name << ": " << runs[i]->errors;
        for (const char* shot : shots) {
            std::filesystem::copy_file(folder / shot, dir / (std::string(way.name) + "_" + shot),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    const std::filesystem::path first = dir / ways[0].name;
    for (const char* shot : shots) {
        const std::string expected = readFile(first / shot);
        ASSERT_FALSE(expected.empty()) << shot;
        const SurfacePtr want = runs[0]->screens[shot];
        ASSERT_TRUE(want) << shot;
        for (std::size_t i = 0; i < kWays; ++i) {
            const Way& way = ways[i];
            if (runs[i]->files.text(shot) == expected) continue;
            // Where the pictures part, for the report.
            const SurfacePtr got = runs[i]->screens[shot];
            ASSERT_TRUE(got) << way.name << " " << shot;
            int differing = 0;
            std::string firstAt;
            for (int y = 0; y < want->height(); ++y)
                for (int x = 0; x < want->width(); ++x)
                    if (want->argb(x, y) != got->argb(x, y) && differing++ == 0)
                        firstAt = std::to_string(x) + "," + std::to_string(y);
            ADD_FAILURE() << shot << " drawn " << way.name << " differs from 512-bit vectors in "
                          << differing << " pixels, the first at " << firstAt;
        }
    }
    // The walk showed what it meant to: the zoomed map is not the map.
    EXPECT_NE(readFile(first / "zoomed.png"), readFile(first / "floor.png"));
    EXPECT_NE(readFile(first / "zoomed.png"), readFile(first / "steps.png"));
}

// A start script: a wall everywhere, one lit room of floor, the player in
// it at (5, 4); the game's own first floor never comes (floor is past 0).
const std::string kLitRoom =
    "floor = 1\n"
    "local d = C_GetDungeon()\n"
    "local cd = C.CreateDungeon(d)\n"
    "cd:fillAll(C.Tile('wall', 0, 0, C.Color.WHITE, 26))\n"
    "cd:fillRect(C.Tile('floor', 1, 0, C.Color.WHITE, 25), 2, 2, 8, 5)\n"
    "local opening = C.OpeningParam()\n"
    "opening:loadRaceFile() opening:loadClassFile()\n"
    "opening:createPlayer('Test', 1, 0, 0):setPos(5, 4)\n";

TEST_F(MainProgram, AStartScriptsFloorShowsInTheScreenshotAtItsCells) {
    // The boot loads on its own thread, so the shot waits for the game scene
    // rather than a count of frames a busy machine may not have loaded in.
    const ScriptRun run =
        runScript(kLitRoom, "until 6000 scene SceneGame\nwait 10\nshot shot.png\nclose\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const SurfacePtr shot = run.screens["shot.png"];
    const SurfacePtr chips = readPicture(dir / "data/chip.png");
    ASSERT_TRUE(shot && chips);
    // Zoomed out at scale 1 the map starts at the screen's corner, a cell a
    // chip. The floor is the sheet's chip (1, 0) exactly, the player's cell
    // holds something else over it, and cells never seen are black.
    // The first pixel of the cell that differs from the chip, or "".
    const auto differenceFromChip = [&](int cellX, int cellY, int chipX, int chipY) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t want = chips->argb(chipX * 16 + x, chipY * 16 + y) & 0xFFFFFF;
                const std::uint32_t got = shot->argb(cellX * 16 + x, cellY * 16 + y) & 0xFFFFFF;
                // Transparent black in the sheet is the black below.
                if (want != got) {
                    std::ostringstream at;
                    at << "pixel " << x << "," << y << ": " << std::hex << got << " against "
                       << want;
                    return at.str();
                }
            }
        return std::string();
    };
    EXPECT_EQ(differenceFromChip(6, 4, 1, 0), "") << "the floor next to the player";
    EXPECT_EQ(differenceFromChip(4, 5, 1, 0), "") << "the floor diagonally below";
    EXPECT_NE(differenceFromChip(5, 4, 1, 0), "") << "the player stands there";
    EXPECT_GT(litPixels(*shot, 5, 4), 0);
    EXPECT_EQ(litPixels(*shot, 30, 20), 0) << "never seen";
}

TEST_F(MainProgram, TheCursorLetsGoOfACharacterTheScriptMadeAndDeleted) {
    // At the player's first input the cursor follows a character the script
    // made, which it then deletes; the cursor is shown at every input after
    // (the content hides it), so the frames after draw it at its last cell,
    // never reading the character.
    const ScriptRun run = runScript(
        kLitRoom +
            "local input, done = InputPlayer, false\n"
            "function InputPlayer(...)\n"
            "  local filled = input(...)\n"
            "  local cursor = C_GetCursor()\n"
            "  if not done then\n"
            "    done = true\n"
            "    local c = C.ObjectChara:new() c:setPos(6, 4)\n"
            "    cursor:setChara(c) c:delete()\n"
            "    local f = io.open('hooked.txt', 'w') f:write(tostring(cursor:getChara())) "
            "f:close()\n"
            "  end\n"
            "  cursor:setState(C.TaskCursor.ON)\n"
            "  return filled\n"
            "end\n",
        "until 6000 scene SceneGame\nwait 30\nshot shot.png\nclose\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.files.text("hooked.txt"), "nil");
    EXPECT_TRUE(run.screens["shot.png"]);
}

TEST_F(MainProgram, TheTitleShowsItsPictureAndGoesOnWithoutOne) {
    const ScriptRun run =
        runScript("", "until 12000 ready\nwait 2\nshot title.png\nclose\n", {.frames = 6000});
    ASSERT_EQ(run.status, 0) << run.errors;
    const SurfacePtr shot = run.screens["title.png"];
    const SurfacePtr picture = readPicture(dir / "data/title.dat");
    ASSERT_TRUE(shot && picture);
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            differing += (shot->argb(x, y) & 0xFFFFFF) != (picture->argb(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << "the picture drawn unscaled from the screen's corner";

    // Without the picture, or with a damaged one, the title is black but
    // for a line naming the file, the error output says why, and the game
    // goes on.
    const struct {
        const char* name;
        void (*spoil)(const std::filesystem::path& picture);
        const char* why;
    } kPictures[] = {
        {"missing", [](const std::filesystem::path& p) { std::filesystem::remove(p); },
         "picture data/title.dat cannot be loaded: no such file\n"},
        {"cut in half",
         [](const std::filesystem::path& p) {
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         },
         "picture data/title.dat cannot be loaded: damaged, or not a PNG or BMP picture this "
         "program reads"},
    };
    const std::string whole = readFile(dir / "data/title.dat");
    for (const auto& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        writeFile(dir / "data/title.dat", whole);
        picture.spoil(dir / "data/title.dat");
        const ScriptRun spoiled =
            runScript("",
                      "until 12000 ready\nwait 2\nshot bare.png\npress Enter\n"
                      "until 300 scene SceneOpening\nclose\n",
                      {.frames = 6000});
        ASSERT_EQ(spoiled.status, 0) << spoiled.errors;
        EXPECT_NE(spoiled.errors.find(picture.why), std::string::npos) << spoiled.errors;
        const SurfacePtr bare = spoiled.screens["bare.png"];
        ASSERT_TRUE(bare);
        EXPECT_EQ(litPixels(*bare, 10, 10), 0);
        int named = 0;  // the line at the top names the file
        for (int cell = 1; cell < 45; ++cell) named += litPixels(*bare, cell, 1);
        EXPECT_GT(named, 100);
    }
}

// QEL_PLATFORM=headless: the game shows the same picture with no window
// system and no SDL call. The dynamic linker names every function it binds
// as it is first called (LD_DEBUG=bindings): the SDL run binds SDL's, the
// headless one none; and the SDL drivers named for it do not exist, so a
// window or sound it asked SDL for would fail or say so.
TEST_F(MainProgram, TheHeadlessPlatformBootsToTheTitleAsTheSdlDummyDriverShowsIt) {
    const std::string keys = "until 12000 ready\nwait 2\nshot title.png\nclose\n";
    const std::string env = "LD_DEBUG=bindings QEL_SEED=5 QEL_SCREENSHOT=last.png ";
    const auto sdlCalls = [](const std::string& errors) {
        std::size_t calls = 0;
        for (std::size_t at = 0; (at = errors.find("symbol `SDL_", at)) != std::string::npos; ++at)
            ++calls;
        return calls;
    };
    const ScriptRun sdl = runScript("", keys, {.vars = env, .frames = 6000});
    ASSERT_EQ(sdl.status, 0) << sdl.errors;
    EXPECT_GT(sdlCalls(sdl.errors), 0u) << "the linker's report names SDL's functions";
    const std::string sdlTitle = sdl.files.text("title.png");
    const std::string sdlLast = sdl.files.text("last.png");
    ASSERT_FALSE(sdlTitle.empty());
    ASSERT_FALSE(sdlLast.empty());
    std::filesystem::rename(dir / "title.png", dir / "sdl_title.png");

    const ScriptRun headless =
        runScript("", keys,
                  {.video = "SDL_VIDEODRIVER=none_such",
                   .vars = env + "QEL_PLATFORM=headless SDL_AUDIODRIVER=none_such",
                   .frames = 6000});
    const std::string& errors = headless.errors;
    ASSERT_EQ(headless.status, 0) << errors;
    EXPECT_EQ(sdlCalls(errors), 0u);
    EXPECT_EQ(errors.find("sound:"), std::string::npos);
    EXPECT_EQ(errors.find("SDL: "), std::string::npos);
    EXPECT_TRUE(headless.files.text("title.png") == sdlTitle) << "the title as the dummy driver's";
    EXPECT_TRUE(headless.files.text("last.png") == sdlLast)
        << "the last frame as the dummy driver's";
}

TEST_F(MainProgram, AnUnknownPlatformIsRefusedByName) {
    const ScriptRun run = runScript("", "", {.vars = "QEL_PLATFORM=wayland", .frames = 10});
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("QEL_PLATFORM=wayland: no such platform (sdl or headless)"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(run.files.has("save")) << "refused before the game starts";
}

TEST_F(MainProgram, AMissingChipSheetIsToldOnceAndTheGameGoesOn) {
    std::filesystem::remove(dir / "data/chip.png");
    const ScriptRun run =
        runScript("", kNewGame + "shot flat.png\nclose\n", {.vars = "QEL_UNTHROTTLED=1"});
    const std::string& errors = run.errors;
    ASSERT_EQ(run.status, 0) << errors;
    const std::string box = utf8(u8"エラー: 画像ファイルの読み込みに失敗しました : data/chip.png");
    const std::size_t at = errors.find(box);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(box, at + 1), std::string::npos) << "once\n" << errors;
    EXPECT_NE(errors.find("picture data/chip.png cannot be loaded: no such file"),
              std::string::npos)
        << errors;
}

TEST_F(MainProgram, AConfirmSoundOfZerosAtTheBoundIsNamedOnceAndTheOpeningPlaysOn) {
    // Every step of the opening plays the confirm sound. Zeros up to the
    // sound bound are refused by their first bytes, named once, and silent
    // from then on: the opening goes on to the first floor.
    const std::filesystem::path ok = dir / "data/se/ok.ogg";
    std::filesystem::resize_file(ok, 0);
    std::filesystem::resize_file(ok, std::uint64_t{32} << 20);
    const ScriptRun run =
        runScript("", kNewGame + "dump game.txt\nclose\n", {.vars = "QEL_UNTHROTTLED=1"});
    const std::string& errors = run.errors;
    ASSERT_EQ(run.status, 0) << errors;
    std::istringstream game(run.files.text("game.txt"));
    std::string scene;
    std::getline(game, scene);
    EXPECT_EQ(scene, "scene SceneGame");
    const std::string named =
        "sound data/se/ok.ogg cannot be played: not an Ogg file (it does not begin with "
        "\"OggS\"); it stays silent\n";
    const std::size_t at = errors.find(named);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find("data/se/ok.ogg", at + named.size()), std::string::npos) << "once\n"
                                                                                   << errors;
}

TEST_F(MainProgram, EveryEffectReplacedByAFileThatBeginsAsASoundIsNamedOnceAndTheGamePlaysOn) {
    // Every effect replaced by one file (hard links, as many as there are
    // effects): two of the sound bound's size that begin as a sound does and
    // hold none, and a small one of headers alone. Each is refused by its
    // start, named once, and silent; the opening goes on to the first
    // floor and a walk there plays on.
    const std::uint64_t bound = std::uint64_t{32} << 20;
    const struct {
        const char* name;
        std::vector<unsigned char> (*make)(std::size_t);
        const char* why;
    } cases[] = {
        {"a sound's first page, then zeros", &test::firstPageThenZeros,
         "damaged (no whole Ogg page at byte"},
        {"streams of headers alone, chained", &test::chainedHeaderStreams,
         "no sound in it (its stream ends with headers and no audio)"},
        {"a small file of headers alone",
         [](std::size_t) { return test::headerPages(test::encodeSine(0.4, 44100, 2)); },
         "no sound in it"},
    };
    std::vector<std::string> effects;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data/se"))
        if (entry.path().extension() == ".ogg")
            effects.push_back("data/se/" + entry.path().filename().string());
    ASSERT_GE(effects.size(), 5u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path one = dir / "hostile.ogg";
        ASSERT_TRUE(test::writeBytes(one.string(), c.make(bound)));
        for (const std::string& effect : effects) {
            std::filesystem::remove(dir / effect);
            std::filesystem::create_hard_link(one, dir / effect);
        }
        std::filesystem::remove(one);
        const ScriptRun run = runScript(
            "", kNewGame + presses({"Right", "Down", "Left", "Up"}, 3) + "dump game.txt\nclose\n",
            {.vars = "QEL_UNTHROTTLED=1"});
        const std::string& errors = run.errors;
        ASSERT_EQ(run.status, 0) << errors;
        std::istringstream game(run.files.text("game.txt"));
        std::string scene;
        std::getline(game, scene);
        EXPECT_EQ(scene, "scene SceneGame");
        int named = 0;
        for (const std::string& effect : effects) {
            const std::string line = "sound " + effect + " cannot be played: ";
            const std::size_t at = errors.find(line);
            if (at == std::string::npos) continue;  // never played
            ++named;
            const std::size_t end = errors.find('\n', at);
            EXPECT_NE(errors.substr(at, end - at).find(c.why), std::string::npos)
                << errors.substr(at, end - at);
            EXPECT_EQ(errors.find(effect, at + line.size()), std::string::npos) << "once\n"
                                                                                << errors;
        }
        EXPECT_GE(named, 1) << "the confirm sound, at least, was played\n" << errors;
    }
}

TEST_F(MainProgram, AnEnterHeldSinceLoadingMustBePressedAgain) {
    const ScriptRun run =
        runScript("",
                  "hold Enter\nuntil 12000 ready\nwait 10\ndump held.txt\n"
                  "release Enter\nwait 2\npress Enter\nuntil 60 scene SceneOpening\nclose\n",
                  {.frames = 6000});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::istringstream held(run.files.text("held.txt"));
    std::string first;
    std::getline(held, first);
    EXPECT_EQ(first, "scene SceneTitle") << "held through the end of loading: no change";
}

TEST_F(MainProgram, TheStairsLeadToAGeneratedFloorWithItsMonstersAndItems) {
    const ScriptRun run =
        runScript("", kNewGame + toTheStairs() + "wait 10\nshot floor2.png\ndump game.txt\nclose\n",
                  {.vars = "QEL_SEED=5"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string text = run.files.text("game.txt");
    EXPECT_NE(text.find("floor \"floor2\" level 2\n"), std::string::npos) << text;
    const auto count = [&text](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_GE(count("object type 3 "), 3u) << text;
    EXPECT_GE(count("object type 5 "), 1u) << "random items lie about\n" << text;
    EXPECT_NE(text.find("script error none"), std::string::npos) << text;
}

TEST_F(MainProgram, OneSeedAndOneKeyFileReplayTheSameGameInRunsSideBySide) {
    // Copies started together load the machine and one another: boots end
    // in different frames and frames take different times. Each copy paces
    // its frames as a player's would; the games must not differ in a byte.
    const std::string keys = kNewGame + toTheStairs() + "wait 10\ndump game.txt\nclose\n";
    constexpr int kCopies = 10;
    std::vector<std::filesystem::path> folders;
    for (int i = 0; i < kCopies; ++i) folders.push_back(copyFolder("copy" + std::to_string(i)));
    std::vector<std::optional<ScriptRun>> runs(kCopies);
    std::vector<std::thread> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.emplace_back([&, i] {
            runs[i] =
                runScript("", keys, {.vars = "QEL_SEED=11", .frames = 30000, .folder = folders[i]});
        });
    }
    for (std::thread& copy : copies) copy.join();
    const std::string first = runs[0]->files.text("game.txt");
    EXPECT_NE(first.find("floor \"floor2\" level 2\n"), std::string::npos) << first;
    for (int i = 0; i < kCopies; ++i) {
        ASSERT_EQ(runs[i]->status, 0) << "copy " << i << ": " << runs[i]->errors;
        EXPECT_EQ(runs[i]->files.text("game.txt"), first) << "copy " << i;
    }
}

TEST_F(MainProgram, ANameTypedThroughTheInputMethodNamesTheAdventurer) {
    // The script file is UTF-8, as a person writes it.
    const char8_t* typing =
        u8"compose みな\nwait 2\nshot composing.png\n"
        u8"compose \ntype ミナ\nwait 2\n"
        u8"type 𠮷\nwait 2\n"  // no Shift-JIS form: refused whole
        u8"type ト\nwait 2\n";
    const ScriptRun run = runScript("",
                                    kToTheOpening +
                                        "wait 5\n"
                                        "press Enter\nwait 5\n"    // a new adventure
                                        "press Enter\nwait 5\n"    // race
                                        "press Enter\nwait 5\n"    // class
                                        "press Enter\nwait 5\n" +  // sex
                                        reinterpret_cast<const char*>(typing) +
                                        "press Enter\nwait 5\n"  // the name
                                        "press Enter\n"          // go
                                        "until 300 scene SceneGame\ndump game.txt\nclose\n",
                                    {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(game.find("\"ミナト\""), std::string::npos) << game;
    EXPECT_TRUE(run.files.has("composing.png"));
}

TEST_F(MainProgram, TheOpeningMakesTheChosenAdventurerAndEscapeStepsBack) {
    const ScriptRun run =
        runScript("",
                  kToTheOpening +
                      "wait 5\n"
                      "press Enter\nwait 5\n"                     // a new adventure
                      "press Down\nwait 2\npress Down\nwait 5\n"  // the third race
                      "press Enter\nwait 5\n"                     // on to the class
                      "press Escape\nwait 5\n"                    // back: the race kept
                      "shot race.png\n"
                      "press Enter\nwait 5\n"                      // the third race again
                      "press Down\nwait 5\npress Enter\nwait 5\n"  // the second class
                      "texts sex_opened.txt\n"
                      "press Down\nwait 5\n"  // the description follows the cursor
                      "texts sex_moved.txt\n"
                      "press Enter\nwait 5\n"  // female
                      "shot name.png\n"
                      "press Escape\nwait 5\n"  // back from the name
                      "press Enter\nwait 5\n"   // female still
                      "press Enter\nwait 5\n"   // no name: the default
                      "dump confirm.txt\n"
                      "press Enter\n"
                      "until 300 scene SceneGame\n"
                      "dump game.txt\n"
                      "close\n",
                  {.vars = "QEL_UNTHROTTLED=1"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string confirm = run.files.text("confirm.txt");
    EXPECT_EQ(confirm.rfind("scene SceneOpening\n", 0), 0u) << confirm;
    EXPECT_EQ(confirm.find("player "), std::string::npos) << "made only when confirmed\n"
                                                          << confirm;
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(game.find("player 1 \"リーナ\"\n  race 3 \"天使\" class 2 \"魔術師\" sex 2\n"),
              std::string::npos)
        << game;
    EXPECT_NE(game.find("script error none"), std::string::npos) << game;
    EXPECT_NE(run.files.text("sex_opened.txt").find("性別　男性\n"), std::string::npos);
    const std::string moved = run.files.text("sex_moved.txt");
    EXPECT_NE(moved.find("性別　女性\n"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("性別　男性\n"), std::string::npos) << moved;
    EXPECT_TRUE(run.files.has("race.png"));
    EXPECT_TRUE(run.files.has("name.png"));
}

TEST_F(MainProgram, TheOpeningsFirstMenuEndsTheProgram) {
    const ScriptRun run = runScript("",
                                    kToTheOpening +
                                        "wait 5\npress Down\nwait 5\npress Enter\n"
                                        // Never reached when the program ends.
                                        "until 600 scene Nowhere\n",
                                    {.vars = "QEL_UNTHROTTLED=1"});
    EXPECT_EQ(run.status, 0) << run.errors;
}

TEST_F(MainProgram, ASecondAdventureStartsAgainOnTheFirstFloor) {
    // Reaching the second floor sends the game back to the opening, as a
    // death would.
    const ScriptRun run = runScript(
        "local input = InputPlayer\n"
        "function InputPlayer(command, player)\n"
        "  if floor == 2 then C_GotoOpening() return false end\n"
        "  return input(command, player)\n"
        "end\n"
        "C_GotoOpening()\n",
        "until 3000 scene SceneOpening\n" + kNewCharacter + toTheStairs() +
            "until 300 scene SceneOpening\n" + kNewCharacter + "dump game.txt\nclose\n",
        {.vars = "QEL_UNTHROTTLED=1 QEL_SEED=5", .frames = 40000});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(game.find("floor \"floor1\" level 1\n"), std::string::npos) << game;
    EXPECT_NE(game.find("player 1 \"アルト\""), std::string::npos) << game;
    EXPECT_NE(game.find("  at 1,1\n"), std::string::npos) << game;
    EXPECT_NE(game.find("script error none"), std::string::npos) << game;
}

// The line of a dump that begins with `start`, or "".
std::string dumpLine(const std::string& dump, const std::string& start) {
    const std::size_t at = dump.find("\n" + start);
    if (at == std::string::npos) return "";
    return dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
}

TEST_F(MainProgram, TheInventoryEquipsTheDaggerAndThePotionIsDrunk) {
    // The painted floor's dagger lies three steps right, its potion two down
    // and one left of that. The list shows what is worn first (the sword,
    // shield and armour), then the rest by kind: the dagger is row d before
    // the bread; once it is wielded, the sword is row d and the potion e.
    const ScriptRun run =
        runScript("",
                  kNewGame + presses({"Right", "Right", "Right", "G"}) + presses({"I", "D"}) +
                      "shot inventory.png\n" + presses({"Enter"}) + "dump armed.txt\n" +
                      presses({"Down", "Down", "Left", "G"}) + presses({"I", "E", "Enter"}) +
                      "dump game.txt\nclose\n",
                  {.vars = "QEL_UNTHROTTLED=1 QEL_SEED=5"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string armed = run.files.text("armed.txt");
    EXPECT_NE(dumpLine(armed, "  equip 0: ").find(" kind 1 "), std::string::npos) << armed;
    EXPECT_NE(armed.find(" kind 21 "), std::string::npos) << "the potion still lies\n" << armed;
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(dumpLine(game, "  equip 0: ").find(" kind 1 "), std::string::npos) << game;
    EXPECT_EQ(game.find(" kind 21 "), std::string::npos) << "the potion is gone\n" << game;
    EXPECT_NE(game.find("script error none"), std::string::npos) << game;
    EXPECT_TRUE(run.files.has("inventory.png"));
}

// Every item of the floor with its holders (the floor cell it lies on,
// the character that carries or wears it, the item it lies in; several
// joined by " | ", "nobody" for none) and every character's slots, a line
// each by id: HolderCensus() gives the text, HolderOf(item) one item's.
const std::string kHolderCensus = R"lua(
local function census()
  local M = C_GetObjectManager()
  local items, charas, ids = {}, {}, {}
  local function note(item, holder)
    local id = item:getId()
    if not items[id] then
      items[id] = {kind = item:getBaseId(), holders = {}}
      ids[#ids + 1] = id
    end
    if holder then items[id].holders[holder] = true end
  end
  local node = M:getLinkAll()
  while node do
    local o = node:getObj()
    local c = o and C_CastObjectChara(o)
    if c then
      local n, slots = c:getItemLink(), {}
      while n do
        if n:getObj() then note(n:getObj(), 'chara ' .. c:getId()) end
        n = n:next()
      end
      for s = 0, 9 do
        local it = c:getEquip(s)
        if it then note(it, 'chara ' .. c:getId()) end
        slots[#slots + 1] = it and tostring(it:getId()) or '-'
      end
      charas[#charas + 1] = 'chara ' .. c:getId() .. ' wears ' .. table.concat(slots, ' ')
    end
    local it = o and C_CastObjectItem(o)
    if it then
      note(it)
      local wearer = it:getEquipChara()
      if wearer then note(it, 'chara ' .. wearer:getId()) end
      local n = it:getInventory()
      while n do
        if n:getObj() then note(n:getObj(), 'item ' .. it:getId()) end
        n = n:next()
      end
      local p = it:getPos()
      local cell = M:getLinkPos(p._x, p._y)
      while cell do
        if cell:getObj() == it then note(it, 'floor ' .. p._x .. ',' .. p._y) end
        cell = cell:next()
      end
    end
    node = node:next()
  end
  table.sort(ids)
  table.sort(charas)
  local lines, byId = {}, {}
  for _, id in ipairs(ids) do
    local holders = {}
    for h in pairs(items[id].holders) do holders[#holders + 1] = h end
    table.sort(holders)
    byId[id] = #holders > 0 and table.concat(holders, ' | ') or 'nobody'
    lines[#lines + 1] = id .. ' kind ' .. items[id].kind .. ': ' .. byId[id]
  end
  for _, line in ipairs(charas) do lines[#lines + 1] = line end
  return table.concat(lines, '\n') .. '\n', byId
end
function HolderCensus() return (census()) end
function HolderOf(item) local _, byId = census() return byId[item:getId()] end
)lua";

TEST_F(MainProgram, AnItemAnotherHolderHasIsNotEquippedAndTheSaveLoadsBackWhole) {
    // The player tries to equip, by its kind's slot and into the right
    // hand, an item that lies on the floor, one a monster carries, one
    // another monster wears, one in a bag on the floor and one in a bag the
    // player carries, and a stack on the floor with a part split from it:
    // each stays with its one holder and nothing changes. Its own items
    // still equip, and so does an item nobody holds (worn, it is carried
    // by none). The game is saved, and a start loads it back the same.
    const std::string setUp =
        "    local p = player:getPos()\n"
        "    local x, y = p._x, p._y\n"
        "    local floorItem = C_CreateItem(3) floorItem:put(x + 1, y)\n"
        "    local carrier = C_CreateNpc(1, C.Point(x + 2, y))\n"
        "    local carried = C_CreateItem(3) carrier:addItem(carried)\n"
        "    local wearer = C_CreateNpc(1, C.Point(x + 2, y + 1))\n"
        "    local worn = C_CreateItem(3) wearer:addItem(worn) assert(wearer:equip(worn, 0))\n"
        "    local bag = C_CreateItem(30) bag:put(x, y + 1)\n"
        "    local bagged = C_CreateItem(3) bag:putInventory(bagged)\n"
        "    local ownBag = C_CreateItem(30) player:addItem(ownBag)\n"
        "    local inOwnBag = C_CreateItem(3) ownBag:putInventory(inOwnBag)\n"
        "    local arrows = C_CreateItem(11) arrows:setStock(20) arrows:put(x + 1, y + 1)\n"
        "    local part = arrows:split(5)\n"
        "    local f = io.open('equip.txt', 'w')\n"
        "    local before = HolderCensus()\n"
        "    for _, case in ipairs({{'floor', floorItem}, {'carried', carried}, {'worn', worn},\n"
        "        {'bagged', bagged}, {'in its own bag', inOwnBag}, {'a stack', arrows},\n"
        "        {'its part', part}}) do\n"
        "      f:write(case[1], ' ', tostring(player:equip(case[2])), ' ',\n"
        "              tostring(player:equip(case[2], 0)), ' ', HolderOf(case[2]), '\\n')\n"
        "    end\n"
        "    f:write('unchanged ', tostring(HolderCensus() == before), '\\n')\n"
        "    local own, ownArrows = C_CreateItem(3), C_CreateItem(11)\n"
        "    player:addItem(own) player:addItem(ownArrows, false)\n"
        "    f:write('own ', tostring(player:equip(own)), ' ', tostring(player:equip(ownArrows)),\n"
        "            ' ', tostring(own:getEquipChara() == player), '\\n')\n"
        "    local gloves = C_CreateItem(17)\n"
        "    f:write('held by nobody ', tostring(player:equip(gloves)), ' ', HolderOf(gloves), "
        "'\\n')\n"
        "    f:close()\n"
        "    local saved = SaveGameNow()\n"
        "    local g = io.open('saved.txt', 'w') g:write(tostring(saved), '\\n', HolderCensus())\n"
        "    g:close()\n"
        "    C_EndGame()\n";
    const ScriptRun run = runScript(kHolderCensus + onTheFirstFloor(setUp),
                                    "until 3000 scene SceneOpening\n" + kNewCharacter + "wait 10\n",
                                    {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string equip = run.files.text("equip.txt");
    for (const char* line :
         {"floor false false floor ", "carried false false chara ", "worn false false chara ",
          "bagged false false item ", "in its own bag false false item ",
          "a stack false false floor ", "its part false false floor ", "unchanged true\n",
          "own true true true\n"})
        EXPECT_NE(equip.find(line), std::string::npos) << line << "\n" << equip;
    const std::string saved = run.files.text("saved.txt");
    ASSERT_EQ(saved.rfind("true\n", 0), 0u) << saved;
    EXPECT_EQ(saved.find(" | "), std::string::npos) << "an item with two holders\n" << saved;
    EXPECT_EQ(saved.find("nobody"), std::string::npos) << saved;

    const ScriptRun loaded = runScript(kHolderCensus +
                                           "local f = io.open('loaded.txt', 'w')\n"
                                           "f:write(tostring(C.SaveData:new_local(1):loadGame()),"
                                           " '\\n', HolderCensus())\n"
                                           "f:close()\n"
                                           "C_EndGame()\n",
                                       "", {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(loaded.files.text("loaded.txt"), saved);
}

// From the opening, the first slot's adventure continued.
const std::string kContinueTheFirstSlot =
    "wait 5\n" + presses({"Down", "Enter"}) + "press Enter\nuntil 300 scene SceneGame\nwait 10\n";

TEST_F(MainProgram, AFallenAdventurerSeesTheEndAndGoesBackToTheOpening) {
    // A mage walks up to the painted floor's monster and waits.
    const std::string mage =
        kToTheOpening + "wait 5\n" +
        presses({"Enter", "Enter", "Down", "Enter", "Enter", "Enter", "Enter"}) +
        "until 300 scene SceneGame\nwait 10\n";
    const ScriptRun run = runScript("",
                                    mage + presses({"Down", "Down"}) + presses({"Right"}, 5) +
                                        presses({"Numpad5"}, 60) + "shot end.png\ndump end.txt\n" +
                                        "press Enter\nuntil 300 scene SceneOpening\nclose\n",
                                    {.vars = kSeeded.vars, .frames = 40000});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string end = run.files.text("end.txt");
    EXPECT_EQ(end.rfind("scene SceneGame\n", 0), 0u) << "the end waits for Enter\n" << end;
    const std::size_t life = end.find(" life ");
    ASSERT_NE(life, std::string::npos) << end;
    EXPECT_LE(std::atoi(end.c_str() + life + 6), 0) << end;
    EXPECT_NE(end.find("script error none"), std::string::npos) << end;
    EXPECT_EQ(end.find("slot 1\n"), std::string::npos) << "the fallen's slot is gone\n" << end;
    EXPECT_TRUE(run.files.has("save/global.dat"));
    EXPECT_FALSE(run.files.has("save/data01"));
    // The end's window lies over the map: the status panel (from x 560,
    // black behind its text) shows no part of the window's navy.
    const SurfacePtr shot = run.screens["end.png"];
    ASSERT_TRUE(shot);
    int covered = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 560; x < 800; ++x) {
            const std::uint32_t p = shot->argb(x, y);
            covered += (p & 0xFF) > 0x20 && ((p >> 8) & 0xFF) < 0x10 && ((p >> 16) & 0xFF) < 0x10;
        }
    EXPECT_EQ(covered, 0) << "pixels of the end's window over the status panel";
    // The ranking keeps the adventure across a restart.
    EXPECT_EQ(rankingAfterRestart(), "1 100 アルト　地下1階で力尽きた");
}

TEST_F(MainProgram, TakingTheGoalEndsTheAdventureAtTheTopOfTheRanking) {
    // The goal is laid at the new adventurer's feet.
    const ScriptRun run = runScript(
        onTheFirstFloor("C_CreateItem(37):put(player:getPos())\n"),
        "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"G"}) +
            "shot goal.png\ndump goal.txt\npress Enter\n" + "until 300 scene SceneOpening\nclose\n",
        {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string goal = run.files.text("goal.txt");
    EXPECT_EQ(goal.rfind("scene SceneGame\n", 0), 0u) << "the end waits for Enter\n" << goal;
    EXPECT_NE(goal.find("script error none"), std::string::npos) << goal;
    EXPECT_FALSE(run.files.has("save/data01"));
    EXPECT_EQ(rankingAfterRestart(), "1 10100 アルト　暁の宝珠を手にした");
}

TEST_F(MainProgram, AStrictGlobalsMetatableLeavesTheRecordWrittenWithItsRanking) {
    // The content makes reading a global it never declared an error (the
    // common "strict" idiom). Whether it defines SerializeGlobal (it does
    // not) is then a question whose look-up raises: that part is taken as
    // not defined and named once on the error output, and the program's own
    // part of the record is written, with the ranking. SerializeGame, which
    // the content defines, is found without a look-up and runs; so is every
    // other callback's look-up (RemoveDecorator, which it does not define,
    // as the goal is picked up).
    const std::string strict =
        "local declared = {TEXT_LANGUAGE = true}\n"
        "setmetatable(_G, {__index = function(t, k)\n"
        "  if not declared[k] then error('undefined global ' .. tostring(k), 2) end\n"
        "end})\n";
    const ScriptRun run =
        runScript(onTheFirstFloor(strict + "C_CreateItem(37):put(player:getPos())\n"),
                  "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"G"}) +
                      "press Enter\nuntil 300 scene SceneOpening\nclose\n",
                  {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::size_t named = run.errors.find("SerializeGlobal: ");
    EXPECT_NE(named, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("SerializeGlobal: ", named + 1), std::string::npos) << "named once\n"
                                                                                  << run.errors;
    EXPECT_EQ(run.errors.find("SerializeGame: "), std::string::npos) << run.errors;
    for (const char8_t* box :
         {u8"スクリプトグローバルデータの保存に失敗", u8"スクリプトゲームデータの保存に失敗"})
        EXPECT_EQ(run.errors.find(utf8(box)), std::string::npos) << run.errors;
    EXPECT_EQ(rankingAfterRestart(), "1 10100 アルト　暁の宝珠を手にした");
}

TEST_F(MainProgram, ASavedAdventureContinuesFromTheOpening) {
    const std::string continueIt = kToTheOpening + "wait 5\n" + presses({"Down", "Enter"}) +
                                   "shot slots.png\npress Enter\nuntil 300 scene SceneGame\n" +
                                   "wait 10\n";
    // The game's menu saves and ends the program itself.
    const ScriptRun first =
        runScript("", kNewGame + presses({"Right"}) + "dump saved.txt\n" + kSaveAndQuit, kSeeded);
    ASSERT_EQ(first.status, 0) << first.errors;
    // Continued, the game is as it was saved; a step, and the window's close
    // saves it again.
    const ScriptRun second = runScript("",
                                       continueIt + "wait 5\nshot loaded.png\ndump loaded.txt\n" +
                                           presses({"Right"}) + "dump moved.txt\nclose\n",
                                       kSeeded);
    ASSERT_EQ(second.status, 0) << second.errors;
    const std::string saved = first.files.text("saved.txt");
    EXPECT_NE(saved.find("slot 1\n"), std::string::npos) << saved;
    EXPECT_EQ(second.files.text("loaded.txt"), saved);
    // Continuing shows the slot's last log lines again (here the floor's
    // and the save's), without writing them to the slot's log twice.
    const std::string log = second.files.text("save/data01/log.txt");
    const ScriptRun third =
        runScript("", continueIt + "shot reloaded.png\ndump reloaded.txt\nclose\n", kSeeded);
    ASSERT_EQ(third.status, 0) << third.errors;
    EXPECT_EQ(third.files.text("save/data01/log.txt"), log);
    const SurfacePtr shot = third.screens["reloaded.png"];
    ASSERT_TRUE(shot);
    int text = 0;
    for (int y = 490; y < 590; ++y)
        for (int x = 16; x < 780; ++x) text += (shot->argb(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(text, 100) << "white text in the log's box";
    const std::string moved = second.files.text("moved.txt");
    EXPECT_NE(moved.find("  at 3,1\n"), std::string::npos) << moved;
    EXPECT_EQ(third.files.text("reloaded.txt"), moved);
    EXPECT_NE(moved.find("script error none"), std::string::npos) << moved;
}

// A script reaches save/ by other names than its own: a link to it and the
// working folder's name in /proc. Every file call the scripts' guard keeps
// is judged as by save/'s own name: nothing in the folder changes, the fifo
// there is refused unopened (the test holds it open for writing, so an
// open that went through would hand a stream back rather than hang) and a
// plain file reads.
TEST_F(MainProgram, AScriptReachingTheSaveFolderByAnotherNameKeepsItsRules) {
    namespace fs = std::filesystem;
    const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
    ASSERT_EQ(mkfifo((dir / "save/data01/fifo").c_str(), 0600), 0);
    const int writer = open((dir / "save/data01/fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    fs::create_directory_symlink(dir / "save", dir / "lnk");
    const auto before = filesUnder(dir / "save");
    const ScriptRun run = runScript(
        "local out = io.open('calls.txt', 'w')\n"
        "local function try(what, f, ...)\n"
        "  local ok, a, b = pcall(f, ...)\n"
        "  out:write(what, ' ', tostring(ok), ' ', tostring(a), ' ', tostring(b), '\\n')\n"
        "end\n"
        "local function read(p)\n"
        "  local f = io.open(p) local text = f and f:read('*a') if f then f:close() end\n"
        "  return text and #text > 0\n"
        "end\n"
        "for _, p in ipairs({'lnk/', '/proc/self/cwd/save/'}) do\n"
        "  try(p .. ' write', io.open, p .. 'global.dat', 'w')\n"
        "  try(p .. ' create', io.open, p .. 'data01/new.txt', 'w')\n"
        "  try(p .. ' append', io.open, p .. 'data01/log.txt', 'a')\n"
        "  try(p .. ' fifo', io.open, p .. 'data01/fifo')\n"
        "  try(p .. ' lines', io.lines, p .. 'data01/fifo')\n"
        "  try(p .. ' input', io.input, p .. 'data01/fifo')\n"
        "  try(p .. ' output', io.output, p .. 'global.dat')\n"
        "  try(p .. ' remove', os.remove, p .. 'data01/player.dat')\n"
        "  try(p .. ' rename', os.rename, p .. 'data01/player.dat', 'taken.dat')\n"
        "  try(p .. ' read', read, p .. 'data01/log.txt')\n"
        "end\n"
        "out:close()\n"
        "C_EndGame()\n",
        "", {.vars = "QEL_UNTHROTTLED=1"});
    close(writer);
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string calls = run.files.text("calls.txt");
    const char* const refused = ": scripts only read here";
    const char* const unread = ": not a plain file";
    const struct {
        const char* call;
        const char* answer;
    } expected[] = {
        {"write true nil", refused}, {"create true nil", refused}, {"append true nil", refused},
        {"fifo true nil", unread},   {"lines false", unread},      {"input false", unread},
        {"output false", refused},   {"remove true nil", refused}, {"rename true nil", refused},
        {"read true true", ""},
    };
    for (const char* name : {"lnk/", "/proc/self/cwd/save/"}) {
        for (const auto& e : expected) {
            const std::string line = std::string(name) + " " + e.call;
            const std::size_t at = calls.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << calls;
            const std::string rest = calls.substr(at, calls.find('\n', at) - at);
            EXPECT_NE(rest.find(e.answer), std::string::npos) << rest;
        }
    }
    EXPECT_EQ(filesUnder(dir / "save"), before) << calls;
    EXPECT_FALSE(fs::exists(dir / "taken.dat"));
    EXPECT_TRUE(fs::is_fifo(dir / "save/data01/fifo"));
}

// A script loads code from save/ by other names than its own: a plain file
// there runs, and a link there is never followed, whether it leads to a
// file of the folder, out of it or to a fifo (the test holds the fifo open
// for writing, so an open that went through would not hang), as by
// save/'s own name.
TEST_F(MainProgram, AScriptLoadsNothingThroughALinkInTheSaveFolderByAnyName) {
    namespace fs = std::filesystem;
    ASSERT_EQ(runScript("", "", {.frames = 10}).status, 0);
    writeFile(dir / "save/plain.lua", "ran = (ran or '') .. 'plain;' return 'plain'");
    writeFile(dir / "outside.lua", "ran = (ran or '') .. 'outside;' return 'outside'");
    fs::create_symlink("plain.lua", dir / "save/alias.lua");
    fs::create_symlink(dir / "outside.lua", dir / "save/out.lua");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "save/far.lua");
    const int writer = open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    fs::create_directory_symlink(dir / "save", dir / "lnk");
    const ScriptRun run = runScript(
        "local out = io.open('calls.txt', 'w')\n"
        "local calls = {\n"
        "  loadfile = function(p, m) local f, e = loadfile(p .. m .. '.lua')\n"
        "    return f and f() or e end,\n"
        "  dofile = function(p, m) local _, e = pcall(dofile, p .. m .. '.lua') return e end,\n"
        "  require = function(p, m) package.path = p .. '?.lua'\n"
        "    local _, e = pcall(require, m) package.loaded[m] = nil return e end,\n"
        "  C_DoLuaFile = function(p, m)\n"
        "    return C_DoLuaFile(p .. m .. '.lua') and 'plain' or C_GetLuaError() end,\n"
        "}\n"
        "for _, p in ipairs({'save/', 'lnk/', '/proc/self/cwd/save/'}) do\n"
        "  for _, m in ipairs({'plain', 'alias', 'out', 'far'}) do\n"
        "    for _, c in ipairs({'loadfile', 'dofile', 'require', 'C_DoLuaFile'}) do\n"
        "      ran = nil\n"
        "      local got = calls[c](p, m)\n"
        "      out:write(p, ' ', m, ' ', c, ': ', tostring(got):sub(1, 11), ' ', tostring(ran),\n"
        "                '\\n')\n"
        "    end\n"
        "  end\n"
        "end\n"
        "out:close()\n"
        "C_EndGame()\n",
        "", {.vars = "QEL_UNTHROTTLED=1"});
    close(writer);
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string expected;
    for (const char* p : {"save/", "lnk/", "/proc/self/cwd/save/"}) {
        for (const char* m : {"plain", "alias", "out", "far"}) {
            const bool runs = std::string(m) == "plain";
            for (const char* c : {"loadfile", "dofile", "require", "C_DoLuaFile"}) {
                const std::string refused =
                    std::string(c) == "require" ? "module '" + std::string(m) : "cannot open";
                expected += std::string(p) + " " + m + " " + c + ": " +
                            (runs ? "plain plain;" : refused.substr(0, 11) + " nil") + "\n";
            }
        }
    }
    EXPECT_EQ(run.files.text("calls.txt"), expected);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// The content reads the slot's log when an adventure goes on; what stands
// at the log's name is judged as the program judges it.
TEST_F(MainProgram, AFifoOrALinkToADeviceAtTheLogLeavesTheGameGoingOn) {
    const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
    const std::filesystem::path log = dir / "save/data01/log.txt";
    const std::string player = saved.files.text("save/data01/player.dat");
    const struct {
        const char* name;
        void (*put)(const std::filesystem::path& log);
    } cases[] = {
        {"fifo", [](auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](auto& at) { std::filesystem::create_symlink("/dev/zero", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        c.put(log);
        // Continued, played a step, saved from the menu and ended.
        const ScriptRun run = runScript("",
                                        kToTheOpening + kContinueTheFirstSlot +
                                            "dump loaded.txt\n" + presses({"Right"}) + kSaveAndQuit,
                                        kSeeded);
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::string loaded = run.files.text("loaded.txt");
        EXPECT_NE(loaded.find("slot 1\n"), std::string::npos) << loaded;
        EXPECT_NE(loaded.find("script error none"), std::string::npos) << loaded;
        EXPECT_NE(run.errors.find("save/data01/log.txt"), std::string::npos) << run.errors;
        EXPECT_TRUE(std::filesystem::is_symlink(log) || std::filesystem::is_fifo(log));
        EXPECT_NE(run.files.text("save/data01/player.dat"), player) << "the step was saved";
    }
}

TEST_F(MainProgram, SavesWithNothingToldBetweenThemLeaveOneLineInTheLog) {
    const std::string continueIt = kToTheOpening + kContinueTheFirstSlot;
    // Saved, continued and saved twice more, the last time after a line
    // (G where nothing lies).
    for (const std::string& keys : {kNewGame + kSaveAndQuit, continueIt + kSaveAndQuit,
                                    continueIt + presses({"G"}) + kSaveAndQuit}) {
        const ScriptRun run = runScript("", keys, kSeeded);
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    const std::string saved = "\x96\x60\x8C\xAF\x82\xF0\x8B\x4C\x98\x5E\x82\xB5\x82\xBD\x81\x42";
    const std::string nothing =
        "\x91\xAB\x8C\xB3\x82\xC9\x82\xCD\x89\xBD\x82\xE0\x82\xC8\x82\xA2\x81\x42";
    const std::string log = readFile(dir / "save/data01/log.txt");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << log;
    EXPECT_EQ(lines[1], saved) << "the first save";
    EXPECT_EQ(lines[2], nothing) << "the second added no line of its own";
    EXPECT_EQ(lines[3], saved) << "the third, after a line";
}

// The slot list lives in save/global.dat; an adventure saved in its slot
// must outlive that record. The first run makes an adventure and saves it
// (as far as `firstRun` goes, with `firstScript` as its start script when
// given), `loseRecord` spoils the record, a second adventure is made and
// saved, and the first one is continued from the opening's slot list: its
// dump.
std::string continueTheFirstAdventure(MainProgram& test, const std::string& firstScript,
                                      const std::string& firstRun,
                                      void (*loseRecord)(const std::filesystem::path& dir)) {
    const ScriptRun first = test.runScript(firstScript, firstRun, kSeeded);
    EXPECT_TRUE(first.files.has("save/data01/player.dat")) << first.errors;
    loseRecord(test.dir);

    const ScriptRun made =
        test.runScript("", kNewGame + "dump second.txt\n" + kSaveAndQuit, kSeeded);
    EXPECT_EQ(made.status, 0) << made.errors;
    const std::string second = made.files.text("second.txt");
    EXPECT_NE(second.find("slot 2\n"), std::string::npos) << "a slot of its own\n" << second;
    EXPECT_TRUE(made.files.has("save/data01/player.dat"));

    // Both are listed (by id here, whatever order the content shows them
    // in); the first is continued.
    const ScriptRun run = test.runScript(
        "local entries = SlotEntries\n"
        "function SlotEntries()\n"
        "  local e = entries()\n"
        "  table.sort(e, function(a, b) return tonumber(a[1]) < tonumber(b[1]) end)\n"
        "  local f = io.open('slots.txt', 'w')\n"
        "  for _, slot in ipairs(e) do f:write(slot[1], ' ') end\n"
        "  f:close()\n"
        "  return e\n"
        "end\n"
        "C_GotoOpening()\n",
        "until 3000 scene SceneOpening\nwait 5\n" + presses({"Down", "Enter"}) +
            "shot slots.png\n" +
            "press Enter\nuntil 300 scene SceneGame\nwait 10\n"
            "dump continued.txt\nclose\n",
        kSeeded);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.files.text("slots.txt"), "1 2 ");
    const std::string continued = run.files.text("continued.txt");
    EXPECT_NE(continued.find("slot 1\n"), std::string::npos) << continued;
    return continued;
}

// A dump from its turn on: the adventure without the slot and scene.
std::string fromTheTurn(const std::string& dump) {
    const std::size_t at = dump.find("turn ");
    return at == std::string::npos ? dump : dump.substr(at);
}

TEST_F(MainProgram, ADamagedSlotListLosesNoAdventure) {
    const std::string continued = continueTheFirstAdventure(
        *this, "", kNewGame + presses({"Right"}) + "dump first.txt\n" + kSaveAndQuit,
        [](const std::filesystem::path& dir) {
            std::filesystem::resize_file(dir / "save/global.dat", 5);
        });
    const std::string first = readFile(dir / "first.txt");
    EXPECT_NE(first.find("slot 1\n"), std::string::npos) << first;
    EXPECT_EQ(fromTheTurn(continued), fromTheTurn(first)) << "the same adventurer, place and turn";
    EXPECT_TRUE(std::filesystem::exists(dir / "save/global.dat.bad")) << "kept aside";
}

TEST_F(MainProgram, AKillBetweenTheFirstSaveAndTheSlotListLosesNoAdventure) {
    // The first floor's save commits the slot, and the program is killed
    // before it writes the slot list: with the content's own scripts, and
    // with a script that writes the list only after the slot's first save.
    const std::string killAfterTheSlot =
        "function SaveGameNow()\n"
        "  local p = C_GetPlayer():getPos()\n"
        "  local f = io.open('first.txt', 'w')\n"
        "  f:write('slot ', C.CURRENT_PLAYER_ID, '\\n  at ', p._x, ',', p._y, '\\n')\n"
        "  f:close()\n"
        "  C.SaveData:new_local(C.CURRENT_PLAYER_ID):saveGame(C.SaveData.KEEP_ALL)\n"
        "  os.execute('kill -KILL $PPID')\n"
        "end\n"
        "C_GotoOpening()\n";
    const std::string listLater =
        "function NewSlot(name)\n"
        "  C.CURRENT_PLAYER_ID = C_GetSaveFileList():newData(name)\n"
        "end\n";
    for (const std::string& script : {killAfterTheSlot, listLater + killAfterTheSlot}) {
        SCOPED_TRACE(script);
        std::filesystem::remove_all(dir / "save");
        const std::string continued = continueTheFirstAdventure(
            *this, script, "until 3000 scene SceneOpening\n" + kNewCharacter,
            [](const std::filesystem::path&) {});
        const std::string first = readFile(dir / "first.txt");
        ASSERT_NE(first.find("slot 1\n  at "), std::string::npos) << first;
        EXPECT_NE(continued.find(first.substr(first.find("  at "))), std::string::npos)
            << first << continued;
    }
}

TEST_F(MainProgram, ADungeonNameWithALineFeedIsRefusedWhereItIsSetAndTheFloorSavesAsItWas) {
    // The first floor is saved as the content makes it; then the script
    // names the dungeon (refused: the name keeps) and saves again, and the
    // window's close saves.
    const RunEnv env = {.vars = "QEL_UNTHROTTLED=1"};
    const ScriptRun renamed =
        runScript(namesTheFloorAndSaves("floor\\n1"),
                  "until 3000 scene SceneOpening\n" + kNewCharacter + "close\n", env);
    ASSERT_EQ(renamed.status, 0) << renamed.errors;
    EXPECT_EQ(renamed.files.text("named.txt"),
              "Dungeon:setTag: ダンジョン名に保存できない文字があります (0x0A) : floor<0x0A>1");
    EXPECT_EQ(renamed.files.text("saved.txt"), "true") << renamed.errors;

    const ScriptRun run =
        runScript("", kToTheOpening + kContinueTheFirstSlot + "dump continued.txt\nclose\n", env);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string continued = run.files.text("continued.txt");
    EXPECT_NE(continued.find("slot 1\nfloor \"floor1\" level 1\n"), std::string::npos)
        << continued << run.errors;
}

// The adventure continued from the opening's first slot: its dump.
std::string continuedAdventure(MainProgram& test) {
    const ScriptRun run = test.runScript(
        "C_GotoOpening()\n",
        "until 3000 scene SceneOpening\n" + kContinueTheFirstSlot + "dump continued.txt\nclose\n",
        kSeeded);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.files.text("continued.txt");
}

TEST_F(MainProgram, TheSystemsQuitSignalDuringATurnEndsTheGameSavedAsFarAsItSafelyCan) {
    // The signal comes as the player's step is taken, mid-turn, where the
    // window's close is refused. A turn that finishes is saved as the close
    // would save it; a turn that never finishes (the step taken, the turn
    // change's script says "not yet" every frame) ends after the bound with
    // the adventure as last saved, never half a turn. Ignored, the wait
    // below runs out (exit 2).
    struct Case {
        const char* what;
        std::string lua;
        const char* at;  // where the continued adventure stands
    };
    const Case cases[] = {
        {"a turn that finishes", "os.execute('kill -TERM $PPID')\n", "  at 2,1\n"},
        {"a turn that never finishes",
         "function ProgressTurnChange() return false end\nos.execute('kill -TERM $PPID')\n",
         "  at 1,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        // The frames' bound ends the turn that never finishes, whatever the
        // build's speed: the system's bound on a hung program (seconds) is
        // set out of its reach.
        const ScriptRun run =
            runScript(onTheFirstMove(c.lua),
                      "until 3000 scene SceneOpening\n" + kNewCharacter + "dump first.txt\n" +
                          presses({"Right"}) + "until 6000 scene Nowhere\n",
                      {.vars = kSeeded.vars + " QEL_HUNG_QUIT_SECONDS=600"});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors.find(utf8(u8"現在は終了できません")), std::string::npos) << run.errors;
        const std::string first = run.files.text("first.txt");
        ASSERT_NE(first.find("slot 1\n"), std::string::npos) << first;
        ASSERT_NE(first.find("  at 1,1\n"), std::string::npos) << first;
        const std::string continued = continuedAdventure(*this);
        EXPECT_NE(continued.find("slot 1\n"), std::string::npos) << continued;
        EXPECT_NE(continued.find(c.at), std::string::npos) << continued;
    }
}

TEST_F(MainProgram, TheSystemsQuitSignalWithAnErrorBoxUpEndsTheGameAtOnce) {
    // A script error mid-turn puts a box up; the signal ends the program
    // and the box at once, and the adventure continues from its last save.
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds an asynchronous signal back until the
    // thread reaches one of its own safe points, which a thread blocked in
    // the box never does: the timing checked here is the sanitizer's, not
    // the program's. The AddressSanitizer build runs it.
    GTEST_SKIP() << "signals are deferred by the thread sanitizer";
#endif
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh)";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const test::StartedRun started = startScript(
        onTheFirstMove("function ProgressTurn() error('broken on purpose') end\n"),
        "until 3000 scene SceneOpening\n" + kNewCharacter + "dump first.txt\n" +
            presses({"Right"}) + "until 100000 scene Nowhere\n",
        {.video = kSoftwareWindow + display.name(), .vars = kSeeded.vars, .frames = 200000});
    const pid_t game = started.pid;
    pid_t box = 0;
    // Bounds that only stop a hang (a loaded machine takes its time): the
    // exit status tells the signal's at-once end from the system's end of a
    // hung program (an alarm, which kills).
    EXPECT_TRUE(within(240, [&] { return (box = childOf(game)) != 0 || ended(game); }));
    if (box == 0) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
    }
    ASSERT_NE(box, 0) << "no box came up\n" << started.errors();
    EXPECT_FALSE(loadsGl(game)) << "the window loaded a GL driver";
    kill(game, SIGTERM);
    const std::optional<int> status = endOf(game, 60);
    ASSERT_TRUE(status) << "still running after the signal\n" << started.errors();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << *status << "\n"
                                                                             << started.errors();
    EXPECT_TRUE(within(60, [&] { return waitpid(box, nullptr, WNOHANG) == box; }))
        << "the box outlived the program";
    kill(box, SIGKILL);
    waitpid(box, nullptr, WNOHANG);
    prctl(PR_SET_CHILD_SUBREAPER, 0);

    const std::string first = readFile(dir / "first.txt");
    ASSERT_NE(first.find("slot 1\n"), std::string::npos) << first;
    const std::string continued = continuedAdventure(*this);
    EXPECT_EQ(fromTheTurn(continued), fromTheTurn(first)) << "as last saved";
}

TEST_F(MainProgram, TheSystemsQuitSignalOnAScreenBetweenTurnsEndsTheGameInItsFrame) {
    // The input script raises the signal on the game thread; the program
    // ends in that frame, so the dump 30 frames later is never written. The
    // end's ranking is shown while its turn waits for Enter, with the slot
    // already given up: nothing of a turn is left to lose there either.
    struct Case {
        const char* what;
        std::string keys;
        const char* shot;
    };
    const std::string toTheName = kNewCharacter.substr(0, kNewCharacter.find("press Enter\nwait 5\n"
                                                                             "press Enter\nu"));
    const Case cases[] = {
        {"the opening's name entry", toTheName, "name.png"},
        {"the game's menu", kNewCharacter + "press S\nwait 30\n", "menu.png"},
        // The window thread asleep, no frame to show.
        {"the game, its window hidden", kNewCharacter + "hide\nwait 30\n", "hidden.png"},
        {"the end's ranking", kNewCharacter + "press G\nwait 30\n", "ranking.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        const ScriptRun run =
            runScript(onTheFirstFloor("C_CreateItem(37):put(player:getPos())\n"),
                      "until 3000 scene SceneOpening\n" + c.keys + "shot " + c.shot +
                          "\nsignal TERM\nwait 30\ndump late.txt\nuntil 100000 scene Nowhere\n",
                      {.vars = "QEL_UNTHROTTLED=1 QEL_HUNG_QUIT_SECONDS=600", .frames = 200000});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_FALSE(run.files.has("late.txt")) << "still running 30 frames later";
    }
    // The ranking's entry was saved.
    EXPECT_EQ(rankingAfterRestart(), "1 10100 アルト　暁の宝珠を手にした");
}

// The client's connect, waited for up to a minute (the peer's own waits
// are 10 s; a failed link is retried 30 s of game time later).
// The game's last dump and the turn it shows.
std::string turnOf(const std::string& dump) {
    const std::size_t at = dump.find("turn ");
    return at == std::string::npos ? "" : dump.substr(at, dump.find(' ', at + 5) - at);
}

TEST_F(MainProgram, TheDisplayGoingAwayEndsTheGameSavedWithAStatusThatSaysSo) {
    // On an X server of its own the adventurer walks; then the server is
    // killed under the running game (a crash, a logout, a dropped ssh -X
    // link). The game ends as at a quit signal: the walk saved, the threads
    // joined, nothing used after its end (the sanitizers watch), and the
    // exit status says the display went away.
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh)";
    const test::StartedRun started =
        startScript(onTheFirstFloor(""),
                    "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"Right"}) +
                        "wait 10\ndump walked.txt\nuntil 10000000 scene Nowhere\n",
                    {.video = kSoftwareWindow + display.name(),
                     .vars = kSeeded.vars + " QEL_HUNG_QUIT_SECONDS=600",
                     .frames = 100000000});
    const pid_t game = started.pid;
    // A bound against a hang only.
    const bool walked =
        within(240, [&] { return std::filesystem::exists(dir / "walked.txt") || ended(game); });
    display.end(SIGKILL);
    const std::optional<int> status = endOf(game, 120);
    ASSERT_TRUE(walked && status) << "the game did not walk, or did not end\n" << started.errors();
    const std::string errors = started.errors();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << *status << "\n" << errors;
    EXPECT_NE(errors.find("The X display went away"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;

    const std::string walk = readFile(dir / "walked.txt");
    ASSERT_NE(walk.find("  at 2,1\n"), std::string::npos) << walk;
    const std::string continued = continuedAdventure(*this);
    EXPECT_EQ(fromTheTurn(continued), fromTheTurn(walk)) << "the walk was saved";
}

TEST_F(MainProgram, TheDisplayGoingAwayAtAnyStepEndsTheProgramInOrder) {
    // The X server killed wherever the program stands: the first frames
    // (the title loading), the opening's name entry with the input method
    // composing, a script error's box up mid-turn (the window system's box
    // is a child of the program), and the saves on the way out after a
    // hang-up (a logout sends one and ends the display), where the window
    // thread is saving and has not looked at the display since, and the
    // box of a program ending on a failure of its own. Each ends by itself,
    // nothing used after its end; the display's loss says so in the status
    // unless the program was ending already.
    struct Case {
        const char* what;
        std::string start;
        std::string keys;
        // When the display goes: a file the run writes, its box (null), or
        // once the program ended by itself ("").
        const char* ready;
        int status;
        // Where the adventure continued afterwards stands ("" no adventure).
        const char* saved;
        // A data file taken away for the run ("" none).
        const char* away = "";
    };
    const std::string toTheName = kToTheOpening +
                                  "wait 5\npress Enter\nwait 5\npress Enter\nwait 5\npress Enter\n"
                                  "wait 5\npress Enter\nwait 5\n";
    const std::string kept = "until 10000000 scene Nowhere\n";
    const Case cases[] = {
        {"the first frames", "", "dump ready.txt\n" + kept, "ready.txt", 3, ""},
        {"the name entry, composing", "",
         toTheName + utf8(u8"compose みな\n") + "wait 2\ndump ready.txt\n" + kept, "ready.txt", 3,
         ""},
        {"an error's box up mid-turn",
         onTheFirstMove("function ProgressTurn() error('broken on purpose') end\n"),
         "until 3000 scene SceneOpening\n" + kNewCharacter + "dump saved.txt\n" +
             presses({"Right"}) + kept,
         nullptr, 3, "  at 1,1\n"},
        {"the saves on the way out after a hang-up",
         // The slot saved, the save waits for the display to go.
         "local set = SetSaveFileName\n"
         "function SetSaveFileName(kind)\n"
         "  if kind == 'update' then\n"
         "    io.open('ready.txt', 'w'):close()\n"
         "    while true do\n"
         "      local gone = io.open('gone.txt')\n"
         "      if gone then gone:close() break end\n"
         "      os.execute('sleep 0.05')\n"
         "    end\n"
         "  end\n"
         "  return set(kind)\n"
         "end\n"
         "C_GotoOpening()\n",
         "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"Right"}) +
             "wait 10\ndump saved.txt\nsignal HUP\n" + kept,
         "ready.txt", 0, "  at 2,1\n"},
        // The program ending on a failure of its own, its box up: its
        // status stands.
        {"a missing table's box up", "C.OpeningParam:new_local():loadRaceFile(nil)\n", kept,
         nullptr, 255, "", "data01.dat"},
        // And the display staying: a close ends the game as ever.
        {"no loss, a close", "C_GotoOpening()\n",
         "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"Right"}) +
             "wait 10\ndump saved.txt\nclose\n" + kept,
         "", 0, "  at 2,1\n"},
    };
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        for (const char* file : {"ready.txt", "gone.txt", "saved.txt"})
            std::filesystem::remove(dir / file);
        VirtualDisplay display;
        if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh)";
        if (*c.away) std::filesystem::rename(dir / "data" / c.away, dir / c.away);
        const test::StartedRun started =
            startScript(c.start, c.keys,
                        {.video = kSoftwareWindow + display.name(),
                         .vars = kSeeded.vars + " QEL_HUNG_QUIT_SECONDS=600",
                         .frames = 100000000});
        const pid_t game = started.pid;
        pid_t box = 0;
        // Bounds against a hang only.
        const bool ready = within(240, [&] {
            if (ended(game)) return true;
            if (c.ready) return *c.ready && std::filesystem::exists(dir / c.ready);
            return (box = childOf(game)) != 0;
        });
        display.end(SIGKILL);
        writeFile(dir / "gone.txt", "");
        const std::optional<int> status = endOf(game, 120);
        if (box != 0) {
            // Reaped by the program, or an orphan handed to this test.
            EXPECT_TRUE(within(60, [&] {
                return waitpid(box, nullptr, WNOHANG) == box || ended(box);
            })) << "the box outlived the program";
            kill(box, SIGKILL);
            waitpid(box, nullptr, WNOHANG);
        }
        if (*c.away) std::filesystem::rename(dir / c.away, dir / "data" / c.away);
        ASSERT_TRUE(ready && status) << "not ready, or did not end\n" << started.errors();
        const std::string errors = started.errors();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << *status << "\n"
                                                                            << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        if (c.ready && !*c.ready) {
            EXPECT_EQ(errors.find("display went away"), std::string::npos) << errors;
        }
        if (*c.saved) {
            const std::string saved = readFile(dir / "saved.txt");
            ASSERT_NE(saved.find(c.saved), std::string::npos) << saved;
            EXPECT_EQ(fromTheTurn(continuedAdventure(*this)), fromTheTurn(saved));
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(MainProgram, AnErrorOutputNobodyReadsNeverEndsTheGame) {
    // The error output is a pipe whose reader went away before the program
    // started (a pager quit, a log collector restarted): every line written
    // there fails. The start script's error is written there first; the
    // adventure is then played, saved and closed as ever.
    const std::filesystem::path wrapper = dir / "nobody-reads.sh";
    writeFile(wrapper,
              "#!/bin/sh\n"
              "# A fifo opened for both ends, its reading end then closed.\n"
              "rm -f nobody && mkfifo nobody || exit 99\n"
              "exec 4<>nobody 5>nobody 4<&-\n"
              "exec \"$0.game\" 2>&5 5>&-\n");
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(QEL_GAME_PROGRAM, wrapper.string() + ".game");
    const ScriptRun run =
        runScript("C_GotoOpening()\nerror('said where nobody reads')\n",
                  "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"Right"}) +
                      "wait 10\ndump walked.txt\nclose\nuntil 600 scene Nowhere\n",
                  {.vars = kSeeded.vars, .program = wrapper});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string walked = run.files.text("walked.txt");
    ASSERT_NE(walked.find("  at 2,1\n"), std::string::npos) << walked;
    // Saved as it stood (the start script's error is the first run's own).
    const std::string continued = continuedAdventure(*this);
    EXPECT_NE(continued.find("  at 2,1\n"), std::string::npos) << continued;
    EXPECT_EQ(turnOf(continued), turnOf(walked));
}

// How many pixels of two pictures differ, and the box they lie in, for a
// report ("" when none does).
std::string picturesDiffer(const SurfacePtr& want, const SurfacePtr& got) {
    if (!want || !got) return "a picture is missing";
    if (want->width() != got->width() || want->height() != got->height()) return "sizes differ";
    int differing = 0;
    Rect box{want->width(), want->height(), 0, 0};
    for (int y = 0; y < want->height(); ++y)
        for (int x = 0; x < want->width(); ++x) {
            if (want->argb(x, y) == got->argb(x, y)) continue;
            ++differing;
            box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
        }
    if (differing == 0) return "";
    return std::to_string(differing) + " pixels differ, within " + std::to_string(box.left) + "," +
           std::to_string(box.top) + " to " + std::to_string(box.right) + "," +
           std::to_string(box.bottom);
}

TEST_F(MainProgram, AHiddenWindowDrawsNothingWhileTheGamePlaysOnAndCatchesUpWhenShown) {
    // Hidden on the first floor, the adventurer steps right: the turn goes
    // on, yet nothing is drawn (no text) until the window shows again, and
    // then the picture is the one a window never hidden shows.
    const std::string toTheFloor = kNewGame + "dump before.txt\ntexts drawn.txt\n";
    const std::string step = presses({"Right"}) + "wait 30\n";
    // Each run shoots under a name of its own: both write the one folder.
    const auto end = [](const char* shot) {
        return "wait 5\ntexts shown.txt\nshot " + std::string(shot) + "\nclose\n";
    };
    const ScriptRun hidden =
        runScript("",
                  toTheFloor + "hide\n" + step + "dump moved.txt\ntexts unseen.txt\nshow\n" +
                      end("shown-hidden.png"),
                  kSeeded);
    ASSERT_EQ(hidden.status, 0) << hidden.errors;
    const std::string before = hidden.files.text("before.txt");
    const std::string moved = hidden.files.text("moved.txt");
    ASSERT_NE(before.find("  at 1,1\n"), std::string::npos) << before;
    EXPECT_NE(moved.find("  at 2,1\n"), std::string::npos) << "the game played on\n" << moved;
    EXPECT_NE(turnOf(moved), turnOf(before)) << "a step takes its turn, hidden or not";
    EXPECT_EQ(hidden.files.text("unseen.txt"), "") << "nothing drawn while hidden";
    EXPECT_NE(hidden.files.text("shown.txt"), "") << "drawn again once shown";

    const ScriptRun seen = runScript(
        "", toTheFloor + step + "dump moved.txt\ntexts unseen.txt\n" + end("shown-seen.png"),
        kSeeded);
    ASSERT_EQ(seen.status, 0) << seen.errors;
    EXPECT_NE(seen.files.text("unseen.txt"), "") << "a window seen draws the step";
    EXPECT_EQ(picturesDiffer(seen.screens["shown-seen.png"], hidden.screens["shown-hidden.png"]),
              "")
        << "the picture caught up";
}

TEST_F(MainProgram, AWindowHiddenWhileItsGamePlaysShowsWhatANeverHiddenOneShows) {
    // Stretches of play with the window hidden from their first key to
    // their end, played again seen: a name typed through the input method;
    // a walk that opens the map and takes a monster's blow; a step shown
    // again three frames after its key; the game's menu saving on the way to
    // the opening and the adventure continued from its list; the goal taken,
    // whose end writes its window and the ranking; a new adventure's first
    // floor left by its stairs. Every frame once shown again is the one a
    // window never hidden shows, the first one too, and so is what the game
    // holds.
    const struct {
        const char* what;
        std::string before;  // seen, hidden or not
        std::string keys;
    } kStretches[] = {
        {"a name typed",
         "wait 5\npress Enter\nwait 5\npress Enter\nwait 5\npress Enter\nwait 5\npress Enter\n"
         "wait 5\n",
         reinterpret_cast<const char*>(u8"compose みな\nwait 2\ncompose \ntype ミナ\nwait 2\n") +
             std::string("press Left\nwait 2\n")},
        {"a walk", "press Enter\nwait 5\npress Enter\nuntil 300 scene SceneGame\nwait 10\n",
         presses({"Right", "Right", "Right", "Right", "Down", "Down"}) + "wait 30\n"},
        {"a step", "", "press Left\nwait 2\n"},
        {"a save on the way to the opening, continued", "",
         presses({"S", "Down", "Enter"}) + "until 300 scene SceneOpening\nwait 5\n" +
             presses({"Down", "Enter", "Enter"}) + "until 300 scene SceneGame\nwait 10\n"},
        {"the goal taken: the end and the ranking", "",
         presses({"Up", "Up", "Left", "Left", "Left", "Left", "G"}) + "wait 30\n"},
        {"a new adventure down the stairs",
         "press Enter\nuntil 300 scene SceneOpening\n" + kNewCharacter,
         toTheStairs() + "wait 20\n"},
    };
    // After each stretch: the first two frames shown and one ten later.
    const char* const kFrames[] = {"first", "second", "later"};
    const auto name = [](const char* side, std::size_t stretch, const std::string& what) {
        return std::string(side) + "-" + std::to_string(stretch) + "-" + what;
    };
    const auto play = [&](const char* side) {
        const bool hidden = std::string(side) == "hidden";
        std::string keys = "until 3000 scene SceneOpening\n";
        for (std::size_t i = 0; i < std::size(kStretches); ++i) {
            keys += kStretches[i].before + (hidden ? "hide\n" : "") + kStretches[i].keys +
                    (hidden ? "show\n" : "");
            for (const char* frame : kFrames) {
                keys += std::string(frame == kFrames[2] ? "wait 10\n" : "wait 1\n") + "shot " +
                        name(side, i, frame) + ".png\n";
            }
            keys += "dump " + name(side, i, "game") + ".txt\n";
        }
        // Each in a folder of its own: the ranking of one is not the other's.
        RunEnv env = kSeeded;
        env.folder = copyFolder(side);
        return runScript(onTheFirstFloor("C_CreateItem(37):put(player:getPos())\n"),
                         keys + "close\nuntil 300 scene Nowhere\n", env);
    };
    const ScriptRun hidden = play("hidden");
    ASSERT_EQ(hidden.status, 0) << hidden.errors;
    const ScriptRun seen = play("seen");
    ASSERT_EQ(seen.status, 0) << seen.errors;
    for (std::size_t i = 0; i < std::size(kStretches); ++i) {
        SCOPED_TRACE(kStretches[i].what);
        const std::string game = seen.files.text(name("seen", i, "game") + ".txt");
        ASSERT_NE(game, "");
        EXPECT_EQ(hidden.files.text(name("hidden", i, "game") + ".txt"), game);
        for (const char* frame : kFrames) {
            EXPECT_EQ(picturesDiffer(seen.screens[name("seen", i, frame) + ".png"],
                                     hidden.screens[name("hidden", i, frame) + ".png"]),
                      "")
                << "the " << frame << " frame shown";
        }
    }
    // The stretches played what they meant to.
    const auto game = [&](std::size_t stretch) {
        return seen.files.text(name("seen", stretch, "game") + ".txt");
    };
    EXPECT_NE(game(0).find("scene SceneOpening\n"), std::string::npos) << game(0);
    EXPECT_NE(game(1).find("  at 4,3\n"), std::string::npos) << game(1);
    EXPECT_NE(game(2).find("  at 3,3\n"), std::string::npos) << game(2);
    EXPECT_NE(game(4).find("kind 37"), std::string::npos) << game(4);
    EXPECT_NE(game(4).find("\"ミナ\""), std::string::npos) << game(4);
    EXPECT_NE(game(5).find("floor \"floor2\""), std::string::npos) << game(5);
}

TEST_F(MainProgram, AScriptHeapFilledInAHookIsCollectedOrReportedAndTheGameEndsInOrder) {
    // The content's author runs away inside InputPlayer on the first floor
    // and catches the memory error. Garbage left by it is collected as the
    // hook ends, so the ten turns are played. A runaway kept in a global
    // fills the heap for good: it is reported once; with a little room left
    // (a block the script lets go of) every later call is started in a
    // collected heap and the turns go on; with none the calls that do not
    // fit fail cleanly and the game goes on. Either way the program ends in
    // order (it used to end through Lua's panic inside the saves on the way
    // out) and the close writes the global record.
    struct Case {
        const char* what;
        std::string runaway;
        std::vector<std::string> turns;  // the dump's turn is one of these
        int reports;                     // of "script memory exhausted"
    };
    // Links of empty tables: no garbage, so the heap is full to its last
    // blocks when the runaway is refused.
    const std::string keptRunaway =
        "hog = {} local last = hog\n"
        "for i = 1, 1e9 do local n = {} last.n = n last = n end\n";
    const Case cases[] = {
        {"caught and dropped", "local t = {} for i = 1, 1e9 do t[i] = {i} end\n", {"turn 11"}, 0},
        {"caught and kept, a little room left",
         "reserve = string.rep('r', 131072)\npcall(function()\n" + keptRunaway +
             "end)\nreserve = nil\n",
         {"turn 11"},
         1},
        // With no room left, which later calls still fit depends on the few
        // blocks each collection finds (and on when the other threads hand
        // back what they keep): the game goes on, failing the calls that do
        // not fit, and the turn it reaches is not fixed.
        {"caught and kept, no room left",
         keptRunaway,
         {"turn 1", "turn 2", "turn 3", "turn 4", "turn 5", "turn 6", "turn 7", "turn 8", "turn 9",
          "turn 10", "turn 11"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        const ScriptRun run =
            runScript(std::string("local input = InputPlayer\n"
                                  "local done = false\n"
                                  "function InputPlayer(command, player)\n"
                                  "  if not done and floor == 1 then\n"
                                  "    done = true\n"
                                  "    pcall(function()\n") +
                          c.runaway +
                          "    end)\n"
                          "  end\n"
                          "  return input(command, player)\n"
                          "end\n"
                          "C_GotoOpening()\n",
                      "until 3000 scene SceneOpening\n" + kNewCharacter +
                          presses({"Right", "Left"}, 5) + "wait 10\n" + "dump game.txt\nclose\n",
                      kSeeded);
        const std::string& errors = run.errors;
        EXPECT_EQ(run.status, 0) << errors;
        const std::string dump = run.files.text("game.txt");
        EXPECT_NE(std::find(c.turns.begin(), c.turns.end(), turnOf(dump)), c.turns.end()) << dump;
        int reports = 0;
        for (std::size_t at = errors.find("script memory exhausted: InputPlayer");
             at != std::string::npos;
             at = errors.find("script memory exhausted: InputPlayer", at + 1))
            ++reports;
        EXPECT_EQ(reports, c.reports) << errors;
        EXPECT_EQ(errors.find("script memory exhausted:", errors.find("exhausted: Input") + 1),
                  std::string::npos)
            << "reported once: " << errors;
        ASSERT_TRUE(run.files.has("save/global.dat"));
        EXPECT_GE(std::filesystem::last_write_time(run.files.path("save/global.dat")),
                  std::filesystem::last_write_time(run.files.path("game.txt")))
            << "the global record is written as the game closes";
        for (const auto& entry : std::filesystem::directory_iterator(dir / "save"))
            EXPECT_NE(entry.path().extension(), ".tmp")
                << "a save left half done: " << entry.path();
    }
}

TEST_F(MainProgram, TheEndsRecordsAreWrittenBesideAHeapTheScriptsFilledWithWhatTheyKeep) {
    // A hook fills the script heap to its last blocks with tables kept in a
    // global (each kept the moment it is made; a refused one leaves nothing
    // behind), during the adventure or on the way out between the slot and
    // the global record. The game ends all the same with both written: which
    // script parts exist is asked with no block (the content defines no
    // SerializeGlobal), and the room kept aside for the saves on the way out
    // runs the content's SerializeGame and SetSaveFileName.
    //
    // Lua's collector gives blocks of its own back (a stack or a list of
    // call records shrinks once less of it is used): on the way out a
    // finalizer tops the heap up again as each collection ends, so the
    // record meets a heap with no block left, as it would after any number
    // of such collections.
    const std::string fill =
        "function NewTable() return {} end\n"
        "function Grow(t) local i = #t while true do i = i + 1 t[i] = true end end\n"
        "Makers = {NewTable, newproxy}\n"
        "function Fill()\n"
        "  for _, make in ipairs(Makers) do\n"
        "    while Kept < #Hog do\n"
        "      local ok, made = pcall(make)\n"
        "      if not ok then break end\n"
        "      Kept = Kept + 1\n"
        "      Hog[Kept] = made\n"
        "      if make == NewTable then pcall(Grow, made) end\n"
        "    end\n"
        "  end\n"
        "end\n"
        "Refill = newproxy(true)\n"
        "getmetatable(Refill).__gc = function()\n"
        "  if Hog then pcall(newproxy, Refill) Fill() end\n"
        "end\n"
        "function FillHeap(refill)\n"
        // What the collector would shrink, shrunk while the hook runs.
        "  for _ = 1, 12 do collectgarbage('collect') end\n"
        "  Hog, Kept = {}, 0\n"
        "  for i = 1, 65536 do Hog[i] = false end\n"
        "  if refill then newproxy(Refill) end\n"
        "  Fill()\n"
        "end\n";
    struct Case {
        const char* what;
        std::string lua;
    };
    const Case cases[] = {
        {"during the adventure",
         "local input = InputPlayer\n"
         "local moves = 0\n"
         "function InputPlayer(command, player)\n"
         "  local filled = input(command, player)\n"
         "  if filled and floor == 1 then moves = moves + 1 end\n"
         "  if moves == 3 and not Hog then FillHeap(false) end\n"
         "  return filled\n"
         "end\n"},
        {"on the way out, between the slot and the record",
         "local setName = SetSaveFileName\n"
         "function SetSaveFileName(kind) setName(kind) FillHeap(true) end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        const ScriptRun run =
            runScript(fill + c.lua + "C_GotoOpening()\n",
                      "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"Right"}, 5) +
                          "wait 10\n" + "dump game.txt\nclose\n",
                      kSeeded);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("script memory exhausted"), std::string::npos)
            << "the heap was filled\n"
            << run.errors;
        for (const char8_t* box :
             {u8"スクリプトグローバルデータの保存に失敗", u8"スクリプトゲームデータの保存に失敗"})
            EXPECT_EQ(run.errors.find(utf8(box)), std::string::npos) << run.errors;
        for (const char* written : {"save/global.dat", "save/data01/player.dat"}) {
            SCOPED_TRACE(written);
            ASSERT_TRUE(run.files.has(written));
            EXPECT_GE(std::filesystem::last_write_time(run.files.path(written)),
                      std::filesystem::last_write_time(run.files.path("game.txt")))
                << "written as the game closed";
        }
        const std::string continued = continuedAdventure(*this);
        EXPECT_NE(continued.find("slot 1\n"), std::string::npos) << continued;
        EXPECT_EQ(continued.find("  at 1,1\n"), std::string::npos)
            << "saved as it stood, after its steps\n"
            << continued;
    }
}

TEST_F(MainProgram, AScriptsOsExitEndsTheGameAsTheQuitFlagDoesWithItsStatus) {
    // os.exit from a hook (caught by the script's own pcall, which must not
    // let it go on), from a draw and from a task that a scheduler coroutine
    // resumed (which got the exit back from the resume and would run on,
    // making the other tasks' items): the game ends in order, the adventure
    // saved as a close saves it, with the status the script gave; nothing
    // of the script after the exit runs, on any thread.
    struct Case {
        const char* what;
        std::string lua;
        int status;
        int shields = 0;  // large shields the player carries in the save
    };
    const Case cases[] = {
        {"in a hook",
         "local input = InputPlayer\n"
         "local moves = 0\n"
         "function InputPlayer(command, player)\n"
         "  local filled = input(command, player)\n"
         "  if filled and floor == 1 then moves = moves + 1 end\n"
         "  if moves == 3 then\n"
         "    pcall(os.exit, 7)\n"
         "    io.open('after.txt', 'w'):close()\n"
         "  end\n"
         "  return filled\n"
         "end\n",
         7},
        {"in a draw",
         "local input = InputPlayer\n"
         "local moves = 0\n"
         "function InputPlayer(command, player)\n"
         "  local filled = input(command, player)\n"
         "  if filled and floor == 1 then moves = moves + 1 end\n"
         "  return filled\n"
         "end\n"
         "local draw = DrawStatusView\n"
         "function DrawStatusView(...)\n"
         "  if moves == 3 then os.exit(5) io.open('after.txt', 'w'):close() end\n"
         "  if draw then return draw(...) end\n"
         "end\n",
         5},
        {"in a task a scheduler coroutine resumed",
         "local input = InputPlayer\n"
         "local moves = 0\n"
         "function InputPlayer(command, player)\n"
         "  local filled = input(command, player)\n"
         "  if filled and floor == 1 then moves = moves + 1 end\n"
         "  if moves == 3 and not scheduled then\n"
         "    scheduled = true\n"
         "    local tasks = {}\n"
         "    for i = 1, 8 do\n"
         "      tasks[i] = coroutine.create(function()\n"
         "        if i == 4 then os.exit(6) end\n"
         "        player:addItem(C_CreateItem(8), false)\n"
         "      end)\n"
         "    end\n"
         "    coroutine.resume(coroutine.create(function()\n"
         "      for i = 1, #tasks do coroutine.resume(tasks[i]) end\n"
         "      for i = 1, 1e6 do end\n"
         "      io.open('after.txt', 'w'):close()\n"
         "    end))\n"
         "  end\n"
         "  return filled\n"
         "end\n",
         6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "save");
        const ScriptRun run = runScript(c.lua + "C_GotoOpening()\n",
                                        "until 3000 scene SceneOpening\n" + kNewCharacter +
                                            presses({"Right"}, 5) + "until 6000 scene Nowhere\n",
                                        kSeeded);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_FALSE(run.files.has("after.txt"));
        const std::string continued = continuedAdventure(*this);
        EXPECT_NE(continued.find("slot 1\n"), std::string::npos) << continued;
        EXPECT_EQ(continued.find("  at 1,1\n"), std::string::npos)
            << "saved as it stood, after its steps\n"
            << continued;
        int shields = 0;
        for (std::size_t at = continued.find(" kind 8 "); at != std::string::npos;
             at = continued.find(" kind 8 ", at + 1))
            ++shields;
        EXPECT_EQ(shields, c.shields) << "the items made before the exit, and no other\n"
                                      << continued;
    }
}

bool acceptWithin(test::TestPeer& peer) {
    for (int i = 0; i < 6; ++i)
        if (peer.acceptClient()) return true;
    return false;
}
bool closedWithin(test::TestPeer& peer) {
    for (int i = 0; i < 6; ++i)
        if (peer.inClosed()) return true;
    return false;
}

TEST_F(MainProgram, AServerThatFailsBeforeItsFirstPacketIsRetriedUntilAGoodOneAnswers) {
    // A message server on this machine: the first connection is connected
    // back and closed at once, the second connected back and left silent
    // (the client gives up after its one-second link wait and closes it),
    // the third gives the client its id and answers its requests until the
    // client, all answered, says goodbye.
    test::TestPeer server;
    const std::uint16_t receivePort = test::freePort();
    constexpr std::uint32_t kId = 77;
    std::vector<std::string> seen;
    std::thread serving([&] {
        // Done, or given up: the program may end.
        struct Done {
            const std::filesystem::path marker;
            ~Done() { writeFile(marker, ""); }
        } done{dir / "linked.txt"};
        if (!acceptWithin(server) || !server.connectBack(receivePort)) return;
        server.closeOut();
        server.closeIn();
        seen.push_back("closed");
        if (!acceptWithin(server) || !server.connectBack(receivePort)) return;
        const bool gaveUp = closedWithin(server);
        server.closeOut();
        server.closeIn();
        if (!gaveUp) return;
        seen.push_back("silent");
        writeFile(dir / "silent.txt", "");
        if (!acceptWithin(server) || !server.connectBack(receivePort) ||
            !server.sendBytes(test::encode(kId, 1, 1, ""))) {
            return;
        }
        std::uint32_t sequence = 2;
        while (const auto packet = server.readPacket()) {
            if (packet->command == 0xFFFF) {
                seen.push_back("goodbye");
                break;
            }
            if (seen.back() == "silent")
                seen.push_back("request with id " + std::to_string(packet->connectionId));
            // Reply 1: the newest message id, 9.
            server.sendBytes(
                test::encode(kId, sequence++, 1, std::string("\x09\0\0\0\0\0\0\0", 8)));
        }
        server.closeOut();
        server.closeIn();
    });
    // The network on, aimed at the server. The game scene sends its start
    // request and goes back to the opening (its frames are cheap), where a
    // message is posted every ten seconds of the requests' clock, half a
    // second a frame; the link wait is back to its usual 10 s once the silent
    // server is done (a loaded machine is slow), and the program ends once
    // the server is done or gives up.
    const std::string start =
        "C.NETWORK_ENABLE = true\n"
        "C.NETWORK_SERVER = '127.0.0.1'\n"
        "C.NETWORK_PORT_SEND = " +
        std::to_string(server.port()) + "\n" +
        "C.NETWORK_PORT_RECV = " + std::to_string(receivePort) + "\n" +
        "C.NETWORK_LINK_WAIT = 1\n"
        "local played, player = false, InputPlayer\n"
        "function InputPlayer(command, p)\n"
        "  if not played then played = true C_GotoOpening() end\n"
        "  return player(command, p)\n"
        "end\n"
        "local frames, opening = 0, InputOpening\n"
        "function InputOpening(param)\n"
        "  frames = frames + 1\n"
        "  if played and frames % 20 == 0 then C_SendNetworkMessage('hello', 1) end\n"
        "  local silent = io.open('silent.txt')\n"
        "  if silent then silent:close() C.NETWORK_LINK_WAIT = 10 end\n"
        "  local done = io.open('linked.txt')\n"
        "  if done then done:close() C_EndGame() end\n"
        "  return opening(param)\n"
        "end\n"
        "C_GotoOpening()\n";
    const std::string toTheGame = kNewCharacter.substr(0, kNewCharacter.find("until"));
    const ScriptRun run = runScript(
        start, "until 3000 scene SceneOpening\n" + toTheGame + "until 40000 scene Nowhere\n",
        {.vars = "QEL_UNTHROTTLED=1 QEL_FRAME_CLOCK_MS=500", .frames = 40000});
    serving.join();
    const std::string& errors = run.errors;
    EXPECT_EQ(run.status, 0) << errors;
    EXPECT_EQ(seen,
              (std::vector<std::string>{"closed", "silent", "request with id 77", "goodbye"}));
    EXPECT_NE(errors.find("network: the server closed its connection before its first packet"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("network: the server sent nothing in time"), std::string::npos) << errors;
}

// A text of the wire: a u16 length and its bytes.
std::string wireText(const std::string& text) {
    return std::string(1, static_cast<char>(text.size() & 0xFF)) +
           static_cast<char>(text.size() >> 8) + text;
}

TEST_F(MainProgram, AServerNamedInTheConfigShowsItsMessageAndHearsHowTheAdventureEnded) {
    // A message server on this machine, named by config.txt alone. It
    // answers every request, gives the first poll one message of its own
    // and keeps the post that tells the adventure's end.
    test::TestPeer server;
    const std::uint16_t receivePort = test::freePort();
    writeFile(
        dir / "config.txt",
        "MESSAGE_SERVER = \"127.0.0.1\"\nMESSAGE_SEND_PORT = " + std::to_string(server.port()) +
            "\nMESSAGE_RECEIVE_PORT = " + std::to_string(receivePort) + "\n");
    const std::string message = "ようこそ、冒険者";  // Shift-JIS, as the program holds it
    std::string post;
    std::int32_t postNumber = -1;
    std::thread serving([&] {
        // Done, or given up: the program may end.
        struct Done {
            const std::filesystem::path marker;
            ~Done() { writeFile(marker, ""); }
        } done{dir / "served.txt"};
        bool told = false;
        // Each link lasts while requests are owed; a new one opens for the next.
        for (int link = 0; link < 8 && post.empty(); ++link) {
            if (!acceptWithin(server) || !server.connectBack(receivePort) ||
                !server.sendBytes(test::encode(5, 1, 1, ""))) {
                return;
            }
            std::uint32_t sequence = 2;
            while (const auto packet = server.readPacket()) {
                if (packet->command == 0xFFFF) break;
                const std::string body(packet->payload.begin(), packet->payload.end());
                if (packet->command == 2 && body.size() >= 2) {
                    const std::size_t length = static_cast<unsigned char>(body[0]) |
                                               static_cast<unsigned char>(body[1]) << 8;
                    post = body.substr(2, length);
                    if (body.size() >= 6 + length) std::memcpy(&postNumber, &body[2 + length], 4);
                }
                std::string reply(8, '\0');
                reply[0] = 9;
                if (packet->command == 3 && !told) {
                    reply += std::string("\1\0\0\0", 4) + wireText(message) + std::string(4, '\0') +
                             wireText("");
                    told = true;
                    writeFile(dir / "told.txt", "");
                } else if (packet->command == 3) {
                    reply += std::string(4, '\0');
                }
                server.sendBytes(test::encode(5, sequence++, packet->command == 3 ? 3 : 1, reply));
            }
            server.closeOut();
            server.closeIn();
        }
    });
    // Once the message has come, the adventurer takes the goal laid at its
    // feet, and the adventure ends; once the server has the post, the end
    // goes back to the opening.
    const std::string start =
        "local input, progress, frames = InputPlayer, ProgressTurn, 0\n"
        "local function there(name)\n"
        "  local f = io.open(name) if f then f:close() return true end\n"
        "end\n"
        "function InputPlayer(command, player)\n"
        "  local filled = input(command, player)\n"
        "  if filled or floor ~= 1 or not there('told.txt') then return filled end\n"
        "  frames = frames + 1\n"
        "  if frames < 30 then return false end\n"
        "  C_CreateItem(37):put(player:getPos())\n"
        "  command:setType(C.Command.GET)\n"
        "  return true\n"
        "end\n"
        "function ProgressTurn(turns, command)\n"
        "  if there('served.txt') then C_GotoOpening() end\n"
        "  return progress(turns, command)\n"
        "end\n"
        "C_GotoOpening()\n";
    const ScriptRun run =
        runScript(start,
                  "until 3000 scene SceneOpening\n" + kNewCharacter +
                      "until 40000 scene SceneOpening\ntexts texts.txt\nclose\n",
                  {.vars = "QEL_UNTHROTTLED=1 QEL_FRAME_CLOCK_MS=1000", .frames = 45000});
    serving.join();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.files.text("texts.txt").find(message), std::string::npos)
        << "the server's message is shown in the log";
    EXPECT_EQ(post.substr(0, post.find("（")), "アルトは地下1階で暁の宝珠を手にした") << post;
    EXPECT_NE(post.find("（得点" + std::to_string(postNumber) + "）"), std::string::npos) << post;
    EXPECT_GT(postNumber, 10000) << "the goal's score";
}

TEST_F(MainProgram, AServerThatCannotBeReachedIsNamedOnceInTheLog) {
    // config.txt names a message server nobody answers on this machine. The
    // adventure's log names it once, in the game's language, while the polls
    // (every five minutes of the requests' clock, a second a frame) go on
    // failing; the error output says why, naming it too. Once the line is
    // in the slot's log, the adventure goes on for 900 frames, three polls,
    // then back to the opening.
    const std::string port = std::to_string(test::freePort());
    const std::string receivePort = std::to_string(test::freePort());
    const struct {
        const char* language;
        std::string config;
        std::string line;
    } cases[] = {
        {"Japanese", "", "メッセージサーバー 127.0.0.1:" + port + " につながりません。"},
        {"English", "LOCALE = \"en\"\n",
         "The message server 127.0.0.1:" + port + " cannot be reached."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        std::filesystem::remove_all(dir / "save");
        writeFile(dir / "config.txt", c.config + "MESSAGE_SERVER = \"127.0.0.1\"\n" +
                                          "MESSAGE_SEND_PORT = " + port +
                                          "\nMESSAGE_RECEIVE_PORT = " + receivePort + "\n");
        const std::string start =
            "local input, told, frames = InputPlayer, false, 0\n"
            "function InputPlayer(command, player)\n"
            "  if not told then\n"
            "    local log = io.open('save/data01/log.txt')\n"
            "    if log then\n"
            "      told = log:read('*a'):find('127.0.0.1:" +
            port +
            "', 1, true) ~= nil\n"
            "      log:close()\n"
            "    end\n"
            "  else\n"
            "    frames = frames + 1\n"
            "    if frames == 900 then C_GotoOpening() end\n"
            "  end\n"
            "  return input(command, player)\n"
            "end\n"
            "C_GotoOpening()\n";
        const ScriptRun run =
            runScript(start,
                      "until 3000 scene SceneOpening\n" + kNewCharacter +
                          "until 40000 scene SceneOpening\ntexts texts.txt\nclose\n",
                      {.vars = "QEL_UNTHROTTLED=1 QEL_FRAME_CLOCK_MS=1000", .frames = 45000});
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::string log = run.files.text("save/data01/log.txt");
        std::size_t told = 0;
        for (std::size_t at = log.find(c.line); at != std::string::npos;
             at = log.find(c.line, at + 1)) {
            ++told;
        }
        EXPECT_EQ(told, 1u) << log;
        EXPECT_NE(run.files.text("texts.txt").find(c.line), std::string::npos)
            << "the line is shown";
        EXPECT_NE(run.errors.find("network: the message server refused or did not answer the "
                                  "connect (message server 127.0.0.1, send port " +
                                  port),
                  std::string::npos)
            << run.errors;
    }
}

TEST_F(MainProgram, TheWandOfFireKillsTheMonsterAndTheKillRaisesALevel) {
    // A wand of fire at the new adventurer's feet, and the painted floor's
    // monster brought into sight three cells away and made frail. The wand
    // is row d of the inventory, after the three things the fighter wears.
    const ScriptRun run =
        runScript(onTheFirstFloor("C_CreateItem(29):put(player:getPos())\n"
                                  "local npc = C_CastObjectNpc(C_GetObjectLinkType(1):getObj())\n"
                                  "npc:setLife(1) npc:setPos(4, 2)\n"),
                  "until 3000 scene SceneOpening\n" + kNewCharacter + presses({"G", "I", "D"}) +
                      "shot wand.png\n" + presses({"Enter"}) + "dump game.txt\nclose\n",
                  {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(game.find("  level 2 exp 10 "), std::string::npos) << game;
    EXPECT_EQ(game.find("object type 3 "), std::string::npos) << "the monster is gone\n" << game;
    EXPECT_NE(game.find("script error none"), std::string::npos) << game;
}

TEST_F(MainProgram, ATapTakesOneStepAndAKeyHeldWalksOnAfterTheDelay) {
    // An open floor and no monster, so nothing stops the walk.
    // A quick press holds its key about 150 ms (9 frames); the repeat starts
    // after half a second (30 frames) and then steps every 7 frames.
    const ScriptRun run =
        runScript(onTheFirstFloor("C.CreateDungeon(C_GetDungeon()):fillRect("
                                  "C.Tile('floor', 1, 0, C.Color.WHITE, 25), 1, 1, 40, 20)\n"
                                  "C_CastObjectNpc(C_GetObjectLinkType(1):getObj()):kill()\n"),
                  "until 3000 scene SceneOpening\n" + kNewCharacter +
                      "hold Right\nwait 9\nrelease Right\nwait 20\ndump tap.txt\n"
                      "hold Right\nwait 25\nrelease Right\nwait 20\ndump short.txt\n"
                      "hold Down\nwait 60\nrelease Down\nwait 20\ndump long.txt\n" +
                      presses({"Numpad6"}) + "wait 10\ndump pad.txt\nclose\n",
                  {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto at = [&run](const char* dump) { return dumpLine(run.files.text(dump), "  at "); };
    EXPECT_EQ(at("tap.txt"), "  at 2,1") << "a tap, one step";
    EXPECT_EQ(at("short.txt"), "  at 3,1") << "held, but not past the delay";
    // Held 60 frames: the press, then the beats at 30, 37, 44, 51 and 58.
    EXPECT_EQ(at("long.txt"), "  at 3,7") << "held on: walking";
    EXPECT_EQ(at("pad.txt"), "  at 4,7") << "the number pad";
}

TEST_F(MainProgram, AnInputScriptWaitThatTimesOutEndsWithExitCodeTwo) {
    const ScriptRun run = runScript("", "wait 1\nuntil 5 scene Nowhere\n",
                                    {.vars = "QEL_UNTHROTTLED=1", .frames = 2000});
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("input script line 2: waited 5 frames for scene Nowhere"),
              std::string::npos)
        << run.errors;
}

// The adventure of the scripted play-throughs, in either language: a new
// fighter zaps a wand of fire at the first floor's monster, reads a scroll
// of identify, eats the bread it started with, equips the floor's dagger
// and drinks its potion (one item of each kind), takes the stairs down to
// the fifth floor and takes the goal; the end shows the ranking. The start
// script lays what the floors lack for that: the wand at the adventurer's
// feet and the scroll a step right on the first floor, its monster frail
// and in sight, the stairs a step right on the floors between, the goal at
// the feet on the last.
const char* const kAdventureProps = R"lua(
local input = InputPlayer
local seen = 0
function InputPlayer(command, player)
    if floor ~= seen and floor > 0 then
        seen = floor
        local p = player:getPos()
        if floor == 1 then
            C_CreateItem(29):put(p._x, p._y)
            C_CreateItem(27):put(p._x + 1, p._y)
            local npc = C_CastObjectNpc(C_GetObjectLinkType(1):getObj())
            npc:setLife(1)
            npc:setPos(4, 2)
        elseif floor < LAST_FLOOR then
            local other = C_GetCharaAtPos(p._x + 1, p._y)
            if other then
                other:kill()
                C_GetObjectManager():exeRemove()
            end
            C_GetDungeon():setTile(p._x + 1, p._y, C.Tile("stairs", 2, 0, C.Color.WHITE, 25))
        else
            C_CreateItem(37):put(p._x, p._y)
        end
    end
    return input(command, player)
end
C_GotoOpening()
)lua";

// The play-through's places, arranged so that the keys which follow take
// the same steps whatever a floor's shape: on each new floor the player
// stands west of the stairs (on the last floor, on the goal) with no
// monster within three cells. On the first floor it also takes the
// player's life down to 8 (so a healing shows), lays one thing of each
// kind at its feet (a potion of healing, a scroll of identify, a wand of
// fire, a potion of mana left unknown, a long sword) and puts a frail
// slime in sight for the wand. Each arranging writes a line to
// arranged.txt.
const char* const kPlayThroughPlaces = R"lua(
local input = InputPlayer
local arrangedFloor = 0
local function note(text)
  local f = io.open("arranged.txt", "a") f:write(text, "\n") f:close()
end
local function clearAround(x, y)
  local doomed, node = {}, C_GetObjectLinkType(1)
  while node do
    local npc = C_CastObjectNpc(node:getObj())
    if npc then
      local q = npc:getPos()
      if math.max(math.abs(q._x - x), math.abs(q._y - y)) <= 3 then table.insert(doomed, npc) end
    end
    node = node:next()
  end
  for _, npc in ipairs(doomed) do npc:kill() end
  C_GetObjectManager():exeRemove()
end
local function wayOn()
  local d = C_GetDungeon()
  for y = 0, 29 do
    for x = 1, 49 do
      if d:getTile(x, y):getTag() == "stairs" then return x - 1, y end
    end
  end
  local node = C_GetObjectLinkType(2)
  while node do
    local item = C_CastObjectItem(node:getObj())
    if item and item:getBaseId() == 37 then
      local p = item:getPos()
      return p._x, p._y
    end
    node = node:next()
  end
end
function InputPlayer(command, player)
  local filled = input(command, player)
  if floor ~= arrangedFloor and floor >= 1 then
    arrangedFloor = floor
    local x, y = wayOn()
    -- The cell west of the stairs may be wall: it becomes floor.
    C_GetDungeon():setTile(x, y, C.Tile("floor", 1, 0, C.Color.WHITE, 25))
    player:setPos(x, y)
    clearAround(x, y)
    if floor == 1 then
      player:setLife(8)
      for _, id in ipairs({21, 27, 29, 22, 3}) do C_CreateItem(id):put(x, y) end
      local slime = C_CreateNpc(1, C.Point(x, y - 2))
      slime:setPos(x, y - 2)
      slime:setLife(1)
    end
    C_Redraw()
    note("floor " .. floor .. " at " .. x .. "," .. y)
  end
  return filled
end
C_GotoOpening()
)lua";

// The keys of the adventure, with its shots (opening.png: the race step;
// menu.png: the inventory and a wand's actions; game.png: the map, the
// status panel and the log after the first floor's items; ranking.png: the
// end) and dumps (items.txt after the first floor's items, floor5.txt,
// end.txt), and texts.txt: every text drawn until the end.
std::string theAdventure() {
    // The inventory lists what is worn first (the fighter's sword, shield
    // and armour: rows a to c), then the rest by kind: weapons, potions,
    // scrolls, the wand, food. A row's letter chooses it.
    const auto row = [](const char* letter) {
        return std::string("press I\nwait 6\npress ") + letter + "\nwait 6\n";
    };
    return "until 3000 scene SceneOpening\nwait 5\n" + presses({"Enter"}) +
           "wait 5\nshot opening.png\n" +  // the race step
           presses({"Enter", "Enter", "Enter", "Enter", "Enter"}) +
           "until 300 scene SceneGame\nwait 10\n" + presses({"G"}) + row("D") + "shot menu.png\n" +
           presses({"Enter"}) +                                                // zap the wand
           presses({"Right", "G"}) + row("D") + presses({"Enter"}) +           // read the scroll
           row("E") + presses({"Enter"}) +                                     // eat the bread
           presses({"Right", "Right", "G"}) + row("D") + presses({"Enter"}) +  // equip the dagger
           presses({"Down", "Down", "Left", "G"}) + row("E") + presses({"Enter"}) +  // drink
           "wait 10\nshot game.png\ndump items.txt\n" + presses({"Right"}, 5) +
           presses({"Down"}) +  // the painted floor's stairs
           presses({"Right"}, 3) + "wait 10\ndump floor5.txt\n" + presses({"G"}) +
           "wait 10\nshot ranking.png\ndump end.txt\ntexts texts.txt\n" +
           "press Enter\nuntil 300 scene SceneOpening\nclose\n";
}

// A part of a screenshot kept as a golden picture in
// tests/platform/main/golden/<language>/<name>.png (golden.h: compared
// pixel for pixel; QEL_UPDATE_GOLDENS=1 writes it afresh).
struct Golden {
    const char* name;
    const char* shot;
    int x, y, width, height;
};

std::string goldenFolder(const std::string& language) {
    return ::qel::test::sourceDir() + "/tests/platform/main/golden/" + language;
}

::testing::AssertionResult matchesGolden(const test::Screens& screens, const std::string& language,
                                         const Golden& golden) {
    const SurfacePtr shot = screens[golden.shot];
    if (!shot) return ::testing::AssertionFailure() << "no shot " << golden.shot;
    return golden::matches(*shot, golden.x, golden.y, golden.width, golden.height, golden.name,
                           goldenFolder(language));
}

// What the English player sees of the screens that hold text.
const Golden kEnglishGoldens[] = {
    {"opening", "opening.png", 0, 0, 800, 600},   {"menu", "menu.png", 14, 14, 500, 392},
    {"panel", "game.png", 552, 0, 248, 480},      {"log", "game.png", 0, 480, 800, 120},
    {"ranking", "ranking.png", 12, 96, 528, 156},
};

TEST_F(MainProgram, TheAdventureInEnglishShowsEnglishOnly) {
    writeFile(dir / "config.txt", "LOCALE = \"en\"\n");
    const ScriptRun run = runScript(kAdventureProps, theAdventure(),
                                    {.vars = "QEL_UNTHROTTLED=1 QEL_SEED=7", .frames = 40000});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The adventure went as written: every item used, five floors down, the
    // goal taken.
    const std::string items = run.files.text("items.txt");
    EXPECT_NE(dumpLine(items, "  equip 0: ").find(" kind 1 "), std::string::npos) << items;
    for (const char* gone : {" kind 21 ", " kind 27 ", " kind 31 "})
        EXPECT_EQ(items.find(gone), std::string::npos) << gone << "used up\n" << items;
    EXPECT_NE(run.files.text("floor5.txt").find("floor \"floor5\" level 5\n"), std::string::npos);
    const std::string end = run.files.text("end.txt");
    EXPECT_NE(end.find("script error none"), std::string::npos) << end;
    EXPECT_FALSE(run.files.has("save/data01")) << "the won adventure's slot went";

    // Every text drawn from the title to the ranking is English.
    std::istringstream texts(run.files.text("texts.txt"));
    int count = 0;
    for (std::string line; std::getline(texts, line); ++count)
        for (const char c : line)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ADD_FAILURE() << "not ASCII: " << line;
                break;
            }
    EXPECT_GT(count, 80) << "the texts were recorded";
    for (const Golden& golden : kEnglishGoldens)
        EXPECT_TRUE(matchesGolden(run.screens, "english", golden));
    const std::string ranking = rankingAfterRestart();
    EXPECT_NE(ranking.find(" Alto took the Orb of Dawn"), std::string::npos) << ranking;
}

// The figure after `word` on the dump's line that begins with `start`.
int dumpNumber(const std::string& dump, const std::string& start, const std::string& word) {
    const std::string line = dumpLine(dump, start);
    const std::size_t at = line.find(word);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + word.size());
}

// The stock of the first carried item of the kind, or -1.
int carriedStock(const std::string& dump, int kind) {
    const std::size_t at = dump.find("  carries item ");
    for (std::size_t from = at; from != std::string::npos;
         from = dump.find("  carries item ", from + 1)) {
        const std::string line = dump.substr(from, dump.find('\n', from) - from);
        if (line.find(" kind " + std::to_string(kind) + " ") == std::string::npos) continue;
        return std::atoi(line.c_str() + line.find(" stock ") + 7);
    }
    return -1;
}

TEST_F(MainProgram, AJapaneseAdventureFromTheTitleToTheRanking) {
    // From the title a new fighter is made, looks at the first floor and
    // saves and ends from the game's menu; then the adventure is continued
    // with the places arranged.
    const RunEnv env = {.vars = "QEL_UNTHROTTLED=1 QEL_SEED=42"};
    const ScriptRun made =
        runScript("",
                  "until 12000 ready\nwait 2\nshot title.png\npress Enter\n"
                  "until 300 scene SceneOpening\nwait 5\nshot opening.png\n" +
                      kNewCharacter + "shot floor1.png\ndump start.txt\n" + kSaveAndQuit,
                  env);
    ASSERT_EQ(made.status, 0) << made.errors;
    const std::string start = made.files.text("start.txt");
    EXPECT_NE(dumpLine(start, "  equip 0: ").find(" kind 2 "), std::string::npos)
        << "the fighter's sword\n"
        << start;
    // Inventory rows: what is worn first (the fighter's sword, shield and
    // armour: a to c), then the rest by kind: the long sword (d), the two
    // potions (healing second by its unidentified name), the scroll of
    // identify, the wand, the bread. A row's letter chooses it, Enter its
    // first action; each use takes its row out.
    const std::string use = "press Enter\nwait 12\n";
    const auto row = [](const char* letter) {
        return std::string("press I\nwait 6\npress ") + letter + "\nwait 6\n";
    };
    const std::string keys =
        "until 3000 scene SceneOpening\nwait 5\n" + presses({"Down", "Enter", "Enter"}) +
        "until 300 scene SceneGame\nwait 10\n" + presses({"G"}) + "dump picked.txt\n" +  //
        row("F") + "shot inventory.png\n" + use + "dump healed.txt\n" +                  // drink
        row("F") + use + "dump identified.txt\nshot identified.png\n" +                  // read
        row("F") + "shot wand.png\n" + use + "dump zapped.txt\n" +                       // zap
        row("G") + use + "dump eaten.txt\n" +                                            // eat
        row("D") + use + "dump armed.txt\nshot armed.png\n" +                            // wield
        presses({"Right"}) + "wait 10\n" +                                               // floor 2
        presses({"Right"}) + "wait 10\n" +                                               // floor 3
        presses({"Right"}) + "wait 10\n" +                                               // floor 4
        presses({"Right"}) + "wait 10\nshot floor5.png\ndump floor5.txt\n" + presses({"G"}) +
        "wait 10\nshot ranking.png\ndump end.txt\n" +
        "press Enter\nuntil 300 scene SceneOpening\nclose\n";
    const ScriptRun run = runScript(kPlayThroughPlaces, keys, {.vars = env.vars, .frames = 60000});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string arranged = run.files.text("arranged.txt");
    EXPECT_EQ(std::count(arranged.begin(), arranged.end(), '\n'), 5) << arranged;
    const std::string picked = run.files.text("picked.txt");
    const std::string healed = run.files.text("healed.txt");
    const std::string identified = run.files.text("identified.txt");
    const std::string zapped = run.files.text("zapped.txt");
    const std::string eaten = run.files.text("eaten.txt");
    const std::string armed = run.files.text("armed.txt");
    // A potion of healing: life is higher than before it.
    EXPECT_GT(dumpNumber(healed, "  level ", " life "), dumpNumber(picked, "  level ", " life "))
        << picked << healed;
    // A scroll of identify: the unknown potion is known.
    EXPECT_NE(identified.find(" kind 22 stock 1 level 0 identified"), std::string::npos)
        << identified;
    // The wand: one charge spent.
    EXPECT_EQ(carriedStock(zapped, 29), carriedStock(identified, 29) - 1) << identified << zapped;
    // The bread: eaten, the stomach fuller.
    EXPECT_EQ(carriedStock(eaten, 31), -1) << eaten;
    EXPECT_GT(dumpNumber(eaten, "  level ", " satiety "),
              dumpNumber(zapped, "  level ", " satiety "));
    // The long sword in the right hand.
    EXPECT_NE(dumpLine(armed, "  equip 0: ").find(" kind 3 "), std::string::npos) << armed;
    // Four stairs down, the goal on the fifth floor, and the end waits.
    EXPECT_NE(run.files.text("floor5.txt").find("floor \"floor5\" level 5\n"), std::string::npos);
    const std::string end = run.files.text("end.txt");
    EXPECT_EQ(end.rfind("scene SceneGame\n", 0), 0u) << "the end waits for Enter\n" << end;
    EXPECT_NE(end.find("script error none"), std::string::npos) << end;
    const std::string ranking = rankingAfterRestart();
    EXPECT_EQ(ranking.rfind("1 ", 0), 0u) << ranking;
    EXPECT_NE(ranking.find("アルト　暁の宝珠を手にした"), std::string::npos) << ranking;
}

// Keys for the pictures below: F1 opens the item list of what the player
// carries and F2 the anima list (three anima known), which no key of the
// game opens; F3 closes both; F4 lays the goal at the player's feet.
const char* const kListKeys = R"lua(
local input = InputPlayer
function InputPlayer(command, player)
  if C_KeyTrg(112) then
    local list = C_GetItemList()
    list:setList(player:getItemLink())
    list:open()
  elseif C_KeyTrg(113) then
    for id = 1, 3 do C_SetAnima(id, true) end
    C_GetAnimaList():open()
  elseif C_KeyTrg(114) then
    C_GetItemList():close()
    C_GetAnimaList():close()
  elseif C_KeyTrg(115) then
    C_CreateItem(37):put(player:getPos())
  elseif C_KeyTrg(116) then
    C_SetLogWindowCursor(true)
  end
  return input(command, player)
end
C_GotoOpening()
)lua";

// Every screen of the game against its golden picture (no tolerance: the
// text is drawn 1-bit with the font goldens/VERSIONS names).
// QEL_UPDATE_GOLDENS=1 writes the pictures afresh; look at them before
// committing.
TEST_F(MainProgram, EveryScreenMatchesItsGoldenPicture) {
    const RunEnv env = {.vars = "QEL_UNTHROTTLED=1 QEL_SEED=7"};
    // The screens from the title to the game's menu, which saves and ends.
    const ScriptRun made = runScript(
        "",
        "until 12000 ready\nwait 30\nshot title.png\npress Enter\n"
        "until 300 scene SceneOpening\nwait 30\nshot opening.png\n"
        "press Enter\nwait 30\nshot race.png\n"
        "press Enter\nwait 10\npress Enter\nwait 10\npress Enter\nwait 30\nshot name.png\n"
        "type Alto\npress Left\nwait 2\npress Left\nwait 2\nshot name_caret.png\n"
        "press Enter\nwait 30\nshot confirm.png\n"
        "press Enter\nuntil 300 scene SceneGame\nwait 30\nshot game.png\n"
        "press I\nwait 30\nshot inventory.png\npress Enter\nwait 30\nshot item.png\n"
        "press Escape\nwait 6\npress Escape\nwait 6\n"
        "press S\nwait 30\nshot game_menu.png\npress Enter\nuntil 600 scene Nowhere\n",
        env);
    ASSERT_EQ(made.status, 0) << made.errors;
    // The saved adventure in the opening's list, continued: the two lists,
    // then the goal taken and the end with the ranking.
    const ScriptRun continued = runScript(
        kListKeys,
        "until 3000 scene SceneOpening\nwait 5\npress Down\nwait 5\npress Enter\nwait 30\n"
        "shot slots.png\npress Enter\nuntil 300 scene SceneGame\nwait 10\n"
        "press F1\nwait 30\nshot item_list.png\npress F3\nwait 6\n"
        "press F2\nwait 30\nshot anima_list.png\npress F3\nwait 6\n"
        "press F5\nwait 2\nshot log_cursor.png\n"
        "press F4\nwait 6\npress G\nwait 30\nshot end.png\n"
        "press Enter\nuntil 300 scene SceneOpening\nclose\n",
        env);
    ASSERT_EQ(continued.status, 0) << continued.errors;
    const struct {
        const ScriptRun& run;
        std::vector<const char*> screens;
    } runs[] = {{made,
                 {"title", "opening", "race", "name", "name_caret", "confirm", "game", "inventory",
                  "item", "game_menu"}},
                {continued, {"item_list", "anima_list", "log_cursor", "slots", "end"}}};
    for (const auto& [run, screens] : runs) {
        for (const char* screen : screens) {
            const std::string shot = std::string(screen) + ".png";
            EXPECT_TRUE(
                matchesGolden(run.screens, "japanese", {screen, shot.c_str(), 0, 0, 800, 600}));
        }
    }
}

TEST_F(MainProgram, TheNameEntryStopsAtTheKeptLengthAndTheLongestNameFitsThePanel) {
    // Twenty two-byte characters typed: the entry keeps the sixteen the
    // game keeps (32 bytes) and refuses the rest as they are typed.
    const std::string sixteen = "あいうえおかきくけこさしすせそた";
    const ScriptRun run =
        runScript("",
                  kToTheOpening + "wait 5\n" + presses({"Enter", "Enter", "Enter", "Enter"}) +
                      "wait 10\ntexts before.txt\n"
                      "type " +
                      utf8(u8"あいうえおかきくけこさしすせそたちつてと") +
                      "\nwait 10\ntexts typed.txt\n"
                      "press Enter\nwait 10\npress Enter\nuntil 300 scene SceneGame\nwait 30\n"
                      "shot game.png\ndump game.txt\n"
                      // Saved, back to the opening and its list of saved adventures.
                      "press S\nwait 6\npress Down\nwait 6\npress Enter\n"
                      "until 300 scene SceneOpening\nwait 5\npress Down\nwait 5\npress Enter\n"
                      "wait 30\nshot slots.png\nclose\n",
                  {.vars = "QEL_SEED=5"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string typed = run.files.text("typed.txt");
    EXPECT_NE(typed.find(sixteen), std::string::npos) << "the entry shows the sixteen";
    EXPECT_EQ(typed.find(sixteen + "ち"), std::string::npos) << "and takes no more";
    const std::string game = run.files.text("game.txt");
    EXPECT_NE(game.find("player 1 \"" + sixteen + "\""), std::string::npos) << game;
    // The status panel, the name in the small font within it.
    EXPECT_TRUE(
        matchesGolden(run.screens, "japanese", {"panel_long_name", "game.png", 552, 0, 248, 480}));
    // The list of saved adventures shows the whole name, in the small font
    // as the panel writes it, and its floor.
    EXPECT_TRUE(
        matchesGolden(run.screens, "japanese", {"slots_long_name", "slots.png", 0, 0, 800, 600}));
}

TEST_F(MainProgram, ManySavedAdventuresAreListedPageByPageWithinTheScreen) {
    // Thirty adventures saved (their slots made by the start script): the
    // list of saved adventures shows as many as the screen holds under it
    // and turns its pages with Left and Right, its heading saying so; the
    // oldest is on the last page.
    std::string start = "local list = C_GetSaveFileList()\n";
    for (int i = 1; i <= 30; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "冒険者%02d　地下%d階", i, i % 5 + 1);
        start += std::string("list:newData('") + name + "')\n";
    }
    start += "C_GotoOpening()\n";
    const ScriptRun run = runScript(start,
                                    "until 3000 scene SceneOpening\nwait 5\npress Down\nwait 5\n"
                                    "press Enter\nwait 30\nshot slots.png\n"
                                    "press Right\nwait 30\nshot slots_last.png\nclose\n",
                                    {.vars = "QEL_SEED=5"});
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const char* shot : {"slots.png", "slots_last.png"}) {
        SCOPED_TRACE(shot);
        const SurfacePtr screen = run.screens[shot];
        ASSERT_TRUE(screen);
        // The screen's last 20 lines show nothing of the list.
        int lit = 0;
        for (int y = 580; y < 600; ++y)
            for (int x = 0; x < 800; ++x) lit += (screen->argb(x, y) & 0xFFFFFF) != 0;
        EXPECT_EQ(lit, 0) << "the list runs past the screen's foot";
    }
    EXPECT_TRUE(
        matchesGolden(run.screens, "japanese", {"slots_many", "slots.png", 0, 0, 800, 600}));
    EXPECT_TRUE(matchesGolden(run.screens, "japanese",
                              {"slots_many_last", "slots_last.png", 0, 0, 800, 600}));
}

struct BrokenFolder {
    const char* name;
    void (*breakIt)(const std::filesystem::path& dir);
    int exitCode;
    const char8_t* box;           // expected on the error output; null: no box at all
    const char* named = nullptr;  // also expected there: the file and why
};

const BrokenFolder kBrokenFolders[] = {
    {"action table missing", [](auto& d) { std::filesystem::remove(d / "data/data06.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました"},
    {"item table missing", [](auto& d) { std::filesystem::remove(d / "data/data04.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました"},
    {"monster table missing", [](auto& d) { std::filesystem::remove(d / "data/data05.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました"},
    {"anima table missing", [](auto& d) { std::filesystem::remove(d / "data/data10.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました"},
    {"action table garbled",
     [](auto& d) { writeFile(d / "data/data06.dat", std::string(300, '\x5a')); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました"},
    {"script package missing", [](auto& d) { std::filesystem::remove(d / "data/data09.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました"},
    {"script package cut short",
     [](auto& d) {
         const auto path = d / "data/data09.dat";
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
     },
     255, u8"エラー: データファイルの読み込みに失敗しました"},
    {"unidentified names missing (optional)",
     [](auto& d) { std::filesystem::remove(d / "data/data03.dat"); }, 0, nullptr},
    {"config.txt with a syntax error", [](auto& d) { writeFile(d / "config.txt", "x = = 1\n"); }, 0,
     u8"Vornhaldeen: config.txt 1行目（使われません）: 設定の行として読めません（unexpected symbol "
     u8"near '='）。"},
    {"config.txt with a heading, reaching for the game's globals",
     [](auto& d) {
         writeFile(d / "config.txt",
                   "[sound]\nLOCALE = \"en\"\nstring.format = nil\nrawset(_G, 'Text', nil)\n"
                   "setmetatable(getfenv(0), {__index = function(t, k) error('no ' .. k) end})\n");
     },
     0,
     u8"Vornhaldeen: config.txt line 1 (not used): a heading in [ ] is no setting; write one "
     u8"setting a line as name = value, as in VOLUME = 0.5."},
    {"config.txt in UTF-16",
     [](auto& d) {
         writeFile(d / "config.txt", std::string("\xFF\xFEL\0O\0C\0A\0L\0E\0 \0=\0 \0"
                                                 "'\0e\0n\0'\0\n\0",
                                                 30));
     },
     0,
     u8"Vornhaldeen: config.txt（読めません）: UTF-16 で保存されています。UTF-8 "
     u8"で保存し直してください。"},
    {"config.txt with a mark and a mistake",
     [](auto& d) { writeFile(d / "config.txt", "\xEF\xBB\xBFLOCALE = \"en\"\nVOLUME = 0,5\n"); }, 0,
     u8"Vornhaldeen: config.txt line 2 (not used): a decimal point is a full stop, not a comma: "
     u8"VOLUME = 0.5."},
    {"action table of 4 GiB", [](auto& d) { makeHuge(d / "data/data06.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました", "data/data06.dat is larger than"},
    {"script package of 4 GiB", [](auto& d) { makeHuge(d / "data/data09.dat"); }, 255,
     u8"エラー: データファイルの読み込みに失敗しました", "data/data09.dat is larger than"},
    {"title picture of 4 GiB", [](auto& d) { makeHuge(d / "data/title.dat"); }, 0, nullptr,
     "picture data/title.dat cannot be loaded: larger than"},
    {"config.txt calling the code that runs it",
     [](auto& d) { writeFile(d / "config.txt", "debug.getinfo(2, 'f').func(0)\n"); }, 0,
     u8"Vornhaldeen: config.txt 1行目（使われません）: この行は実行できません（the host's run is "
     u8"not for scripts to call）。"},
    {"config.txt ending the program", [](auto& d) { writeFile(d / "config.txt", "os.exit(3)\n"); },
     3, nullptr},
    {"config.txt giving a library's name a value",
     [](auto& d) { writeFile(d / "config.txt", "string = 5\n"); }, 0,
     u8"Vornhaldeen: config.txt 1行目（使われません）: string という設定はありません。"},
    {"config.txt of 4 GiB", [](auto& d) { makeHuge(d / "config.txt"); }, 0,
     u8"Vornhaldeen: config.txt を読めません。", "config.txt: larger than"},
    {"read-only config.txt is not run",
     [](auto& d) {
         writeFile(d / "config.txt", "x = = 1\n");
         std::filesystem::permissions(d / "config.txt", std::filesystem::perms::owner_read);
     },
     0, nullptr},
};

TEST_F(MainProgram, BrokenDataFoldersEndAsTheyShould) {
    for (const BrokenFolder& folder : kBrokenFolders) {
        SCOPED_TRACE(folder.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        SetUp();
        folder.breakIt(dir);
        // A broken table or package ends the program as soon as the loader
        // finds it, however slowly the machine loads; the frame limit ends
        // only the runs that go on.
        const ScriptRun run = runScript("", "", {.frames = folder.exitCode == 0 ? 120 : 6000});
        const std::string& errors = run.errors;
        EXPECT_EQ(run.status, folder.exitCode) << errors;
        if (folder.named) {
            EXPECT_NE(errors.find(folder.named), std::string::npos) << errors;
        }
        if (folder.box) {
            EXPECT_NE(errors.find(utf8(folder.box)), std::string::npos) << errors;
        } else {
            EXPECT_EQ(errors.find("config read error"), std::string::npos) << errors;
            EXPECT_EQ(errors.find(utf8(u8"データファイル")), std::string::npos) << errors;
        }
        // Nothing is saved: the save folder holds the running copy's lock only.
        std::vector<std::string> saved;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "save"))
            saved.push_back(entry.path().filename().string());
        EXPECT_EQ(saved, std::vector<std::string>{"Vornhaldeen.lock"}) << folder.name;
    }
}

}  // namespace
}  // namespace qel
