#include "platform/os/file_instance_lock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/abstract_name_holder.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

struct InstanceLockTest : ::testing::Test {
    test::ScratchFolder scratch;
    const std::filesystem::path& dir = scratch.path();
};

TEST_F(InstanceLockTest, OnlyOneHolderAtATimeAndReleaseLetsTheNextIn) {
    FileInstanceLock first;
    FileInstanceLock second;
    ASSERT_TRUE(first.acquire("Vornhaldeen", dir.string()));
    EXPECT_TRUE(first.isHeld());
    EXPECT_FALSE(second.acquire("Vornhaldeen", dir.string()));
    EXPECT_TRUE(second.isHeldElsewhere());
    EXPECT_FALSE(second.isHeld());
    // The folder itself is held: another name in it is kept out as well.
    FileInstanceLock other;
    EXPECT_FALSE(other.acquire("Other", dir.string()));
    EXPECT_TRUE(other.isHeldElsewhere());

    first.release();
    EXPECT_TRUE(second.acquire("Vornhaldeen", dir.string()));
    EXPECT_FALSE(second.isHeldElsewhere());
}

TEST_F(InstanceLockTest, TheLockEndsWithItsHolder) {
    {
        FileInstanceLock scoped;
        ASSERT_TRUE(scoped.acquire("Vornhaldeen", dir.string()));
    }
    FileInstanceLock next;
    EXPECT_TRUE(next.acquire("Vornhaldeen", dir.string()));
}

TEST_F(InstanceLockTest, TheGuardedFolderIsMadeAndNamed) {
    FileInstanceLock lock;
    ASSERT_TRUE(lock.acquire("Vornhaldeen", (dir / "save").string()));
    EXPECT_TRUE(std::filesystem::exists(dir / "save/Vornhaldeen.lock"));
    EXPECT_EQ(lock.place(), std::filesystem::canonical(dir / "save").string());
    EXPECT_EQ(lock.failure(), "");
}

// The lock hands the folder it guards to the program's files, open: that
// descriptor stays the folder locked wherever the folder goes, and another
// folder put in its place is no other copy's.
TEST_F(InstanceLockTest, TheFolderHandedOnIsTheFolderLockedWhereverItGoes) {
    const auto sameFolder = [](int fd, const std::filesystem::path& path) {
        struct stat held {};
        struct stat named {};
        return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    };
    FileInstanceLock lock;
    ASSERT_TRUE(lock.acquire("Vornhaldeen", (dir / "save").string()));
    ASSERT_GE(lock.folderHandle(), 0);
    EXPECT_TRUE(sameFolder(lock.folderHandle(), dir / "save"));
    std::filesystem::rename(dir / "save", dir / "moved");
    EXPECT_TRUE(sameFolder(lock.folderHandle(), dir / "moved"));
    FileInstanceLock next;
    EXPECT_TRUE(next.acquire("Vornhaldeen", (dir / "save").string()));
    EXPECT_FALSE(sameFolder(next.folderHandle(), dir / "moved"));
    // Through a link to where it went, the folder is the running copy's.
    next.release();
    std::filesystem::remove_all(dir / "save");
    std::filesystem::create_directory_symlink(dir / "moved", dir / "save");
    EXPECT_FALSE(next.acquire("Vornhaldeen", (dir / "save").string()));
    EXPECT_TRUE(next.isHeldElsewhere());
    // The shared folder hands none on.
    FileInstanceLock shared;
    ASSERT_TRUE(shared.acquire("VornhaldeenHandedOn" + std::to_string(getpid())));
    EXPECT_EQ(shared.folderHandle(), -1);
}

