#include "engine/file/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/file/file_system.h"
#include "engine/file/forwarding_file_system.h"
#include "engine/file/scramble_bytes.h"
#include "platform/os/posix_file_system.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Each test works in its own empty folder, removed afterwards.
class FileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void put(const std::string& name, const Bytes& data) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
    }
    Bytes get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::ScratchFolder scratch_;
    const fs::path& dir_ = scratch_.path();
};

TEST(ScrambleBytes, MatchesTheRuntimeGeneratorStream) {
    // Key 1 is the runtime's unseeded state; these are its first rand() % 256.
    Bytes zeros(6, 0);
    ScrambleBytes(1, zeros.size(), zeros.data());
    EXPECT_EQ(zeros, (Bytes{41, 35, 190, 132, 225, 108}));

    for (std::uint32_t key : {0u, 1u, FILE_KEY, 0xFFFFFFFFu}) {
        for (std::size_t length : {0u, 1u, 4097u}) {
            Bytes data(length);
            for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i * 7);
            const Bytes original = data;
            ScrambleBytes(key, data.size(), data.data());
            if (length > 16) {
                EXPECT_NE(data, original) << key;
            }
            ScrambleBytes(key, data.size(), data.data());
            EXPECT_EQ(data, original) << "key " << key << " length " << length;
        }
    }
}

TEST(ScrambleBytes, EachThreadKeepsItsOwnGenerator) {
    crtSeed(1);
    EXPECT_EQ(crtRand(), 41);
    std::thread other([] {
        Bytes junk(100, 0);
        ScrambleBytes(77, junk.size(), junk.data());
        crtSeed(12345);
    });
    other.join();
    EXPECT_EQ(crtRand(), 18467);  // the second output for seed 1, undisturbed
}

TEST_F(FileTest, EveryModeRoundTrips) {
    const Bytes payload = bytesOf("hello, world");
    struct Case {
        int writeMode, readMode;
        std::uint32_t key;
        bool storedScrambled;
    };
    const Case cases[] = {
        {File::MODE_WRITE, File::MODE_READ, 0, false},
        {File::MODE_WRITE_SCRAMBLED, File::MODE_READ_SCRAMBLED, FILE_KEY, true},
        {File::MODE_WRITE_SCRAMBLED, File::MODE_READ_SCRAMBLED, 7, true},
    };
    for (const Case& c : cases) {
        File out;
        ASSERT_TRUE(out.open(path("f.bin"), c.writeMode, c.key)) << c.writeMode;
        EXPECT_TRUE(out.isWriteMode());
        EXPECT_EQ(out.getMode(), c.writeMode);
        EXPECT_EQ(out.getSize(), 0u);
        EXPECT_TRUE(out.write(payload.data(), payload.size()));
        EXPECT_TRUE(out.close());
        EXPECT_FALSE(out.isOpen());

        Bytes expectedOnDisc = payload;
        if (c.storedScrambled) ScrambleBytes(c.key, expectedOnDisc.size(), expectedOnDisc.data());
        EXPECT_EQ(get("f.bin"), expectedOnDisc);

        File in(path("f.bin"), c.readMode, c.key);
        ASSERT_TRUE(in.isOpen());
        EXPECT_FALSE(in.isWriteMode());
        EXPECT_EQ(in.getSize(), payload.size());
        Bytes back(payload.size());
        EXPECT_TRUE(in.read(back.data(), back.size()));
        EXPECT_EQ(back, payload);
        EXPECT_TRUE(in.good());
    }

    // A scrambled file read with another key gives other bytes.
    File wrong(path("f.bin"), File::MODE_READ_SCRAMBLED, 8);
    Bytes back(payload.size());
    wrong.read(back.data(), back.size());
    EXPECT_NE(back, payload);
}

TEST_F(FileTest, ReadWholeTakesTheContentOrFails) {
    const Bytes payload = bytesOf("whole file");
    put("plain.bin", payload);
    {
        File out;
        ASSERT_TRUE(out.open(path("scrambled.bin"), File::MODE_WRITE_SCRAMBLED, 7));
        ASSERT_TRUE(out.write(payload.data(), payload.size()));
        ASSERT_TRUE(out.close());
    }
    std::vector<unsigned char> got{1, 2, 3};
    EXPECT_TRUE(File::readWhole(path("plain.bin"), got));
    EXPECT_EQ(got, payload);
    got.clear();
    EXPECT_TRUE(File::readWhole(path("scrambled.bin"), got, File::MODE_READ_SCRAMBLED, 7));
    EXPECT_EQ(got, payload);
    put("empty.bin", {});
    EXPECT_TRUE(File::readWhole(path("empty.bin"), got));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(File::readWhole(path("missing.bin"), got));
    // A write mode is no way to read: the file is left as it was.
    EXPECT_FALSE(File::readWhole(path("plain.bin"), got, File::MODE_WRITE));
    EXPECT_EQ(get("plain.bin"), payload);
}

TEST_F(FileTest, AppendAddsToTheEnd) {
    put("log.txt", bytesOf("one\n"));
    File f(path("log.txt"), File::MODE_APPEND);
    ASSERT_TRUE(f.isOpen());
    EXPECT_TRUE(f.isWriteMode());
    f.write("two\n", 4);
    f.seekBegin();  // an appending stream writes at the end all the same
    f.write("three\n", 6);
    EXPECT_TRUE(f.close());
    File g(path("new.txt"), File::MODE_APPEND);
    g.write("x", 1);
    EXPECT_TRUE(g.close());
    EXPECT_EQ(get("log.txt"), bytesOf("one\ntwo\nthree\n"));
    EXPECT_EQ(get("new.txt"), bytesOf("x"));
}

TEST_F(FileTest, OpenFailuresLeaveTheFileClosed) {
    put("plain.bin", bytesOf("abc"));
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* name;
        std::string path;
        int mode;
    };
    const Case cases[] = {
        {"unknown mode 0", path("plain.bin"), 0},
        {"unknown mode 6", path("plain.bin"), 6},
        {"unknown mode -1", path("plain.bin"), -1},
        {"missing file, read", path("none.bin"), File::MODE_READ},
        {"missing file, scrambled read", path("none.bin"), File::MODE_READ_SCRAMBLED},
        {"folder, read", path("folder"), File::MODE_READ},
        {"folder, write", path("folder"), File::MODE_WRITE},
        {"folder, scrambled write", path("folder"), File::MODE_WRITE_SCRAMBLED},
        {"folder, append", path("folder"), File::MODE_APPEND},
        {"missing folder, write", path("nowhere/x.bin"), File::MODE_WRITE_SCRAMBLED},
        {"empty path", "", File::MODE_READ},
    };
    for (const Case& c : cases) {
        File f;
        EXPECT_FALSE(f.open(c.path, c.mode, FILE_KEY)) << c.name;
        EXPECT_FALSE(f.isOpen()) << c.name;
        EXPECT_EQ(f.getMode(), File::MODE_CLOSED) << c.name;
        EXPECT_TRUE(f.getName().empty()) << c.name;
    }
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"folder", "plain.bin"}));
}

