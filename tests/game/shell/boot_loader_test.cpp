// The boot in process: it finishes on the sample content, fails cleanly on
// a missing table, a cancel ends even a script that never returns, and a
// config.txt that runs on is named.
#include "game/shell/boot_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/sys_rand.h"
#include "engine/file/forwarding_file_system.h"
#include "engine/script/sys_lua.h"
#include "engine/system/window.h"
#include "game/data/data_files.h"
#include "game/data/package_writer.h"
#include "game/shell/game_hooks.h"
#include "game/shell/scene_title.h"
#include "game/shell/settings.h"
#include "tests/engine/net/logged_lines.h"
#include "tests/support/fake_clock.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/sample_content.h"

namespace {

// Runs in a copy of the content's data/, as the program does; each test
// boots it itself, without the script bindings.
class BootLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(content_.ready()) << content_.failure(); }

    qel::test::SampleContent content_;
    const std::filesystem::path& dir_ = content_.folder();
    qel::test::MessageBoxRecorder boxes_;
};

TEST_F(BootLoaderTest, ACancelEndsAChunkThatNeverReturns) {
    std::ofstream(dir_ / "forever.lua") << "while true do end\n";
    {
        PackageWriter writer(kScriptPackageFile);
        ASSERT_TRUE(writer.push((dir_ / "forever.lua").string(), "forever.lua"));
        ASSERT_TRUE(writer.close());
    }
    BootLoader boot;
    std::thread loader([&] { boot.run(); });
    // The chunk is running (or about to): cancel and join.
    while (boot.result() == BootLoader::Result::Running && !boot.isCancelled()) {
        boot.cancel();
    }
    loader.join();
    EXPECT_EQ(boot.result(), BootLoader::Result::Cancelled);
    EXPECT_TRUE(boxes_.boxes().empty());
    // Lua is free again: the count hook is gone.
    EXPECT_TRUE(
        qel::SysLua::instance().runBuffer("x = 1 for i = 1, 100000 do x = x + 1 end", 0, "after"));
}

TEST_F(BootLoaderTest, AMissingTableFailsWithTheDataBox) {
    std::filesystem::remove(dir_ / kActionTableFile);
    BootLoader boot;
    EXPECT_EQ(boot.run(), BootLoader::Result::Failed);
    EXPECT_NE(boot.failure().find(kActionTableFile), std::string::npos) << boot.failure();
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, BootLoader::kDataFailureText);
    EXPECT_EQ(boxes_.boxes()[0].caption, BootLoader::kDataFailureCaption);
}

TEST_F(BootLoaderTest, AConfigThatStopsIsNamedByLineWhenNoScriptJudgesIt) {
    // Without the script interface the package defines no CheckConfig: the
    // boot names the file's failure itself, and goes on.
    std::ofstream(dir_ / BootLoader::kConfigFile) << "VOLUME = 0.5\nx = = 1\n";
    BootLoader boot;
    EXPECT_EQ(boot.run(), BootLoader::Result::Done) << boot.failure();
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, "config.txt の2行目を読めません。");
    EXPECT_EQ(boxes_.boxes()[0].caption, GAME_TITLE);
}

// The file system takes absolute paths: config.txt is asked for by the
// program folder's whole name, and its mistakes still name "config.txt".
TEST_F(BootLoaderTest, ConfigIsAskedForByItsAbsolutePath) {
    struct Recording : qel::InstalledForwarding {
        std::vector<std::string> asked;
        bool exists(const std::string& path) override {
            asked.push_back(path);
            return InstalledForwarding::exists(path);
        }
        using InstalledForwarding::replaceable;
        bool replaceable(const std::string& path, qel::WriteFailure& failure) override {
            asked.push_back(path);
            return InstalledForwarding::replaceable(path, failure);
        }
    } files;
    std::ofstream(dir_ / BootLoader::kConfigFile) << "x = = 1\n";
    BootLoader boot;
    EXPECT_EQ(boot.run(), BootLoader::Result::Done) << boot.failure();
    const std::string config = (std::filesystem::current_path() / "config.txt").string();
    EXPECT_NE(std::find(files.asked.begin(), files.asked.end(), config), files.asked.end());
    for (const std::string& path : files.asked) EXPECT_EQ(path.front(), '/') << path;
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, "config.txt の1行目を読めません。");
}