// Copies started at once on a folder none has made yet: each makes it or
// finds it made, and exactly one holds it; the others are told a copy
// runs, none that the lock cannot be taken.
TEST_F(InstanceLockTest, OfCopiesStartingAtOnceOnANewFolderExactlyOneRuns) {
    constexpr int kCopies = 24;
    int go[2];
    int answers[2];
    int end[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(end), 0);
    const std::string folder = (dir / "save").string();
    std::vector<pid_t> copies;
    for (int i = 0; i < kCopies; ++i) {
        const pid_t copy = fork();
        ASSERT_GE(copy, 0);
        if (copy == 0) {
            close(go[1]);
            close(end[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2);  // all start as the pipe closes
            FileInstanceLock lock;
            const char answer = lock.acquire("Vornhaldeen", folder) ? 'W'
                                : lock.isHeldElsewhere()            ? 'E'
                                                                    : 'F';
            if (write(answers[1], &answer, 1) != 1) _exit(3);
            if (read(end[0], &c, 1) != 0) _exit(4);  // held until the test has counted
            _exit(0);
        }
        copies.push_back(copy);
    }
    close(go[0]);
    close(go[1]);
    std::string got;
    for (int i = 0; i < kCopies; ++i) {
        char answer = 0;
        ASSERT_EQ(read(answers[0], &answer, 1), 1);
        got += answer;
    }
    close(end[1]);
    for (const pid_t copy : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(copy, &status, 0), copy);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, std::string(kCopies - 1, 'E') + "W");
}