TEST_F(FileTest, ReplacedFileStaysIntactUntilCloseCommits) {
    put("save.dat", bytesOf("old save"));
    {
        File f(path("save.dat"), File::MODE_WRITE_SCRAMBLED, FILE_KEY);
        ASSERT_TRUE(f.isOpen());
        f.write("new", 3);
        // Nothing of the old file is lost while the new one is collected.
        EXPECT_EQ(get("save.dat"), bytesOf("old save"));
    }  // destruction closes and commits
    File in(path("save.dat"), File::MODE_READ_SCRAMBLED, FILE_KEY);
    EXPECT_EQ(in.getSize(), 3u);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"save.dat"}));

    // A discarded write leaves the file as it was, and no temporary behind.
    File dropped(path("save.dat"), File::MODE_WRITE, FILE_KEY);
    dropped.write("garbage", 7);
    dropped.discard();
    EXPECT_FALSE(dropped.isOpen());
    EXPECT_EQ(File(path("save.dat"), File::MODE_READ_SCRAMBLED, FILE_KEY).getSize(), 3u);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"save.dat"}));
}

struct WritesWhileUnwinding {
    std::string path;
    ~WritesWhileUnwinding() {
        File f(path, File::MODE_WRITE);
        f.write("rescued", 7);
    }  // opened during the unwinding, not stopped by it: commits
};

TEST_F(FileTest, AWriterStoppedByAnExceptionLeavesTheOldFile) {
    for (int mode : {File::MODE_WRITE, File::MODE_WRITE_SCRAMBLED, File::MODE_APPEND}) {
        put("save.dat", bytesOf("old save"));
        try {
            File f(path("save.dat"), mode, FILE_KEY);
            f.write("half a rec", 10);
            throw std::runtime_error("the serializer gave up");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(get("save.dat"), bytesOf("old save")) << "mode " << mode;
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"save.dat"})) << "mode " << mode;
    }
    try {
        WritesWhileUnwinding rescue{path("rescue.dat")};
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(get("rescue.dat"), bytesOf("rescued"));
}

TEST_F(FileTest, TemporariesOfCutOffReplacesAreHiddenAndClearedByTheNextReplace) {
    put("save.dat", bytesOf("old"));
    // What crashed writers left: two of this file, one of another file.
    const std::vector<std::string> ofSave = {".save.dat.999999999.0.tmp", ".save.dat.1.27.tmp"};
    for (const std::string& name : ofSave) put(name, bytesOf("frag"));
    put(".other.dat.999999999.0.tmp", bytesOf("frag"));
    put(".notes.tmp", bytesOf("mine"));  // not a temporary name: an ordinary file

    std::vector<std::string> listed;
    ASSERT_TRUE(File::listFiles(dir_.string(), listed));
    std::sort(listed.begin(), listed.end());
    const std::string folder = dir_.string() + "/";
    EXPECT_EQ(listed, (std::vector<std::string>{folder + ".", folder + "..", folder + ".notes.tmp",
                                                folder + "save.dat"}));

    File f(path("save.dat"), File::MODE_WRITE);
    f.write("new", 3);
    ASSERT_TRUE(f.close());
    EXPECT_EQ(get("save.dat"), bytesOf("new"));
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{".notes.tmp", ".other.dat.999999999.0.tmp", "save.dat"}));
}

// A sweep of a folder's temporaries (an owner clearing what crashes left)
// may run while a File of the folder is still open in this process, when
// something the writer calls before its close reaches the folder's owner:
// it takes the crashed writers' temporaries and leaves the open Files'
// own, so their close still commits.
TEST_F(FileTest, ASweepOfTemporariesLeavesTheOpenFilesOwn) {
    put("save.dat", bytesOf("old"));
    put(".save.dat.999999999.0.tmp", bytesOf("frag"));
    for (const int mode : {File::MODE_WRITE, File::MODE_WRITE_SCRAMBLED}) {
        File open(path("save.dat"), mode, 7);
        ASSERT_TRUE(open.isOpen());
        ASSERT_TRUE(open.write("new", 3));
        File::removeTemporaries(dir_.string());
        EXPECT_EQ(folderEntries().size(), 2u) << "the open File's temporary stays";
        EXPECT_TRUE(open.close()) << "mode " << mode;
        Bytes back;
        ASSERT_TRUE(File::readWhole(
            path("save.dat"), back,
            mode == File::MODE_WRITE ? File::MODE_READ : File::MODE_READ_SCRAMBLED, 7));
        EXPECT_EQ(back, bytesOf("new"));
        // Once closed, the sweep finds nothing of it.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"save.dat"});
    }
}

TEST_F(FileTest, ReplacingThroughALinkKeepsTheLink) {
    fs::create_directory(dir_ / "real");
    put("real/save.dat", bytesOf("old"));
    fs::create_symlink(dir_ / "real" / "save.dat", dir_ / "link.dat");
    File f(path("link.dat"), File::MODE_WRITE);
    ASSERT_TRUE(f.isOpen());
    f.write("new", 3);
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.dat"));
    EXPECT_EQ(get("real/save.dat"), bytesOf("new"));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"link.dat", "real"}));

    fs::create_symlink(dir_ / "nowhere" / "x.dat", dir_ / "dangling.dat");
    EXPECT_FALSE(File().open(path("dangling.dat"), File::MODE_WRITE));
}

