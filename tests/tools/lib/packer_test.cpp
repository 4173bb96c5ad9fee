/*
 * Drives the packer tool through runPacker, with every file in a scratch folder and the output and
 * error streams captured. The tests cover scrambling a table and reading it back with the engine's
 * own reader and with unscramble, building a script package and listing it, refusing bad commands,
 * keys and paths without touching an existing output, and compiling scripts without running them.
 * Key and source parsing are also checked on their own.
 */
#include "tools/lib/packer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file/file.h"
#include "engine/file/scramble_bytes.h"
#include "game/data/package_reader.h"
#include "tests/support/scratch_folder.h"

namespace qel::tools {
namespace {

namespace fs = std::filesystem;

class PackerTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void put(const std::string& name, const std::string& text) const {
        // Parent folders are created so that nested names such as src/lib/util.lua can be written.
        fs::create_directories(fs::path(path(name)).parent_path());
        // Binary mode keeps the bytes exactly as given, with no newline translation.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(const std::vector<std::string>& args) {
        // Both streams are emptied, so each check sees only this call's output.
        out_.str("");
        err_.str("");
        return runPacker(args, out_, err_);
    }

    qel::test::ScratchFolder scratch_;
    // This must be declared after scratch_: members are initialized in declaration order, so the
    // reference binds to a folder that already exists.
    const fs::path& dir_ = scratch_.path();
    std::ostringstream out_, err_;
};

TEST_F(PackerTest, CsvTableRoundTrips) {
    const std::string csv = "id,名前,hp,\n1,スライム,5,\n2,ゴブリン,12,\n";
    put("mons.csv", csv);
    // The output folder is made by hand; the "output folder missing" case shows that the packer
    // does not create it.
    fs::create_directory(dir_ / "data");
    ASSERT_EQ(run({"scramble", "file", path("mons.csv"), path("data/data05.dat")}), 0)
        << err_.str();

    // Stored exactly as the engine's scrambled write would store it.
    std::string expected = csv;
    // The expected bytes come from scrambling the CSV in place with the same FILE_KEY that "file"
    // names.
    ScrambleBytes(FILE_KEY, expected.size(), expected.data());
    EXPECT_EQ(get("data/data05.dat"), expected);

    // The game reads it back through its own scrambled read.
    File table(path("data/data05.dat"), File::MODE_READ_SCRAMBLED, FILE_KEY);
    std::string line;
    // readUntil stops at the newline and leaves it out, so only the header text is compared.
    table.readUntil('\n', line);
    EXPECT_EQ(line, "id,名前,hp,");

    // Getting the CSV back needs this explicit key to undo what the "file" key scrambled.
    ASSERT_EQ(run({"unscramble", "0x5E71A2C4", path("data/data05.dat"), path("back.csv")}), 0);
    EXPECT_EQ(get("back.csv"), csv);
}

TEST_F(PackerTest, TwoEntryScriptPackage) {
    put("src/main.lua", "function Main() return 1 end\n");
    // An empty entry checks that a zero-size file still becomes an entry.
    put("src/lib/util.lua", "");
    // In name=path form the entry is stored under the name, not under the file's path.
    ASSERT_EQ(run({"package", path("data09.dat"), "main.lua=" + path("src/main.lua"),
                   "lib/util.lua=" + path("src/lib/util.lua")}),
              0)
        << err_.str();

    PackageReader reader;
    ASSERT_TRUE(reader.load(path("data09.dat")));
    ASSERT_EQ(reader.getCount(), 2u);
    EXPECT_EQ(reader.getEntry(0).name, "main.lua");
    EXPECT_STREQ(reader.getEntry(0).text(), "function Main() return 1 end\n");
    EXPECT_EQ(reader.getEntry(1).name, "lib/util.lua");
    EXPECT_EQ(reader.getEntry(1).size, 0u);

    ASSERT_EQ(run({"list", path("data09.dat")}), 0);
    // list prints each entry's size and then its name, in package order. "function Main() return 1
    // end\n" is 29 bytes.
    EXPECT_EQ(out_.str(), "29 main.lua\n0 lib/util.lua\n");
}

// Usage errors return 2 and failures while working return 1. In every case old.dat, even when it
// is the named output, keeps its contents.
TEST_F(PackerTest, FailuresKeepTheOldOutput) {
    put("a.lua", "a");
    put("old.dat", "old contents");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"no command", {}, 2, "usage:"},
        {"unknown command", {"pack"}, 2, "usage:"},
        {"scramble without output", {"scramble", "1", path("a.lua")}, 2, "usage:"},
        {"bad key", {"scramble", "0xZZ", path("a.lua"), path("old.dat")}, 2, "bad key 0xZZ"},
        {"key too large", {"scramble", "4294967296", path("a.lua"), path("old.dat")}, 2, "bad key"},
        {"missing input", {"scramble", "7", path("none.csv"), path("old.dat")}, 1, "none.csv"},
        {"missing package entry",
         {"package", path("old.dat"), path("a.lua"), "b.lua=" + path("none.lua")},
         1,
         "cannot read"},
        {"list a missing package", {"list", path("none.dat")}, 1, "none.dat"},
        {"output folder missing",
         {"scramble", "7", path("a.lua"), path("no/dir/x.dat")},
         1,
         "cannot write"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.name;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
        EXPECT_EQ(get("old.dat"), "old contents") << c.name;
    }
}