// The lock file is only where the lock is kept: a player who deletes it or
// puts another file in its place while a copy runs (taking it for a stale
// lock) must not let a second copy in, or both would write one folder.
TEST_F(InstanceLockTest, AReplacedOrDeletedLockFileStillKeepsASecondCopyOut) {
    const std::filesystem::path path = FileInstanceLock::pathFor("Vornhaldeen", dir.string());
    const std::filesystem::path elsewhere = dir / "other";
    struct Case {
        const char* what;
        std::function<void()> replace;
    };
    const Case cases[] = {
        {"deleted", [&] { std::filesystem::remove(path); }},
        {"deleted and made again",
         [&] {
             std::filesystem::remove(path);
             std::ofstream(path) << "";
         }},
        {"renamed over by another file",
         [&] {
             std::ofstream(elsewhere) << "";
             std::filesystem::rename(elsewhere, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileInstanceLock first;
        ASSERT_TRUE(first.acquire("Vornhaldeen", dir.string()));
        c.replace();
        FileInstanceLock second;
        EXPECT_FALSE(second.acquire("Vornhaldeen", dir.string()));
        EXPECT_TRUE(second.isHeldElsewhere());
        EXPECT_EQ(second.failure(), "");
        // Once the first copy ends, the next start is free, on whatever file
        // stands there now.
        first.release();
        EXPECT_TRUE(second.acquire("Vornhaldeen", dir.string()));
        second.release();
    }
    // A copy in a folder of its own is no other holder.
    FileInstanceLock here;
    FileInstanceLock there;
    ASSERT_TRUE(here.acquire("Vornhaldeen", dir.string()));
    std::filesystem::remove(path);
    EXPECT_TRUE(there.acquire("Vornhaldeen", (dir / "save").string()));
}

// With the lock file deleted, only the folder's own lock tells a second
// start that a copy runs: neither a name of the abstract socket namespace
// that someone else holds first (any user may bind any name) nor a start in
// a network namespace of its own (where no such name is seen) lets it in.
TEST_F(InstanceLockTest, WithTheLockFileDeletedNoNameHeldElsewhereNorNamespaceLetsASecondCopyIn) {
    const std::string path = FileInstanceLock::pathFor("Vornhaldeen", dir.string());
    const std::string name = test::AbstractNameHolder::nameFor(dir.string(), "Vornhaldeen.lock");
    ASSERT_FALSE(name.empty());
    // The second start, in a child (unshared from this process's network
    // namespace when asked): 0 refused as held elsewhere, 1 let in.
    const auto secondStart = [&](bool ownNetwork) {
        const pid_t child = fork();
        if (child == 0) {
            if (ownNetwork && unshare(CLONE_NEWNET) != 0) _exit(3);
            FileInstanceLock second;
            if (second.acquire("Vornhaldeen", dir.string())) _exit(1);
            _exit(second.isHeldElsewhere() ? 0 : 2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    struct Case {
        const char* what;
        bool holdsName;
        uid_t uid;
        bool listens;
        bool ownNetwork;
    };
    std::vector<Case> cases = {
        {"the name held by a socket of this user's that does not listen", true, geteuid(), false,
         false},
    };
    // Only the superuser can make another user's process or a namespace.
    if (geteuid() == 0) {
        cases.push_back(
            {"the name held by another user's listening socket", true, 65534, true, false});
        cases.push_back(
            {"the second start in a network namespace of its own", false, 0, false, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::AbstractNameHolder> holder;
        if (c.holdsName) {
            holder.emplace(name, c.uid, c.listens);
            ASSERT_TRUE(holder->held());
        }
        FileInstanceLock first;
        ASSERT_TRUE(first.acquire("Vornhaldeen", dir.string())) << first.failure();
        std::filesystem::remove(path);
        EXPECT_EQ(secondStart(c.ownNetwork), 0);
        first.release();
        EXPECT_EQ(secondStart(c.ownNetwork), 1) << "free once the first copy ends";
    }
}

// Whatever keeps the lock from being taken, other than another holder, is
// told with the lock file and its reason, and is never taken for another
// copy: a program that believed so would refuse every start for good, and
// one that ran on would run unguarded.
TEST_F(InstanceLockTest, WhatStandsInTheLocksWayIsToldForWhatItIs) {
    const std::string path = FileInstanceLock::pathFor("Vornhaldeen", dir.string());
    const std::filesystem::path victim = dir / "victim";
    struct Case {
        const char* what;
        std::string directory;
        std::function<void()> plant;
        std::string reason;  // the start of the failure's text
    };
    const Case cases[] = {
        {"a link to a file", dir.string(),
         [&] {
             std::ofstream(victim) << "keep";
             std::filesystem::create_symlink(victim, path);
         },
         "シンボリックリンクです"},
        {"a dangling link", dir.string(),
         [&] { std::filesystem::create_symlink(dir / "nowhere", path); }, "シンボリックリンクです"},
        {"a folder", dir.string(), [&] { std::filesystem::create_directory(path); },
         "フォルダです"},
        {"a fifo", dir.string(), [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "名前付きパイプ (FIFO) です"},
        {"a missing parent", (dir / "missing/save").string(), [] {}, "フォルダがありません"},
        {"a file in the folder's place", (dir / "file").string(),
         [&] { std::ofstream(dir / "file") << ""; }, "途中にフォルダでないものがあります"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.plant();
        FileInstanceLock lock;
        EXPECT_FALSE(lock.acquire("Vornhaldeen", c.directory));
        EXPECT_FALSE(lock.isHeld());
        EXPECT_FALSE(lock.isHeldElsewhere());
        // In the game's language alone: no system text in English.
        EXPECT_EQ(lock.failure(), c.reason);
        EXPECT_EQ(lock.lockFile(), FileInstanceLock::pathFor("Vornhaldeen", c.directory));
    }
    EXPECT_EQ(std::filesystem::file_size(victim), 4u) << "a link's target is left alone";

    std::filesystem::remove_all(path);
    std::ofstream(path) << "";
    FileInstanceLock lock;
    if (geteuid() == 0) {
        // Only the superuser can give a file away, or open one whatever its
        // mode; as anyone else those parts cannot be shown.
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(lock.acquire("Vornhaldeen", dir.string()));
        EXPECT_FALSE(lock.isHeldElsewhere());
        EXPECT_EQ(lock.failure(), "他のユーザーのファイルです");
    } else {
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        EXPECT_FALSE(lock.acquire("Vornhaldeen", dir.string()));
        EXPECT_FALSE(lock.isHeldElsewhere());
        EXPECT_EQ(lock.failure(), "アクセスが拒否されました (権限がありません)");
    }
}

// A process made by fork alone (the window system's message box runs in
// one) must neither keep the lock nor outlive the program: killed with the
// box up, the program would otherwise leave the box holding the folder.
TEST_F(InstanceLockTest, AForkedChildNeitherKeepsTheLockNorOutlivesTheProgram) {
    // The grandchild comes back to this process when its parent dies.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int toTest[2];
    int toProgram[2];
    int boxStarted[2];
    ASSERT_EQ(pipe(toTest), 0);
    ASSERT_EQ(pipe(toProgram), 0);
    ASSERT_EQ(pipe(boxStarted), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        FileInstanceLock lock;
        if (!lock.acquire("Vornhaldeen", dir.string())) _exit(3);
        const pid_t box = fork();
        if (box == 0) {
            // fork has returned here, so what the program does in a new
            // child is done: only then may the test look at its files.
            if (write(boxStarted[1], "b", 1) != 1) _exit(6);
            for (;;) pause();
        }
        char started;
        if (read(boxStarted[0], &started, 1) != 1) _exit(7);
        if (write(toTest[1], &box, sizeof box) != sizeof box) _exit(4);
        char go;
        if (read(toProgram[0], &go, 1) != 1) _exit(5);
        _exit(0);  // as a kill would: nothing let go
    }
    pid_t box = -1;
    ASSERT_EQ(read(toTest[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
    const std::string path = FileInstanceLock::pathFor("Vornhaldeen", dir.string());
    const std::string folder = std::filesystem::canonical(dir).string();
    // Neither the lock file nor the folder the program locks stays open in
    // the box.
    std::error_code ignored;
    const auto openFiles = [&](pid_t pid) {
        std::vector<std::string> targets;
        const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& fd : std::filesystem::directory_iterator(fds, ignored))
            targets.push_back(std::filesystem::read_symlink(fd.path(), ignored).string());
        return targets;
    };
    std::vector<std::string> held;
    for (const std::string& target : openFiles(program)) {
        if (target == path || target == folder) held.push_back(target);
    }
    EXPECT_EQ(held.size(), 2u) << "the lock file and the folder";
    for (const std::string& target : openFiles(box)) {
        EXPECT_EQ(std::count(held.begin(), held.end(), target), 0) << target;
    }
    FileInstanceLock second;
    EXPECT_FALSE(second.acquire("Vornhaldeen", dir.string()));
    EXPECT_TRUE(second.isHeldElsewhere()) << "the program still holds it";

    ASSERT_EQ(write(toProgram[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(second.acquire("Vornhaldeen", dir.string()));
    // The box goes with the program (a bounded wait: a guard, not a figure).
    bool boxEnded = false;
    for (int i = 0; i < 500 && !boxEnded; ++i) {
        boxEnded = waitpid(box, &status, WNOHANG) == box;
        if (!boxEnded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(boxEnded);
    if (!boxEnded) {
        kill(box, SIGKILL);
        waitpid(box, &status, 0);
    }
    for (int fd : {toTest[0], toTest[1], toProgram[0], toProgram[1], boxStarted[0], boxStarted[1]})
        close(fd);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(InstanceLockPath, NamesAreMadeSafeAndUsersKeptApartInTheSharedFolder) {
    EXPECT_EQ(FileInstanceLock::pathFor("Vornhaldeen", "/x"), "/x/Vornhaldeen.lock");
    EXPECT_EQ(FileInstanceLock::pathFor("a/b c\x82\xa0", "/x"), "/x/a_b_c__.lock");
    EXPECT_EQ(FileInstanceLock::pathFor("", "/x"), "/x/_.lock");
    const std::string uid = std::to_string(getuid());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string shared = runtime && *runtime ? runtime : "/tmp";
    EXPECT_EQ(FileInstanceLock::pathFor("Vornhaldeen", ""),
              shared + "/Vornhaldeen-" + uid + ".lock");
}

}  // namespace
}  // namespace qel