// How many of `lines` name a config.txt that runs on.
long slowConfigLines(const std::vector<std::string>& lines) {
    return std::count(lines.begin(), lines.end(), BootLoader::configSlowText());
}

TEST_F(BootLoaderTest, AConfigStillRunningAfterFiveSecondsIsNamedOnceByTheBootsClock) {
    // The watch is the title's, each frame; the count hook watches too.
    qel::test::LoggedLines log;
    qel::test::FakeClock clock;
    std::ofstream(dir_ / BootLoader::kConfigFile) << "while true do end\n";
    BootLoader boot;
    boot.setClock(&clock);
    std::thread loader([&] { boot.run(); });
    while (!boot.isRunningConfig() && boot.result() == BootLoader::Result::Running)
        std::this_thread::yield();
    ASSERT_TRUE(boot.isRunningConfig());
    clock.advanceMs(BootLoader::kConfigSlowMs - 1);
    boot.watch();
    EXPECT_EQ(slowConfigLines(log.lines()), 0);
    clock.advanceMs(1);
    boot.watch();
    EXPECT_EQ(slowConfigLines(log.lines()), 1);
    clock.advanceMs(60000);
    boot.watch();
    boot.cancel();
    loader.join();
    EXPECT_EQ(slowConfigLines(log.lines()), 1) << "once";
    EXPECT_EQ(boot.result(), BootLoader::Result::Cancelled);
    EXPECT_TRUE(boxes_.boxes().empty());

    // A config.txt that ended is never named, however late the watch.
    std::ofstream(dir_ / BootLoader::kConfigFile) << "VOLUME = 0.5\n";
    BootLoader quick;
    quick.setClock(&clock);
    EXPECT_EQ(quick.run(), BootLoader::Result::Done) << quick.failure();
    clock.advanceMs(60000);
    quick.watch();
    EXPECT_EQ(slowConfigLines(log.lines()), 1);
}

TEST_F(BootLoaderTest, TheSampleContentBootsAndALongVersionIsCutInTheStoredTitle) {
    qel::Window::instance().setTitle("Vornhaldeen");
    VERSION = std::string(80, '9');
    BootLoader boot;
    EXPECT_EQ(boot.run(), BootLoader::Result::Done) << boot.failure();
    EXPECT_TRUE(boxes_.boxes().empty());
    const std::string title = qel::Window::instance().title();
    EXPECT_EQ(title.size(), BootLoader::kTitleBytes);
    EXPECT_EQ(title, BootLoader::versionTitle("Vornhaldeen").substr(0, BootLoader::kTitleBytes));
}

}  // namespace