// Every content script is compiled as it is packed, never run: a syntax
// slip stops the build naming the file and line and keeps the old output,
// while code that would fail only when run packs.
TEST_F(PackerTest, ScriptsCompileWithoutRunning) {
    // A good script is packed next to the bad one, so any failure can only come from bad.lua.
    put("good.lua", "function Good() return 1 end\n");
    struct Case {
        const char* name;
        const char* command;
        std::string script;
        const char* message;  // null: packs
    };
    const Case cases[] = {
        {"comment slip", "package-text", "local a = 1\n\n// a comment\n", "bad.lua: line 3:"},
        {"unclosed function", "package-text", "function F()\n  return 1\n",
         "bad.lua: line 3: 'end' expected (to close 'function' at line 1)"},
        // UTF-8 written out: this file's literals are Shift-JIS.
        {"Japanese text before the slip", "package-text",
         "T = \"\xE6\x97\xA5\xE6\x9C\xAC\"\nT = = 2\n", "bad.lua: line 2:"},
        {"precompiled chunk", "package-text", "\x1bLua\x51", "precompiled chunk refused"},
        {"fails only when run", "package-text", "error('ran')\nUndefined()\n", nullptr},
        {"copied script slip", "copy-script", "x = {\n  1,\n  2\n  3 }\n", "bad.lua: line 4:"},
        {"copied script fails only when run", "copy-script", "Undefined()\n", nullptr},
    };
    for (const Case& c : cases) {
        put("bad.lua", c.script);
        put("old.dat", "old contents");
        const std::string command = c.command;
        // copy-script takes an input and an output. package-text takes the output first and then
        // name=path entries.
        const std::vector<std::string> args =
            command == "copy-script"
                ? std::vector<std::string>{command, path("bad.lua"), path("old.dat")}
                : std::vector<std::string>{command, path("old.dat"), "good.lua=" + path("good.lua"),
                                           "bad.lua=" + path("bad.lua")};
        const int status = run(args);
        if (!c.message) {
            EXPECT_EQ(status, 0) << c.name << ": " << err_.str();
            // A script that compiles overwrites old.dat, even if it would fail when run.
            EXPECT_NE(get("old.dat"), "old contents") << c.name;
            continue;
        }
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
        EXPECT_EQ(get("old.dat"), "old contents") << c.name;
    }
    // A copied script is the very bytes of its source.
    put("locale.lua", "TEXT_LANGUAGE = { [\"a\"] = \"b\" }\n");
    ASSERT_EQ(run({"copy-script", path("locale.lua"), path("copy.lua")}), 0) << err_.str();
    // The copy must be byte for byte the same as its source.
    EXPECT_EQ(get("copy.lua"), get("locale.lua"));
}

// "file" means FILE_KEY, and decimal or 0x/0X hexadecimal values are accepted up to 0xFFFFFFFF. An
// empty text, a bare "0x", a sign and trailing letters are refused.
TEST(Packer, KeysAndSources) {
    struct KeyCase {
        const char* text;
        bool ok;
        std::uint32_t key;
    };
    const KeyCase keys[] = {
        {"file", true, FILE_KEY}, {"0", true, 0},      {"4294967295", true, 0xFFFFFFFFu},
        {"0x10", true, 16},       {"0XfF", true, 255}, {"", false, 0},
        {"0x", false, 0},         {"-1", false, 0},    {"12a", false, 0},
    };
    for (const KeyCase& c : keys) {
        std::uint32_t key = 0;
        EXPECT_EQ(parseKey(c.text, key), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(key, c.key) << c.text;
        }
    }
    // Without '=' the path also serves as the entry name.
    const PackageSource plain = parseSource("scripts/a.lua");
    EXPECT_EQ(plain.name, "scripts/a.lua");
    EXPECT_EQ(plain.path, "scripts/a.lua");
    const PackageSource named = parseSource("a.lua=/src/scripts/a.lua");
    EXPECT_EQ(named.name, "a.lua");
    EXPECT_EQ(named.path, "/src/scripts/a.lua");
}

}  // namespace
}  // namespace qel::tools