// A closed tree is the program's alone: links in it lead out of it (a
// folder or file elsewhere that is somebody else's), so none is followed.
// Every call below targets the outside through a link and must leave it
// exactly as it was.
TEST_F(FileTest, AClosedTreeFollowsNoLinkAndHoldsItsSizeLimit) {
    fs::create_directories(dir_ / "outside");
    put("outside/keep.dat", bytesOf("outside"));
    put("outside/keep.dat.new", bytesOf("staged?"));
    put("outside/.keep.dat.1.0.tmp", bytesOf("temp?"));
    fs::create_directories(dir_ / "tree" / "slot");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "tree" / "linked");
    fs::create_symlink(dir_ / "outside" / "keep.dat", dir_ / "tree" / "slot" / "file.dat");
    File::closeTree(path("tree"), 8);
    const auto outside = [&] {
        std::vector<std::pair<std::string, Bytes>> all;
        for (const auto& e : fs::directory_iterator(dir_ / "outside"))
            all.emplace_back(e.path().filename(), get("outside/" + e.path().filename().string()));
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto before = outside();

    // Through the linked folder: nothing is seen, read, written or deleted.
    EXPECT_FALSE(File::exists(path("tree/linked/keep.dat")));
    EXPECT_EQ(File::kind(path("tree/linked")), FileKind::Link);
    EXPECT_EQ(File::kind(path("tree/linked/keep.dat")), FileKind::Other);
    Bytes read;
    EXPECT_FALSE(File::readWhole(path("tree/linked/keep.dat"), read));
    EXPECT_FALSE(File().open(path("tree/linked/keep.dat"), File::MODE_WRITE));
    EXPECT_FALSE(File().open(path("tree/linked/log.txt"), File::MODE_APPEND));
    EXPECT_FALSE(File::remove(path("tree/linked/keep.dat")));
    EXPECT_FALSE(File::rename(path("tree/linked/keep.dat"), path("tree/slot/took.dat")));
    std::vector<std::string> listed;
    EXPECT_FALSE(File::listFiles(path("tree/linked"), listed));
    EXPECT_TRUE(listed.empty());
    File::removeTemporaries(path("tree/linked"));
    EXPECT_FALSE(File::makeFolder(path("tree/linked")));
    EXPECT_FALSE(File::removeFolder(path("tree/linked")));
    EXPECT_FALSE(File::makeFolder(path("tree/linked/sub")));
    // A linked file: not read, appended to or deleted; a write replaces the
    // link itself.
    EXPECT_FALSE(File::readWhole(path("tree/slot/file.dat"), read));
    EXPECT_FALSE(File().open(path("tree/slot/file.dat"), File::MODE_APPEND));
    EXPECT_FALSE(File::remove(path("tree/slot/file.dat")));
    EXPECT_EQ(outside(), before);
    {
        File f(path("tree/slot/file.dat"), File::MODE_WRITE);
        ASSERT_TRUE(f.isOpen());
        f.write("mine", 4);
        ASSERT_TRUE(f.close());
    }
    EXPECT_FALSE(fs::is_symlink(dir_ / "tree" / "slot" / "file.dat"));
    EXPECT_EQ(get("tree/slot/file.dat"), bytesOf("mine"));
    EXPECT_EQ(outside(), before);
    EXPECT_TRUE(fs::is_symlink(dir_ / "tree" / "linked"));

    // The limit: a larger file is refused unread, and none is written.
    put("tree/slot/big.dat", Bytes(9, 'x'));
    File big;
    EXPECT_FALSE(big.open(path("tree/slot/big.dat"), File::MODE_READ));
    EXPECT_TRUE(big.tooLarge());
    EXPECT_TRUE(big.open(path("tree/slot/file.dat"), File::MODE_READ));
    EXPECT_FALSE(big.tooLarge());
    {
        File f(path("tree/slot/file.dat"), File::MODE_WRITE);
        f.write("123456789", 9);
        EXPECT_FALSE(f.close());
    }
    EXPECT_EQ(get("tree/slot/file.dat"), bytesOf("mine"));
    // Outside the tree links are followed as ever.
    EXPECT_TRUE(File::readWhole(path("outside/keep.dat"), read));
    File::closeTree(path("tree"), UINT64_MAX);
}

// A held tree is the folder it was when held (the instance lock's): moved,
// replaced by a link or by a folder of somebody else's, its paths still
// lead into it, and whatever takes its name is left alone; deleted, it
// takes nothing new, and nothing goes elsewhere in its stead.
TEST_F(FileTest, AHeldTreeIsTheFolderItWasWhenHeld) {
    fs::create_directories(dir_ / "tree" / "slot");
    put("tree/slot/old.dat", bytesOf("old"));
    File::closeTree(path("tree"), 64);
    const int handle = ::open(path("tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(File::holdTree(path("tree"), handle));
    ::close(handle);  // the tree keeps a descriptor of its own
    const auto write = [&](const std::string& name, const char* text) {
        File f(path(name), File::MODE_WRITE);
        return f.isOpen() && f.write(text, std::strlen(text)) && f.close();
    };
    const auto usesOfTheTree = [&] {
        Bytes read;
        std::vector<std::string> listed;
        return write("tree/slot/new.dat", "new") &&
               File::readWhole(path("tree/slot/old.dat"), read) && read == bytesOf("old") &&
               File::makeFolder(path("tree")) && File::makeFolder(path("tree/made")) &&
               File::rename(path("tree/slot/new.dat"), path("tree/made/renamed.dat")) &&
               File::exists(path("tree/made/renamed.dat")) &&
               File::kind(path("tree/slot")) == FileKind::Folder &&
               File::listFiles(path("tree/made"), listed) && listed.size() == 3 &&
               File::remove(path("tree/made/renamed.dat")) &&
               File::removeFolder(path("tree/made")) && write("tree/top.dat", "top");
    };
    const struct {
        const char* what;
        std::function<void()> take;  // what takes the tree's name
    } cases[] = {
        {"renamed", [] {}},
        {"replaced by a folder", [&] { fs::create_directories(dir_ / "tree" / "slot"); }},
        {"replaced by a link",
         [&] {
             fs::create_directories(dir_ / "elsewhere" / "slot");
             fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "tree");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::rename(dir_ / "tree", dir_ / "moved");
        c.take();
        EXPECT_TRUE(usesOfTheTree());
        EXPECT_EQ(get("moved/top.dat"), bytesOf("top"));
        EXPECT_EQ(get("moved/slot/old.dat"), bytesOf("old"));
        EXPECT_FALSE(fs::exists(dir_ / "tree" / "top.dat"));
        EXPECT_FALSE(fs::exists(dir_ / "tree" / "slot" / "new.dat"));
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "top.dat"));
        // Its reads and its limit are the tree's too.
        put("moved/slot/big.dat", Bytes(65, 'x'));
        File big;
        EXPECT_FALSE(big.open(path("tree/slot/big.dat"), File::MODE_READ));
        EXPECT_TRUE(big.tooLarge());
        fs::remove(dir_ / "moved" / "slot" / "big.dat");
        fs::remove(dir_ / "moved" / "top.dat");
        fs::remove_all(dir_ / "tree");
        fs::remove_all(dir_ / "elsewhere");
        fs::rename(dir_ / "moved", dir_ / "tree");
    }

    // Deleted: nothing is made or written, there or at its name, and each
    // says the folder is gone.
    fs::rename(dir_ / "tree", dir_ / "moved");
    fs::remove_all(dir_ / "moved");
    fs::create_directories(dir_ / "tree" / "slot");
    for (const char* folder : {"tree", "tree/made"}) {
        WriteFailure failure = WriteFailure::None;
        EXPECT_FALSE(File::makeFolder(path(folder), &failure)) << folder;
        EXPECT_EQ(failure, WriteFailure::Gone) << folder;
    }
    File gone;
    EXPECT_FALSE(gone.open(path("tree/top.dat"), File::MODE_WRITE));
    EXPECT_EQ(gone.writeFailure(), WriteFailure::Gone);
    EXPECT_FALSE(write("tree/slot/new.dat", "new"));
    EXPECT_FALSE(write("tree/top.dat", "top"));
    EXPECT_TRUE(fs::is_empty(dir_ / "tree" / "slot"));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"tree"});

    // Let go, the tree goes by its name again.
    ASSERT_TRUE(File::holdTree(path("tree"), -1));
    EXPECT_TRUE(write("tree/top.dat", "top"));
    EXPECT_EQ(get("tree/top.dat"), bytesOf("top"));
    File::closeTree(path("tree"), UINT64_MAX);
}