namespace {

// A config.txt that runs on is shown on the title too, from the frame that
// names it on the error output until the boot goes on.
TEST_F(BootLoaderTest, TheTitleShowsAConfigThatRunsOn) {
    qel::test::FakeClock clock;
    std::ofstream(dir_ / BootLoader::kConfigFile) << "while true do end\n";
    SceneTitle title;
    title.setClock(&clock);
    ASSERT_TRUE(title.init());
    while (!title.boot().isRunningConfig()) std::this_thread::yield();
    clock.advanceMs(BootLoader::kConfigSlowMs - 1);
    title.update();
    EXPECT_EQ(title.notice(), "");
    title.draw();
    clock.advanceMs(1);
    title.update();
    EXPECT_EQ(title.notice(), "config.txt の実行が5秒を過ぎても終わりません。");
    // The frame that finds the notice draws it: the picture drawn before
    // it is not kept.
    EXPECT_FALSE(title.keepsItsPicture());
    title.draw();
    EXPECT_TRUE(title.keepsItsPicture());
    title.release();
    EXPECT_EQ(title.notice(), "") << "the boot has ended";
}

// Closing the game while the title still loads: the title stops the boot
// inside a script that never returns and joins its loader.
TEST_F(BootLoaderTest, ReleasingTheTitleWhileLoadingStopsAndJoinsTheLoader) {
    std::ofstream(dir_ / "forever.lua") << "while true do end\n";
    {
        PackageWriter writer(kScriptPackageFile);
        ASSERT_TRUE(writer.push((dir_ / "forever.lua").string(), "forever.lua"));
        ASSERT_TRUE(writer.close());
    }
    SceneTitle title;
    ASSERT_TRUE(title.init());
    title.update();
    title.release();
    EXPECT_FALSE(title.isLoaded());
    EXPECT_EQ(title.boot().result(), BootLoader::Result::Cancelled);
    title.update();  // nothing left to look at
    EXPECT_FALSE(title.isLoaded());
    EXPECT_TRUE(boxes_.boxes().empty());
}

// A loader that does not answer the stop (here a chunk inside a native call
// that waits; in the program, a finaliser that never returns) is left: the
// title names where it was and ends the process with the exit code, past
// its bound, instead of waiting on it.
std::atomic<bool> g_release{false};
std::atomic<int> g_leftWith{-1};

TEST_F(BootLoaderTest, ALoaderThatDoesNotAnswerTheStopIsLeftAndNamed) {
    lua_register(qel::SysLua::instance().state(), "WAIT_FOR_THE_TEST", [](lua_State*) -> int {
        while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    std::ofstream(dir_ / "blocked.lua") << "while true do pcall(WAIT_FOR_THE_TEST) end\n";
    {
        PackageWriter writer(kScriptPackageFile);
        ASSERT_TRUE(writer.push((dir_ / "blocked.lua").string(), "blocked.lua"));
        ASSERT_TRUE(writer.close());
    }
    qel::test::LoggedLines log;
    SceneTitle::setLeaveLoader([](int exitCode) { g_leftWith.store(exitCode); });
    {
        SceneTitle title;
        ASSERT_TRUE(title.init());
        while (title.boot().step() != "script chunk blocked.lua") std::this_thread::yield();
        title.stopLoader();
        EXPECT_EQ(g_leftWith.load(), 0);
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("left running in script chunk blocked.lua") !=
                                           std::string::npos;
                                }),
                  1);
        // Released, the loader it left ends on its own, with the boot it owns.
        g_release.store(true);
        while (title.boot().result() == BootLoader::Result::Running) std::this_thread::yield();
        EXPECT_EQ(title.boot().result(), BootLoader::Result::Cancelled);
    }
    // The loader left Lua before it stored its result.
    SceneTitle::setLeaveLoader(nullptr);
}

TEST_F(BootLoaderTest, TheTitleKeepsItsPictureOnlyWhileNothingItDrawsChanged) {
    // The picture is kept only once drawn, and only while the boot and the
    // picture stand as that draw found them: the boot seen done takes
    // "now loading" away, and the next frame draws. (Scripted, the picture
    // loads as the scene starts: its state stands from then on.)
    SceneTitle::setScripted(true);
    SceneTitle title;
    ASSERT_TRUE(title.init());
    EXPECT_FALSE(title.keepsItsPicture()) << "nothing drawn yet";
    title.draw();
    EXPECT_TRUE(title.keepsItsPicture()) << "loading, as drawn";
    while (title.boot().result() == BootLoader::Result::Running) std::this_thread::yield();
    while (!title.isLoaded() && title.boot().result() == BootLoader::Result::Done) {
        std::this_thread::yield();
        title.update();
    }
    ASSERT_TRUE(title.isLoaded()) << title.boot().failure();
    EXPECT_FALSE(title.keepsItsPicture()) << "\"now loading\" went since the draw";
    title.draw();
    EXPECT_TRUE(title.keepsItsPicture());
    title.update();
    EXPECT_TRUE(title.keepsItsPicture()) << "frame after frame";
    title.release();
    SceneTitle::setScripted(false);
}

}  // namespace

namespace {

// A replayable run: the numbers the game draws once the boot is done do not
// depend on what was drawn while it ran (the content's top-level code on the
// loader thread, or anything before it finished).
TEST_F(BootLoaderTest, ASeededGameDrawsTheSameNumbersWhateverTheBootDrew) {
    game_hooks::setStartSeed(7);
    qel::SysRand expected;
    expected.seed(7);
    qel::SysRand::instance().seed(7);
    SceneTitle title;
    ASSERT_TRUE(title.init());
    qel::SysRand::instance().getRand();  // drawn while the boot runs
    while (title.boot().result() == BootLoader::Result::Running) std::this_thread::yield();
    // The loader thread ends just after its result.
    while (!title.isLoaded() && title.boot().result() == BootLoader::Result::Done) {
        title.update();
        std::this_thread::yield();
    }
    ASSERT_TRUE(title.isLoaded()) << title.boot().failure();
    EXPECT_EQ(qel::SysRand::instance().getRand(), expected.getRand());
    title.release();
}

}  // namespace
