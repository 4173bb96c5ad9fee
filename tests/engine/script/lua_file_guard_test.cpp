#include "engine/script/lua_file_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/file/file.h"
#include "engine/script/sys_lua.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The scripts' io and os functions over a closed tree "tree" holding a
// plain file, a fifo, a link to /dev/zero and a link out of the tree, with
// a plain file "outside" it.
class LuaFileGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "tree" / "slot");
        write("tree/slot/log.txt", "one\ntwo\n");
        write("outside.txt", "kept\n");
        ASSERT_EQ(::mkfifo((dir / "tree/slot/fifo.txt").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", dir / "tree/slot/zero.txt");
        fs::create_symlink(dir / "outside.txt", dir / "tree/slot/out.txt");
        File::closeTree((dir / "tree").string(), 1u << 20);
        ASSERT_TRUE(lua.init());
        L = lua.state();
        lua_pushstring(L, (dir.string() + "/").c_str());
        lua_setglobal(L, "D");
    }
    void TearDown() override { File::closeTree((dir / "tree").string(), UINT64_MAX); }
    void write(const char* name, const char* text) { std::ofstream(dir / name) << text; }
    std::string read(const char* name) {
        std::ifstream in(dir / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs `chunk`, which leaves its answer in the global `got`.
    std::string run(const std::string& chunk) {
        EXPECT_TRUE(lua.runBuffer(chunk.c_str(), 0, "=test")) << lua.lastError();
        lua_getglobal(L, "got");  // +1
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);  // -1
        return text;
    }

    test::ScratchFolder scratch;
    const fs::path& dir = scratch.path();
    SysLua lua;
    lua_State* L = nullptr;
};

TEST_F(LuaFileGuardTest, APlainFileOfTheTreeReadsAsWithLuasOwnFunctions) {
    EXPECT_EQ(run("local f = assert(io.open(D .. 'tree/slot/log.txt', 'rb'))\n"
                  "local size = f:seek('end') f:seek('set', 4)\n"
                  "got = size .. ':' .. f:read('*a') f:close()\n"
                  "got = got .. io.type(f)"),
              "8:two\nclosed file");
    EXPECT_EQ(run("got = '' for line in io.lines(D .. 'tree/slot/log.txt') do\n"
                  "got = got .. line .. ';' end"),
              "one;two;");
    EXPECT_EQ(run("io.input(D .. 'tree/slot/log.txt') got = io.read('*l') .. io.read('*l')\n"
                  "io.input():close() io.input(io.stdin)"),
              "onetwo");
    // A handle dropped open is closed by the collector.
    EXPECT_EQ(run("io.open(D .. 'tree/slot/log.txt') collectgarbage() got = 'collected'"),
              "collected");
}

TEST_F(LuaFileGuardTest, InsideTheTreeNothingButAPlainFileIsReadAndNothingChanged) {
    const struct {
        const char* call;    // a Lua expression
        bool raises;         // an error, as Lua's own raises; else nil and the reason
        const char* reason;  // after the path
    } cases[] = {
        {"io.open(D .. 'tree/slot/fifo.txt')", false, "not a plain file"},
        {"io.open(D .. 'tree/slot/zero.txt', 'rb')", false, "not a plain file"},
        {"io.open(D .. 'tree/slot/out.txt')", false, "not a plain file"},
        {"io.open(D .. 'tree/slot/log.txt', 'w')", false, "scripts only read here"},
        {"io.open(D .. 'tree/slot/log.txt', 'r+')", false, "scripts only read here"},
        {"io.open(D .. 'tree/slot/log.txt', 'a')", false, "scripts only read here"},
        {"io.open(D .. 'tree/slot/new.txt', 'w')", false, "scripts only read here"},
        {"io.open(D .. 'tree/slot', 'r')", false, "not a plain file"},
        {"io.open(D .. 'tree/slot/none.txt')", false, "no such file"},
        {"io.lines(D .. 'tree/slot/fifo.txt')", true, "not a plain file"},
        {"io.lines(D .. 'tree/slot/zero.txt')", true, "not a plain file"},
        {"io.input(D .. 'tree/slot/fifo.txt')", true, "not a plain file"},
        {"io.output(D .. 'tree/slot/log.txt')", true, "scripts only read here"},
        {"os.remove(D .. 'tree/slot/log.txt')", false, "scripts only read here"},
        {"os.remove(D .. 'tree/slot/zero.txt')", false, "scripts only read here"},
        {"os.rename(D .. 'tree/slot/log.txt', D .. 'moved.txt')", false, "scripts only read here"},
        {"os.rename(D .. 'outside.txt', D .. 'tree/slot/log.txt')", false,
         "scripts only read here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string got = run(std::string("local r = {pcall(function() return ") + c.call +
                                    " end)}\n"
                                    "got = tostring(r[1]) .. '|' .. tostring(r[2])\n"
                                    "if r[1] then got = got .. '|' .. tostring(r[3]) end");
        EXPECT_EQ(got.substr(0, 9), c.raises ? "false|tes" : "true|nil|") << got;
        EXPECT_NE(got.find("tree/slot"), std::string::npos) << got;
        EXPECT_NE(got.find(std::string(": ") + c.reason), std::string::npos) << got;
    }
    EXPECT_EQ(read("tree/slot/log.txt"), "one\ntwo\n");
    EXPECT_EQ(read("outside.txt"), "kept\n");
    EXPECT_FALSE(fs::exists(dir / "moved.txt"));
    EXPECT_FALSE(fs::exists(dir / "tree/slot/new.txt"));
    EXPECT_TRUE(fs::is_fifo(dir / "tree/slot/fifo.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "tree/slot/zero.txt"));
}

// The tree reached by other names than its own: a link to it, the working
// folder's name in /proc, a ".." after a link into it, a descriptor's name
// in /proc, its name in other letters' case (as names are matched where
// they do not exist as written), and a new name of the held folder (the
// folder is moved when `moveAt` is the last name). The working folder is
// `dir` meanwhile; `leave` puts things back.
class LuaFileGuardOtherNames : public LuaFileGuardTest {
protected:
    void SetUp() override {
        LuaFileGuardTest::SetUp();
        fs::create_directory_symlink(dir / "tree", dir / "lnk");
        fs::create_directory_symlink(dir / "tree" / "slot", dir / "deep");
        folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        cwd = fs::current_path();
        fs::current_path(dir);
        const int held = ::open((dir / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_TRUE(File::holdTree((dir / "tree").string(), held));
        ::close(held);
        const std::string fd = "/proc/self/fd/" + std::to_string(folder) + "/tree/";
        names = {"D .. 'lnk/'",  "'/proc/self/cwd/tree/'", "D .. 'deep/../'",
                 "'" + fd + "'", "D .. 'TREE/'",           "D .. 'moved/'"};
    }
    void TearDown() override {
        leave();
        LuaFileGuardTest::TearDown();
    }
    // The held folder is known by its new name only for the last.
    void moveAt(const std::string& name) {
        if (name == names.back()) fs::rename(dir / "tree", dir / "moved");
    }
    void leave() {
        if (folder < 0) return;
        fs::current_path(cwd);
        File::holdTree((dir / "tree").string(), -1);
        ::close(std::exchange(folder, -1));
    }

    std::vector<std::string> names;
    int folder = -1;
    fs::path cwd;
};

// Each call is judged as the tree's own path is: nothing written, nothing
// but a plain file within the bound read, a link inside the tree (to a file
// of the tree, out of it, to a device or to a fifo) never followed, and a
// fifo refused unopened (a writer holds each open, so an open that went
// through would not hang the test but hand a stream back).
TEST_F(LuaFileGuardOtherNames, TheTreeReachedByAnyOtherNameKeepsItsRules) {
    fs::resize_file(dir / "tree/slot/log.txt", 0);
    write("tree/slot/log.txt", "one\ntwo\n");
    { std::ofstream big(dir / "tree/slot/big.txt"); }
    fs::resize_file(dir / "tree/slot/big.txt", (1u << 20) + 1);
    fs::create_symlink("log.txt", dir / "tree/slot/alias.txt");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "tree/slot/far.txt");
    const int writer = ::open((dir / "tree/slot/fifo.txt").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const int farWriter = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(farWriter, 0);

    const struct {
        const char* call;  // a Lua expression; P is the tree's other name
        bool raises;
        const char* reason;
    } cases[] = {
        {"io.open(P .. 'slot/log.txt', 'w')", false, "scripts only read here"},
        {"io.open(P .. 'slot/log.txt', 'a+')", false, "scripts only read here"},
        {"io.open(P .. 'slot/new.txt', 'wb')", false, "scripts only read here"},
        {"io.open(P .. 'slot/fifo.txt')", false, "not a plain file"},
        {"io.open(P .. 'slot/big.txt')", false, "larger than 1048576 bytes"},
        {"io.open(P .. 'slot')", false, "not a plain file"},
        {"io.open(P .. 'slot/alias.txt')", false, "not a plain file"},
        {"io.open(P .. 'slot/out.txt')", false, "not a plain file"},
        {"io.open(P .. 'slot/zero.txt')", false, "not a plain file"},
        {"io.open(P .. 'slot/far.txt')", false, "not a plain file"},
        {"io.lines(P .. 'slot/fifo.txt')", true, "not a plain file"},
        {"io.lines(P .. 'slot/far.txt')", true, "not a plain file"},
        {"io.input(P .. 'slot/fifo.txt')", true, "not a plain file"},
        {"io.input(P .. 'slot/out.txt')", true, "not a plain file"},
        {"io.output(P .. 'slot/log.txt')", true, "scripts only read here"},
        {"io.output(P .. 'slot/out.txt')", true, "scripts only read here"},
        {"os.remove(P .. 'slot/log.txt')", false, "scripts only read here"},
        {"os.rename(P .. 'slot/log.txt', D .. 'moved.txt')", false, "scripts only read here"},
        {"os.rename(D .. 'outside.txt', P .. 'slot/log.txt')", false, "scripts only read here"},
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        moveAt(name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.call);
            const std::string got =
                run("local P = " + name + "\nlocal r = {pcall(function() return " + c.call +
                    " end)}\n"
                    "got = tostring(r[1]) .. '|' .. tostring(r[2])\n"
                    "if r[1] then got = got .. '|' .. tostring(r[3]) end");
            EXPECT_EQ(got.substr(0, 9), c.raises ? "false|tes" : "true|nil|") << got;
            EXPECT_NE(got.find(std::string(": ") + c.reason), std::string::npos) << got;
        }
        // A plain file of the tree reads as by the tree's own name.
        EXPECT_EQ(run("local P = " + name +
                      "\nlocal f = assert(io.open(P .. 'slot/log.txt')) got = f:read('*a') "
                      "f:close()"),
                  "one\ntwo\n");
    }
    // A number names a file as Lua's own functions take it.
    fs::create_symlink(dir / "moved/slot/log.txt", dir / "7");
    EXPECT_EQ(run("local f, e = io.open(7, 'w') got = tostring(f) .. '|' .. e").substr(0, 29),
              "nil|7: scripts only read here");
    leave();
    ::close(writer);
    ::close(farWriter);
    EXPECT_EQ(read("moved/slot/log.txt"), "one\ntwo\n");
    EXPECT_EQ(read("outside.txt"), "kept\n");
    EXPECT_FALSE(fs::exists(dir / "moved.txt"));
    EXPECT_FALSE(fs::exists(dir / "moved/slot/new.txt"));
    EXPECT_TRUE(fs::is_fifo(dir / "moved/slot/fifo.txt"));
}

// The loaders (loadfile, dofile, require, and the host's runFile, which
// C_DoLuaFile calls) read the tree by its rules whatever name reaches it:
// a plain file of the tree runs, and no link inside the tree is followed,
// whether it leads to a file of the tree, out of it, or to a fifo (held
// open by a writer, so an open that went through would not hang).
TEST_F(LuaFileGuardOtherNames, TheLoadersFollowNoLinkInsideTheTreeByAnyName) {
    write("tree/slot/plain.lua", "ran = (ran or '') .. 'plain;' return 'plain'");
    write("outside.lua", "ran = (ran or '') .. 'outside;' return 'outside'");
    fs::create_symlink("plain.lua", dir / "tree/slot/alias.lua");
    fs::create_symlink(dir / "outside.lua", dir / "tree/slot/out.lua");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "tree/slot/far.lua");
    fs::create_directory_symlink("slot", dir / "tree/bent");
    const int writer = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // As the game's binding calls it.
    lua_pushlightuserdata(L, &lua);  // +1
    lua_pushcclosure(                // -1, +1
        L,
        [](lua_State* state) {
            auto* host = static_cast<SysLua*>(lua_touserdata(state, lua_upvalueindex(1)));
            lua_pushboolean(state, host->runFile(luaL_checkstring(state, 1)));  // +1
            return 1;
        },
        1);
    lua_setglobal(L, "C_DoLuaFile");  // -1

    // What each call gives for a file that runs and for one refused.
    const struct {
        const char* call;  // a Lua statement; F is the path, M the module
        const char* runs;
        const char* refused;
    } calls[] = {
        {"local f, e = loadfile(P .. F) got = f and f() or e", "plain", "cannot open "},
        {"local _, e = pcall(dofile, P .. F) got = e", "plain", "cannot open "},
        {"package.path = P .. '?.lua' package.loaded[M] = nil\n"
         "local _, e = pcall(require, M) got = e",
         "plain", "module '"},
        {"got = C_DoLuaFile(P .. F) and 'plain' or 'cannot open '", "plain", "cannot open "},
    };
    const struct {
        const char* file;  // below P
        bool runs;
    } files[] = {
        {"slot/plain.lua", true}, {"slot/alias.lua", false}, {"slot/out.lua", false},
        {"slot/far.lua", false},  {"bent/plain.lua", false},
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        moveAt(name);
        for (const auto& f : files) {
            SCOPED_TRACE(f.file);
            const std::string file = f.file;
            const std::string module = file.substr(0, file.size() - 4);
            for (const auto& c : calls) {
                SCOPED_TRACE(c.call);
                const std::string got =
                    run("ran = nil local P, F, M = " + name + ", '" + file + "', '" + module +
                        "'\n" + c.call + "\ngot = got .. '|' .. tostring(ran)");
                if (f.runs) {
                    EXPECT_EQ(got, std::string(c.runs) + "|plain;");
                } else {
                    EXPECT_EQ(got.substr(0, std::strlen(c.refused)), c.refused) << got;
                    EXPECT_TRUE(got.ends_with("|nil")) << got;
                }
            }
        }
    }
    // A link into the tree that names a link there is judged by that name.
    fs::create_symlink(dir / "moved/slot/alias.lua", dir / "direct.lua");
    EXPECT_EQ(run("ran = nil local _, e = pcall(dofile, 'direct.lua') got = e .. '|' .. "
                  "tostring(ran)"),
              "cannot open direct.lua: not a plain file|nil");
    leave();
    ::close(writer);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

TEST_F(LuaFileGuardTest, OutsideTheTreeTheFunctionsAreLuasOwn) {
    EXPECT_EQ(
        run("local f = assert(io.open(D .. 'outside.txt', 'a')) f:write('more\\n') f:close()\n"
            "got = '' for line in io.lines(D .. 'outside.txt') do got = got .. line .. ';' end\n"
            "assert(os.rename(D .. 'outside.txt', D .. 'renamed.txt'))\n"
            "assert(os.remove(D .. 'renamed.txt'))"),
        "kept;more;");
    EXPECT_FALSE(fs::exists(dir / "renamed.txt"));
    // The path lists no closed tree, so Lua's own message comes back.
    EXPECT_EQ(run("local f, e = io.open(D .. 'none/x.txt') got = e"),
              dir.string() + "/none/x.txt: No such file or directory");
}

}  // namespace
}  // namespace qel