// Sparse files: their size costs no disc and no time to make.
TEST_F(FileTest, EachReadKindRefusesAFilePastItsBoundUnread) {
    const struct {
        const char* name;
        ReadKind kind;
    } kinds[] = {{"table", ReadKind::Table},   {"package", ReadKind::Package},
                 {"script", ReadKind::Script}, {"picture", ReadKind::Picture},
                 {"sound", ReadKind::Sound},   {"other", ReadKind::Other}};
    put("huge.dat", {});
    fs::resize_file(path("huge.dat"), std::uint64_t{4} << 30);
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        // Far above what content needs, far below what breaks the program.
        EXPECT_GE(largestRead(k.kind), std::uint64_t{16} << 20);
        EXPECT_LE(largestRead(k.kind), std::uint64_t{256} << 20);
        File f;
        EXPECT_FALSE(f.open(path("huge.dat"), File::MODE_READ_SCRAMBLED, FILE_KEY, k.kind));
        EXPECT_TRUE(f.tooLarge());
        Bytes read;
        ReadFailure failure = ReadFailure::None;
        EXPECT_FALSE(File::readWhole(path("huge.dat"), read, File::MODE_READ, 0, k.kind, &failure));
        EXPECT_EQ(failure, ReadFailure::TooLarge);
        EXPECT_TRUE(read.empty());
        fs::resize_file(path("huge.dat"), largestRead(k.kind) + 1);
        EXPECT_FALSE(f.open(path("huge.dat"), File::MODE_READ, 0, k.kind));
        EXPECT_TRUE(f.tooLarge());
        fs::resize_file(path("huge.dat"), std::uint64_t{4} << 30);
    }
    // The bound itself is read, and a missing file is no large one.
    fs::resize_file(path("huge.dat"), largestRead(ReadKind::Table));
    File f;
    EXPECT_TRUE(f.open(path("huge.dat"), File::MODE_READ, 0, ReadKind::Table));
    EXPECT_EQ(f.getSize(), largestRead(ReadKind::Table));
    EXPECT_FALSE(f.open(path("missing.dat"), File::MODE_READ, 0, ReadKind::Table));
    EXPECT_FALSE(f.tooLarge());
    EXPECT_NE(File::unreadReason(ReadFailure::TooLarge, ReadKind::Table).find("16777216 bytes"),
              std::string::npos);
}

// A read that fails tells why, each reason met for real: only the file
// refused for its size says anything of the file itself; a refused open, a
// process out of descriptors and an I/O error are the system's failures,
// and every file is left as it was. A whole read by name and a stream's
// open name the same cause (a stream's I/O error comes in its reads).
TEST_F(FileTest, AFailedReadTellsWhyAndChangesNothing) {
    put("plain.bin", bytesOf("whole"));
    put("huge.bin", {});
    fs::resize_file(path("huge.bin"), largestRead(ReadKind::Table) + 1);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    const struct {
        const char* name;
        std::string path;
        ReadFailure failure;
        // Runs the read under the condition the case names.
        std::function<void(const std::function<void()>&)> under;
        // The reason a stream's open gives; null when the stream opens.
        const char* stream = nullptr;
    } kCases[] = {
        {"missing", path("none.bin"), ReadFailure::Missing, nullptr, "no such file"},
        {"a missing folder on the way", path("nowhere/x.bin"), ReadFailure::Missing, nullptr,
         "no such file"},
        {"a folder", path("folder"), ReadFailure::NotPlain, nullptr, "not a plain file"},
        {"a fifo, never waited on", path("fifo"), ReadFailure::NotPlain, nullptr,
         "not a plain file"},
        {"past its bound", path("huge.bin"), ReadFailure::TooLarge, nullptr,
         "larger than 16777216 bytes"},
        // The superuser, whom permissions do not stop, reads as nobody.
        {"its open refused", path("plain.bin"), ReadFailure::Refused,
         [this](const std::function<void()>& read) {
             fs::permissions(dir_ / "plain.bin", fs::perms::none);
             const int was = ::setfsuid(::geteuid() == 0 ? 65534 : ::geteuid());
             read();
             ::setfsuid(was);
             fs::permissions(dir_ / "plain.bin", fs::perms::owner_read | fs::perms::owner_write);
         },
         "its open refused"},
        {"no descriptor to spare", path("plain.bin"), ReadFailure::Shortage,
         [](const std::function<void()>& read) {
             // The lowest free descriptor becomes the limit.
             const int lowest = ::dup(0);
             ASSERT_GE(lowest, 0);
             ::close(lowest);
             rlimit was{};
             ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
             rlimit low = was;
             low.rlim_cur = static_cast<rlim_t>(lowest);
             ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
             read();
             ::setrlimit(RLIMIT_NOFILE, &was);
         },
         "no file descriptor or memory to spare"},
        // Reading the process's own memory at address 0 fails in the read.
        {"an I/O error in the read", "/proc/self/mem", ReadFailure::IoError, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        File f;
        Bytes whole{1};
        ReadFailure direct = ReadFailure::None;
        bool opened = true;
        std::FILE* stream = nullptr;
        std::string error;
        ReadFailure byName = ReadFailure::None;
        ReadFailure streamFailure = ReadFailure::None;
        const auto read = [&] {
            opened = f.open(c.path, File::MODE_READ, 0, ReadKind::Table);
            direct = PosixFileSystem::instance().readWhole(c.path, whole, false,
                                                           largestRead(ReadKind::Table), direct)
                         ? ReadFailure::None
                         : direct;
            Bytes bytes;
            EXPECT_FALSE(
                File::readWhole(c.path, bytes, File::MODE_READ, 0, ReadKind::Table, &byName));
            stream = File::openStream(c.path, ReadKind::Table, &error, &streamFailure);
        };
        if (c.under) {
            c.under(read);
        } else {
            read();
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(f.readFailure(), c.failure) << File::failureText(f.readFailure());
        EXPECT_EQ(direct, c.failure);
        EXPECT_TRUE(whole.empty());
        EXPECT_EQ(f.tooLarge(), c.failure == ReadFailure::TooLarge);
        EXPECT_EQ(byName, c.failure);
        if (c.stream) {
            EXPECT_EQ(stream, nullptr);
            EXPECT_EQ(streamFailure, c.failure);
            EXPECT_NE(File::unreadReason(c.failure, ReadKind::Table).find(c.stream),
                      std::string::npos);
            EXPECT_EQ(error.substr(0, c.path.size() + 2), c.path + ": ") << error;
            EXPECT_NE(error.find(c.stream, c.path.size()), std::string::npos) << error;
        } else if (stream) {
            std::fclose(stream);
        } else {
            ADD_FAILURE() << "the stream opens: " << error;
        }
    }
    EXPECT_EQ(get("plain.bin"), bytesOf("whole"));
    File f;
    EXPECT_TRUE(f.open(path("plain.bin"), File::MODE_READ));
    EXPECT_EQ(f.readFailure(), ReadFailure::None);
}

TEST_F(FileTest, AStreamOpensOnlyWhatTheReadModesWouldRead) {
    fs::create_directories(dir_ / "tree" / "slot");
    fs::create_directories(dir_ / "outside");
    put("outside/text.txt", bytesOf("outside\n"));
    put("tree/slot/log.txt", bytesOf("one\ntwo\n"));
    put("tree/slot/big.txt", Bytes(9, 'x'));
    ASSERT_EQ(::mkfifo(path("tree/slot/fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("outside/fifo.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "tree" / "slot" / "zero.txt");
    fs::create_symlink(dir_ / "outside" / "text.txt", dir_ / "tree" / "slot" / "linked.txt");
    fs::create_symlink(dir_ / "outside" / "text.txt", dir_ / "outlink.txt");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "tree" / "away");
    File::closeTree(path("tree"), 8);
    const auto readAll = [](std::FILE* f) {
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        std::fclose(f);
        return text;
    };
    std::string error;
    std::FILE* f = File::openStream(path("tree/slot/log.txt"), ReadKind::Script, &error);
    ASSERT_NE(f, nullptr) << error;
    EXPECT_EQ(readAll(f), "one\ntwo\n");
    f = File::openStream(path("outlink.txt"), ReadKind::Script, &error);
    ASSERT_NE(f, nullptr) << error;
    EXPECT_EQ(readAll(f), "outside\n") << "outside a tree a link is followed";

    // None of these waits, follows a link in the tree or reads a device.
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {{"tree/slot/fifo.txt", "not a plain file"},
                   {"tree/slot/zero.txt", "not a plain file"},
                   {"tree/slot/linked.txt", "not a plain file"},
                   {"tree/away/text.txt", "something other than folders"},
                   {"tree/slot/big.txt", "larger than 8 bytes"},
                   {"tree/slot/none.txt", "no such file"},
                   {"tree/slot", "not a plain file"},
                   {"outside/fifo.txt", "not a plain file"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        error.clear();
        EXPECT_EQ(File::openStream(path(r.name), ReadKind::Script, &error), nullptr);
        EXPECT_NE(error.find(path(r.name) + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(File::inClosedTree(path("tree")));
    EXPECT_TRUE(File::inClosedTree(path("tree/slot/../slot/log.txt")));
    EXPECT_FALSE(File::inClosedTree(path("treetop/x")));
    EXPECT_FALSE(File::inClosedTree(path("outside/text.txt")));
    File::closeTree(path("tree"), UINT64_MAX);
}

TEST_F(FileTest, ReplacingKeepsPermissionsAndRefusesReadOnlyFiles) {
    using fs::perms;
    for (int mode : {File::MODE_WRITE, File::MODE_WRITE_SCRAMBLED, File::MODE_APPEND}) {
        put("private.dat", bytesOf("old"));
        fs::permissions(dir_ / "private.dat", perms::owner_read | perms::owner_write);
        File f(path("private.dat"), mode, FILE_KEY);
        ASSERT_TRUE(f.isOpen()) << "mode " << mode;
        f.write("new", 3);
        ASSERT_TRUE(f.close()) << "mode " << mode;
        EXPECT_EQ(fs::status(dir_ / "private.dat").permissions(),
                  perms::owner_read | perms::owner_write)
            << "mode " << mode;

        // A file marked read-only is not written, whoever runs the game,
        // and the open says it was refused.
        put("locked.dat", bytesOf("keep"));
        fs::permissions(dir_ / "locked.dat", perms::owner_read | perms::group_read);
        File locked;
        EXPECT_FALSE(locked.open(path("locked.dat"), mode, FILE_KEY)) << "mode " << mode;
        EXPECT_EQ(locked.writeFailure(), WriteFailure::Refused) << "mode " << mode;
        EXPECT_EQ(get("locked.dat"), bytesOf("keep")) << "mode " << mode;
        fs::remove(dir_ / "locked.dat");
    }
}

// Runs `body` with writes limited to `limit` bytes per file, so that a large
// write fails with EFBIG the way a full disc fails.
template <class Body>
void withFileSizeLimit(rlim_t limit, Body body) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(FileTest, FailedWriteKeepsTheOldFileAndReportsFailure) {
    const Bytes big(64 * 1024, 0x5A);
    for (int mode : {File::MODE_WRITE, File::MODE_WRITE_SCRAMBLED, File::MODE_APPEND}) {
        put("save.dat", bytesOf("old save"));
        File f(path("save.dat"), mode, FILE_KEY);
        ASSERT_TRUE(f.isOpen());
        f.write(big.data(), big.size());
        bool closed = true;
        withFileSizeLimit(4096, [&] { closed = f.close(); });
        EXPECT_FALSE(closed) << "mode " << mode;
        EXPECT_EQ(f.writeFailure(), WriteFailure::TooLarge) << "mode " << mode;
        EXPECT_EQ(get("save.dat"), bytesOf("old save")) << "mode " << mode;
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"save.dat"})) << "mode " << mode;
    }
}

// Each failed write says why, as the system told it: a full disc (the
// bytes written into /dev/full), a folder missing on the way, something
// other than a folder where one is to be made or on the way; a write that
// succeeds tells nothing. Each kind has its own words in the game's
// language.
TEST_F(FileTest, AFailedWriteTellsWhy) {
    FileSystem& posix = PosixFileSystem::instance();
    const Bytes data(4096, 0x5A);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    WriteFailure failure = WriteFailure::None;
    EXPECT_FALSE(posix.replace(full, "/dev/full", path("target.dat"), data, failure));
    EXPECT_EQ(failure, WriteFailure::NoSpace);
    EXPECT_FALSE(fs::exists(dir_ / "target.dat"));

    put("file", bytesOf("a file"));
    const struct {
        const char* what;
        std::function<bool(WriteFailure&)> call;  // whether it did what it says
        WriteFailure expected;
    } cases[] = {
        {"a folder made below a missing one",
         [&](WriteFailure& f) { return File::makeFolder(path("missing/made"), &f); },
         WriteFailure::Gone},
        {"a folder made where a file is",
         [&](WriteFailure& f) { return File::makeFolder(path("file"), &f); },
         WriteFailure::NotPlain},
        {"a file written below a missing folder",
         [&](WriteFailure& f) {
             File out;
             const bool opened = out.open(path("missing/out.dat"), File::MODE_WRITE);
             f = out.writeFailure();
             return opened;
         },
         WriteFailure::Gone},
        {"a file written below a file",
         [&](WriteFailure& f) {
             File out;
             const bool opened = out.open(path("file/out.dat"), File::MODE_APPEND);
             f = out.writeFailure();
             return opened;
         },
         WriteFailure::NotFolder},
        {"a file renamed into a missing folder",
         [&](WriteFailure& f) { return File::rename(path("file"), path("missing/file"), &f); },
         WriteFailure::Gone},
        {"a folder made", [&](WriteFailure& f) { return File::makeFolder(path("made"), &f); },
         WriteFailure::None},
        {"a file written",
         [&](WriteFailure& f) {
             File out(path("out.dat"), File::MODE_WRITE);
             const bool closed = out.write("x", 1) && out.close();
             f = out.writeFailure();
             return closed;
         },
         WriteFailure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFailure why = WriteFailure::IoError;
        EXPECT_EQ(c.call(why), c.expected == WriteFailure::None);
        EXPECT_EQ(why, c.expected);
    }
    EXPECT_EQ(get("file"), bytesOf("a file"));

    std::vector<std::string> texts;
    for (const WriteFailure kind :
         {WriteFailure::NoSpace, WriteFailure::Refused, WriteFailure::Gone, WriteFailure::NotPlain,
          WriteFailure::TooLarge, WriteFailure::Shortage, WriteFailure::IoError,
          WriteFailure::NameTooLong, WriteFailure::NotFolder}) {
        const std::string text = File::failureText(kind);
        // Shift-JIS: the first byte of every text is a lead byte.
        ASSERT_FALSE(text.empty());
        EXPECT_GE(static_cast<unsigned char>(text[0]), 0x81) << text;
        EXPECT_EQ(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        texts.push_back(text);
    }
}

// Every failure kind has words of its own in the game's language, one
// cause the same words for a read and a write, and nothing failed has no
// words. Each cause the system gives here is met for real, through File and
// through the installed file system's own calls alike: nothing there, a
// name past the system's bound, a file used as a folder on the way, and a
// file or folder the program may not read or write (the superuser, whom
// permissions do not stop, reads and writes as nobody).
TEST_F(FileTest, EachFailureKindHasItsOwnWordsForReadsAndWrites) {
    const struct {
        ReadFailure kind;
        const char* text;
    } kReadTexts[] = {
        {ReadFailure::None, ""},
        {ReadFailure::Missing, "ファイルがありません"},
        {ReadFailure::NotPlain, "通常のファイルではありません"},
        {ReadFailure::TooLarge, "ファイルが大きすぎます"},
        {ReadFailure::Refused, "読み込みが許可されていません"},
        {ReadFailure::Shortage, "ファイル記述子かメモリが足りません"},
        {ReadFailure::IoError, "ディスクの入出力エラーです"},
        {ReadFailure::NameTooLong, "ファイル名かパスが長すぎます"},
        {ReadFailure::NotFolder, "パスの途中にフォルダでないものがあります"},
    };
    const struct {
        WriteFailure kind;
        const char* text;
    } kWriteTexts[] = {
        {WriteFailure::None, ""},
        {WriteFailure::NoSpace, "ディスクの空き容量が足りません"},
        {WriteFailure::Refused, "書き込みが許可されていません"},
        {WriteFailure::Gone, "フォルダがなくなっています"},
        {WriteFailure::NotPlain, "通常のファイルでないものがあります"},
        {WriteFailure::TooLarge, "ファイルが大きすぎます"},
        {WriteFailure::Shortage, "ファイル記述子かメモリが足りません"},
        {WriteFailure::IoError, "ディスクの入出力エラーです"},
        {WriteFailure::NameTooLong, "ファイル名かパスが長すぎます"},
        {WriteFailure::NotFolder, "パスの途中にフォルダでないものがあります"},
    };
    for (const auto& t : kReadTexts) EXPECT_STREQ(File::failureText(t.kind), t.text);
    for (const auto& t : kWriteTexts) EXPECT_STREQ(File::failureText(t.kind), t.text);

    put("file", bytesOf("a file"));
    put("unreadable.dat", bytesOf("kept"));
    fs::permissions(dir_ / "unreadable.dat", fs::perms::none);
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::others_read |
                                         fs::perms::group_exec | fs::perms::others_exec);
    const auto asNobody = [](const std::function<void()>& call) {
        const int was = ::setfsuid(::geteuid() == 0 ? 65534 : ::geteuid());
        call();
        ::setfsuid(was);
    };
    const auto asSelf = [](const std::function<void()>& call) { call(); };
    const std::string tooLong(300, 'n');
    const struct {
        const char* what;
        std::string readPath;
        std::string writePath;
        std::function<void(const std::function<void()>&)> under;
        ReadFailure read;
        WriteFailure write;
    } kCauses[] = {
        {"nothing there", path("gone/x.dat"), path("gone/x.dat"), asSelf, ReadFailure::Missing,
         WriteFailure::Gone},
        {"a name past the system's bound (ENAMETOOLONG)", path(tooLong), path(tooLong), asSelf,
         ReadFailure::NameTooLong, WriteFailure::NameTooLong},
        {"a file used as a folder (ENOTDIR)", path("file/x.dat"), path("file/x.dat"), asSelf,
         ReadFailure::NotFolder, WriteFailure::NotFolder},
        {"refused (EACCES)", path("unreadable.dat"), path("locked/new.dat"), asNobody,
         ReadFailure::Refused, WriteFailure::Refused},
    };
    FileSystem& posix = PosixFileSystem::instance();
    for (const auto& c : kCauses) {
        SCOPED_TRACE(c.what);
        ReadFailure byFile = ReadFailure::None;
        ReadFailure bySystem = ReadFailure::None;
        WriteFailure opened = WriteFailure::None;
        WriteFailure created = WriteFailure::None;
        WriteFailure made = WriteFailure::None;
        c.under([&] {
            Bytes bytes;
            EXPECT_FALSE(
                File::readWhole(c.readPath, bytes, File::MODE_READ, 0, ReadKind::Other, &byFile));
            EXPECT_FALSE(posix.readWhole(c.readPath, bytes, true, UINT64_MAX, bySystem));
            File out;
            EXPECT_FALSE(out.open(c.writePath, File::MODE_WRITE));
            opened = out.writeFailure();
            bool taken = false;
            EXPECT_LT(posix.createNew(c.writePath, taken, created), 0);
            EXPECT_FALSE(File::makeFolder(c.writePath, &made));
        });
        EXPECT_EQ(byFile, c.read) << File::failureText(byFile);
        EXPECT_EQ(bySystem, c.read) << File::failureText(bySystem);
        EXPECT_EQ(opened, c.write) << File::failureText(opened);
        EXPECT_EQ(created, c.write) << File::failureText(created);
        EXPECT_EQ(made, c.write) << File::failureText(made);
    }
    fs::permissions(dir_ / "unreadable.dat", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(get("unreadable.dat"), bytesOf("kept"));
    EXPECT_EQ(get("file"), bytesOf("a file"));
    EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
}

// A hard link shares its bytes with a file elsewhere (a backup made with
// `cp -al`, say): a closed tree's file appended to in place would change
// that file too. The append still adds everything or nothing, to the tree's
// file alone, which from then on is a file of its own.
TEST_F(FileTest, AppendingToAHardLinkedFileOfAClosedTreeLeavesTheOtherNameAlone) {
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "tree");
    put("outside/log.txt", bytesOf("shared "));
    fs::create_hard_link(dir_ / "outside" / "log.txt", dir_ / "tree" / "log.txt");
    fs::permissions(dir_ / "outside" / "log.txt", fs::perms::owner_read | fs::perms::owner_write);
    File::closeTree(path("tree"), UINT64_MAX);
    {
        File f(path("tree/log.txt"), File::MODE_APPEND);
        ASSERT_TRUE(f.isOpen());
        EXPECT_EQ(f.getMode(), File::MODE_APPEND);
        f.write("one", 3);
        ASSERT_TRUE(f.close());
    }
    EXPECT_EQ(get("outside/log.txt"), bytesOf("shared "));
    EXPECT_EQ(get("tree/log.txt"), bytesOf("shared one"));
    EXPECT_EQ(fs::hard_link_count(dir_ / "tree" / "log.txt"), 1u);
    EXPECT_EQ(fs::status(dir_ / "tree" / "log.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Unshared now, it is appended to as ever.
    {
        File f(path("tree/log.txt"), File::MODE_APPEND);
        f.write(" two", 4);
        ASSERT_TRUE(f.close());
    }
    EXPECT_EQ(get("tree/log.txt"), bytesOf("shared one two"));

    // A failed append to a shared file leaves both names as they were.
    fs::remove(dir_ / "tree" / "log.txt");
    fs::create_hard_link(dir_ / "outside" / "log.txt", dir_ / "tree" / "log.txt");
    {
        const Bytes big(64 * 1024, 0x5A);
        File f(path("tree/log.txt"), File::MODE_APPEND);
        ASSERT_TRUE(f.isOpen());
        f.write(big.data(), big.size());
        bool closed = true;
        withFileSizeLimit(4096, [&] { closed = f.close(); });
        EXPECT_FALSE(closed);
    }
    EXPECT_EQ(get("outside/log.txt"), bytesOf("shared "));
    EXPECT_EQ(get("tree/log.txt"), bytesOf("shared "));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_ / "tree")) left.push_back(e.path().filename());
    EXPECT_EQ(left, (std::vector<std::string>{"log.txt"})) << "no temporary is left";
    File::closeTree(path("tree"), UINT64_MAX);
}

// The operating system's files, with a step run just before an append
// opens its file: what another process may do between File's checks of a
// name and the open.
class SwappingFileSystem final : public InstalledForwarding {
public:
    explicit SwappingFileSystem(std::function<void()> beforeAppend)
        : beforeAppend_(std::move(beforeAppend)) {}

    int openAppend(const std::string& p, std::int64_t& length, bool ownOnly, bool& shared,
                   WriteFailure& failure) override {
        if (beforeAppend_) std::exchange(beforeAppend_, nullptr)();
        return inner().openAppend(p, length, ownOnly, shared, failure);
    }

private:
    std::function<void()> beforeAppend_;
};

// A closed tree's file swapped after the checks and before the open: the
// append goes to no file outside the tree, and never waits on a fifo.
TEST_F(FileTest, AFileSwappedBeforeTheAppendOpensItIsNotAppendedThrough) {
    struct Case {
        const char* what;
        bool existed;  // a log.txt was there when File checked
        std::function<void(const fs::path& log, const fs::path& outside)> swap;
        bool opens;
        const char* treeAfter;  // the tree's log.txt after the append ("": none)
    };
    const Case cases[] = {
        {"a link to a file outside", true,
         [](const fs::path& log, const fs::path& outside) {
             fs::remove(log);
             fs::create_symlink(outside, log);
         },
         false, nullptr},
        {"a link where nothing was", false,
         [](const fs::path& log, const fs::path& outside) { fs::create_symlink(outside, log); },
         false, nullptr},
        {"a hard link to a file outside: replaced, not shared", true,
         [](const fs::path& log, const fs::path& outside) {
             fs::remove(log);
             fs::create_hard_link(outside, log);
         },
         true, "outside one"},
        {"a fifo", true,
         [](const fs::path& log, const fs::path&) {
             fs::remove(log);
             ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
         },
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "tree");
        fs::remove_all(dir_ / "outside");
        fs::create_directories(dir_ / "outside");
        fs::create_directories(dir_ / "tree");
        put("outside/keep.txt", bytesOf("outside "));
        if (c.existed) put("tree/log.txt", bytesOf("log "));
        File::closeTree(path("tree"), UINT64_MAX);
        {
            SwappingFileSystem swapping(
                [&] { c.swap(dir_ / "tree" / "log.txt", dir_ / "outside" / "keep.txt"); });
            File f(path("tree/log.txt"), File::MODE_APPEND);
            EXPECT_EQ(f.isOpen(), c.opens);
            if (f.isOpen()) {
                f.write("one", 3);
                EXPECT_TRUE(f.close());
            }
        }
        File::closeTree(path("tree"), UINT64_MAX);
        EXPECT_EQ(get("outside/keep.txt"), bytesOf("outside "));
        if (c.treeAfter) {
            EXPECT_EQ(get("tree/log.txt"), bytesOf(c.treeAfter));
            EXPECT_EQ(fs::hard_link_count(dir_ / "tree" / "log.txt"), 1u);
        }
    }
}

TEST_F(FileTest, StringsAndValuesTravelThroughOneRoutine) {
    // The archive pattern: one routine reads or writes by the file's mode.
    struct Record {
        std::int32_t level = 0;
        std::string name;
        char tag[8] = {};
        double weight = 0;
        bool transfer(File& f) {
            return f.serialize(level) && f.serializeString(name) &&
                   f.serializeCString(tag, sizeof tag) && f.serialize(weight);
        }
    };
    Record out{42, "勇者", "slime", 2.5};
    File w(path("rec.dat"), File::MODE_WRITE_SCRAMBLED, FILE_KEY);
    ASSERT_TRUE(out.transfer(w));
    ASSERT_TRUE(w.close());

    Record in;
    File r(path("rec.dat"), File::MODE_READ_SCRAMBLED, FILE_KEY);
    ASSERT_TRUE(in.transfer(r));
    EXPECT_EQ(in.level, 42);
    EXPECT_EQ(in.name, "勇者");
    EXPECT_STREQ(in.tag, "slime");
    EXPECT_EQ(in.weight, 2.5);
    EXPECT_EQ(r.tell(), r.getSize());
}

TEST_F(FileTest, SerializeStringWritesTextAndNul) {
    std::string abc = "abc";
    File w(path("s.bin"), File::MODE_WRITE);
    w.serializeString(abc);
    w.close();
    EXPECT_EQ(get("s.bin"), (Bytes{0x61, 0x62, 0x63, 0x00}));
    File r(path("s.bin"), File::MODE_READ);
    std::string back;
    EXPECT_TRUE(r.serializeString(back));
    EXPECT_EQ(back, "abc");
}

TEST_F(FileTest, CStringReadsCutAtTheBufferCapacity) {
    // Stored: "漢字テキ" (8 bytes), "ok", then a text missing its NUL.
    Bytes data = bytesOf("漢字テキ");
    data.push_back(0);
    for (char c : std::string("ok")) data.push_back(static_cast<unsigned char>(c));
    data.push_back(0);
    for (char c : std::string("cut")) data.push_back(static_cast<unsigned char>(c));
    put("c.bin", data);

    File r(path("c.bin"), File::MODE_READ);
    char small[4];
    EXPECT_TRUE(r.serializeCString(small, sizeof small));
    EXPECT_STREQ(small, "漢");  // 3 bytes of room hold one whole character
    char next[8];
    EXPECT_TRUE(r.serializeCString(next, sizeof next));
    EXPECT_STREQ(next, "ok");  // the rest of the long text was skipped
    EXPECT_FALSE(r.serializeCString(next, sizeof next));
    EXPECT_STREQ(next, "");
    EXPECT_TRUE(r.fail());
}

TEST_F(FileTest, ReadingPastTheEndFailsAndZeroesTheRest) {
    put("five.bin", bytesOf("12345"));
    File r(path("five.bin"), File::MODE_READ);
    unsigned char buf[8];
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    EXPECT_FALSE(r.read(buf, sizeof buf));
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{'1', '2', '3', '4', '5', 0, 0, 0}));
    EXPECT_TRUE(r.eof());
    EXPECT_TRUE(r.fail());
    EXPECT_FALSE(r.good());

    put("empty.bin", {});
    File e(path("empty.bin"), File::MODE_READ_SCRAMBLED, FILE_KEY);
    ASSERT_TRUE(e.isOpen());
    EXPECT_EQ(e.getSize(), 0u);
    unsigned char one = 0xEE;
    EXPECT_FALSE(e.read(&one, 1));
    EXPECT_EQ(one, 0);
}

TEST_F(FileTest, SeekAndTellOnBothStreams) {
    File w(path("s.bin"), File::MODE_WRITE);
    w.write("0123456789", 10);
    EXPECT_EQ(w.tell(), 10u);
    w.seekBegin();
    w.write("AB", 2);  // overwrites in place
    EXPECT_EQ(w.tell(), 2u);
    w.seekEnd();
    EXPECT_EQ(w.tell(), 10u);
    w.write("!", 1);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(get("s.bin"), bytesOf("AB23456789!"));

    File r(path("s.bin"), File::MODE_READ);
    r.seekEnd();
    EXPECT_EQ(r.tell(), 11u);
    char c;
    EXPECT_FALSE(r.read(&c, 1));
    r.seekBegin();
    r.clearError();
    EXPECT_TRUE(r.read(&c, 1));
    EXPECT_EQ(c, 'A');
}

TEST_F(FileTest, ReadUntilSplitsLikeGetline) {
    put("t.csv", bytesOf("a,bc,\nd"));
    File r(path("t.csv"), File::MODE_READ);
    std::string cell;
    EXPECT_TRUE(r.readUntil(',', cell));
    EXPECT_EQ(cell, "a");
    EXPECT_TRUE(r.readUntil(',', cell));
    EXPECT_EQ(cell, "bc");
    EXPECT_TRUE(r.readUntil('\n', cell));
    EXPECT_EQ(cell, "");
    EXPECT_TRUE(r.readUntil(',', cell));  // the last cell ends at the end
    EXPECT_EQ(cell, "d");
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(r.fail());
    EXPECT_FALSE(r.readUntil(',', cell));
    EXPECT_TRUE(r.fail());
}

TEST_F(FileTest, WrongDirectionTransfersFail) {
    put("r.bin", bytesOf("x"));
    File r(path("r.bin"), File::MODE_READ);
    EXPECT_FALSE(r.write("y", 1));
    File w(path("w.bin"), File::MODE_WRITE);
    char c = 'q';
    EXPECT_FALSE(w.read(&c, 1));
    EXPECT_FALSE(w.close());  // a failed transfer is not committed
    EXPECT_FALSE(fs::exists(path("w.bin")));
    File closed;
    EXPECT_FALSE(closed.write("y", 1));
    EXPECT_TRUE(closed.close());
}

TEST_F(FileTest, NamesAcceptEitherSeparator) {
    fs::create_directory(dir_ / "sub");
    fs::create_directory(dir_ / "表");  // 95 5C: a '\\' inside a character
    put("sub/a.txt", bytesOf("A"));
    put("表/b.txt", bytesOf("B"));
    File a((dir_.string() + "\\sub\\a.txt"), File::MODE_READ);
    ASSERT_TRUE(a.isOpen());
    EXPECT_EQ(a.getName(), "a.txt");
    EXPECT_EQ(a.getDirectory(), (dir_ / "sub").string() + "/");
    EXPECT_EQ(a.getPath(), path("sub/a.txt"));
    File b((dir_.string() + "\\表\\b.txt"), File::MODE_READ);
    EXPECT_TRUE(b.isOpen());
    File dots(path("sub/../sub/./a.txt"), File::MODE_READ);
    EXPECT_EQ(dots.getDirectory(), (dir_ / "sub").string() + "/");
}

TEST_F(FileTest, NamesMatchIgnoringCase) {
    fs::create_directories(dir_ / "Data" / "Sub");
    put("Data/Sub/Title.DAT", bytesOf("T"));
    File r(path("data/SUB/title.dat"), File::MODE_READ);
    ASSERT_TRUE(r.isOpen());
    EXPECT_EQ(r.getPath(), path("Data/Sub/Title.DAT"));

    // A new file goes into the matching folder under the name as written.
    File w(path("DATA/sub/New.dat"), File::MODE_WRITE);
    w.write("n", 1);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(get("Data/Sub/New.dat"), bytesOf("n"));

    // An exact name is preferred over a case-insensitive one.
    put("Data/Sub/title.dat", bytesOf("t"));
    EXPECT_EQ(File(path("Data/Sub/title.dat"), File::MODE_READ).getPath(),
              path("Data/Sub/title.dat"));
    EXPECT_FALSE(File().open(path("data/none/x.dat"), File::MODE_READ));

    // Case is folded per character: the trail byte of "ア" (83 41) is no
    // capital, so it never matches "ヂ" (83 61), whose file stays untouched.
    put("Data/Sub/ヂ001.dat", bytesOf("other floor"));
    File floor(path("Data/Sub/ア001.dat"), File::MODE_WRITE);
    floor.write("a", 1);
    ASSERT_TRUE(floor.close());
    EXPECT_EQ(get("Data/Sub/ヂ001.dat"), bytesOf("other floor"));
    EXPECT_EQ(get("Data/Sub/ア001.dat"), bytesOf("a"));
}

TEST_F(FileTest, ListFilesGivesEveryEntryWithItsFolder) {
    put("one.dat", {});
    put("two.dat", {});
    const std::string folder = dir_.string() + "/";
    for (const std::string& given : {folder, dir_.string(), dir_.string() + "\\"}) {
        std::vector<std::string> list{"kept"};
        EXPECT_TRUE(File::listFiles(given, list));
        std::sort(list.begin() + 1, list.end());
        const std::string prefix = given.back() == '\\' ? given : folder;
        EXPECT_EQ(list, (std::vector<std::string>{"kept", prefix + ".", prefix + "..",
                                                  prefix + "one.dat", prefix + "two.dat"}));
    }
    std::vector<std::string> none;
    EXPECT_FALSE(File::listFiles(path("missing/"), none));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileTest, LargeFilesUseTheHeapNotAPool) {
    // Larger than the biggest memory pool.
    Bytes big(48u * 1024 * 1024);
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<unsigned char>(i >> 12);
    File w(path("big.dat"), File::MODE_WRITE_SCRAMBLED, FILE_KEY);
    ASSERT_TRUE(w.write(big.data(), big.size()));
    ASSERT_TRUE(w.close());
    File r(path("big.dat"), File::MODE_READ_SCRAMBLED, FILE_KEY);
    ASSERT_EQ(r.getSize(), big.size());
    Bytes back(big.size());
    EXPECT_TRUE(r.read(back.data(), back.size()));
    EXPECT_TRUE(back == big);
}

TEST(File, ClassRecordCreatesAClosedFileInItsPool) {
    Core* obj = File::staticClassInfo().create();
    ASSERT_NE(obj, nullptr);
    File* f = classCast<File>(obj);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isOpen());
    EXPECT_STREQ(f->classInfo().name, "File");
    delete obj;
}

}  // namespace
}  // namespace qel
