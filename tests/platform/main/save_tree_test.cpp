// The save folder against a hostile tree and hard stops, through the real
// program: a slot folder linked elsewhere, dungeon names that pair a lead
// byte with a control byte, a damaged slot list, and kills at every file
// call of an adventure's end, of a new adventure's first save and of two
// falls in a row.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/file/file.h"
#include "engine/file/scramble_bytes.h"
#include "tests/platform/main/run_script.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The helper that runs the program, and its keys (run_script.h).
using namespace test;

// Every file under `folder` with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return files;
}

// Lua that marks the trace file (when traced) with a line of its own.
const std::string kMark =
    "local function mark(text)\n"
    "  local path = os.getenv('QEL_FILE_TRACE')\n"
    "  if not path then return end\n"
    "  local f = io.open(path, 'a') f:write('-- ', text, '\\n') f:close()\n"
    "end\n";

// The end of the scripts that read what a start finds: the ranking's
// texts added to the open file `f`, which is closed; then the program ends.
const std::string kWriteRankingAndEnd =
    "local r = C_GetRanking()\n"
    "for i = 0, r:getDataMax() - 1 do\n"
    "  local e = r:getData(i)\n"
    "  if e and e:getText() ~= '' then f:write('rank ', e:getText(), '\\n') end\n"
    "end\n"
    "f:close()\n"
    "C_EndGame()\n";

// What a start finds: each listed slot (id, whether it loads) and the
// ranking's texts, written to state.txt; then the program ends.
const std::string kReadState =
    "local f = io.open('state.txt', 'w')\n"
    "local list = C_GetSaveFileList()\n"
    "for i = 0, list:getDataNum() - 1 do\n"
    "  local id = list:getId(i)\n"
    "  f:write('slot ', id, ' ', tostring(C.SaveData:new_local(id):loadGame()), '\\n')\n"
    "end\n" +
    kWriteRankingAndEnd;

struct SaveTree : test::ProgramTest {
    // A run folder in the test's: the sample content's data (linked) and
    // what `save` holds (copied), or nothing.
    void makeFolder(const fs::path& folder, const fs::path& save = {}) {
        fs::create_directories(folder);
        fs::create_directory_symlink(dir / "data", folder / "data");
        if (!save.empty()) fs::copy(save, folder / "save", fs::copy_options::recursive);
    }

    // state.txt of a start in `folder`, written by `script` (by default
    // kReadState).
    // What the start told in boxes, in `errors` when given.
    std::string stateOf(const fs::path& folder, const std::string& script = kReadState,
                        std::string* errors = nullptr) {
        const ScriptRun run = runScript(script, "", {.frames = 100000, .folder = folder});
        EXPECT_EQ(run.status, 0) << run.errors;
        if (errors) *errors = run.errors;
        return run.files.text("state.txt");
    }
};

// Headless, a message box's text goes to the error output in UTF-8,
// after its caption.
std::string box(const char8_t* text) {
    return std::string(reinterpret_cast<const char*>(u8"エラー: ")) +
           reinterpret_cast<const char*>(text);
}

// A saved adventure in slot 1 with a ranking entry "kept", in the test's
// folder.
void saveOneWithAnEntry(SaveTree& test) {
    const ScriptRun saved =
        test.runScript("C_GetRanking():addData('kept', 7)\nC_GotoOpening()\n",
                       "until 3000 scene SceneOpening\n" + kNewCharacter + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
}

TEST_F(SaveTree, ASlotFolderLinkedElsewhereIsLeftUntouchedByANewAdventureAndAStart) {
    // Somebody's folder, holding no player file, where slot 1's would be.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    for (const char* name : {"notes.txt", "cave001.dat", "player.dat.new", ".player.dat.1.0.tmp",
                             "log.txt", "commit.lst"})
        writeFile(outside / name, std::string("kept: ") + name);
    fs::create_directories(dir / "save");
    fs::create_directory_symlink(outside, dir / "save/data01");
    const auto before = filesUnder(outside);

    const ScriptRun run = runScript("", kNewGame + "dump first.txt\n" + kSaveAndQuit, kSeeded);
    const std::string& errors = run.errors;
    ASSERT_EQ(run.status, 0) << errors;
    EXPECT_NE(run.files.text("first.txt").find("slot 2\n"), std::string::npos)
        << "the linked number is taken by no adventure\n"
        << run.files.text("first.txt");
    EXPECT_NE(errors.find("save/data01 is not a folder"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("save/data01 is not a folder"),
              errors.rfind("save/data01 is not a folder"))
        << "reported once\n"
        << errors;
    // A start: the adventure is listed and loads; the link stays a link.
    EXPECT_EQ(stateOf(dir), "slot 2 true\n");
    EXPECT_EQ(filesUnder(outside), before);
    EXPECT_TRUE(fs::is_symlink(dir / "save/data01"));
}

TEST_F(SaveTree, DungeonNamesPairingALeadByteWithALineFeedAreRefusedWhereTheyAreSet) {
    // Lua's "\129" and "\224" are the Shift-JIS lead bytes 0x81 and 0xE0.
    for (const char* tag : {"\\129\\ncave", "\\224\\nend"}) {
        SCOPED_TRACE(tag);
        fs::remove_all(dir / "save");
        const ScriptRun run =
            runScript(namesTheFloorAndSaves(tag),
                      "until 3000 scene SceneOpening\n" + kNewCharacter + "close\n", kSeeded);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.files.text("named.txt").find("(0x0A)"), std::string::npos)
            << run.files.text("named.txt");
        // The floor keeps the name the content gave it, and saves.
        EXPECT_EQ(run.files.text("saved.txt"), "true") << run.errors;
        EXPECT_EQ(stateOf(dir), "slot 1 true\n");
        std::vector<std::string> staged;
        for (const auto& entry : fs::directory_iterator(dir / "save/data01"))
            if (entry.path().extension() == ".new") staged.push_back(entry.path().filename());
        EXPECT_TRUE(staged.empty());
    }
}

// How often `text` stands in `errors`.
int timesIn(const std::string& errors, const std::string& text) {
    int times = 0;
    for (std::size_t at = errors.find(text); at != std::string::npos;
         at = errors.find(text, at + text.size()))
        ++times;
    return times;
}

// A floor name too long for a file is refused where the script sets it,
// in the save's own words (never as a disc's failure): the floor keeps the
// name the content gave it, and its save and the close's save are made.
// One at the bound is taken and saves.
TEST_F(SaveTree, DungeonNamesTooLongForAFileAreRefusedInTheirOwnWords) {
    const int kBytes[] = {210, 211, 232, 237};
    for (const int bytes : kBytes) {
        SCOPED_TRACE(bytes);
        fs::remove_all(dir / "save");
        const ScriptRun run = runScript(
            namesTheFloorAndSaves("' .. string.rep('a', " + std::to_string(bytes) + ") .. '"),
            "until 3000 scene SceneOpening\n" + kNewCharacter + "close\n", kSeeded);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.files.text("named.txt"),
                  bytes <= 210 ? std::string("named")
                               : "Dungeon:setTag: ダンジョン名が長すぎて保存できません (" +
                                     std::to_string(bytes) + "バイト、210バイトまで) : " +
                                     std::string(static_cast<std::size_t>(bytes), 'a'));
        EXPECT_EQ(run.files.text("saved.txt"), "true") << run.errors;
        EXPECT_EQ(run.errors.find(reinterpret_cast<const char*>(u8"エラー")), std::string::npos)
            << run.errors;
        EXPECT_EQ(stateOf(dir), "slot 1 true\n");
    }
}

// The slot list's bytes in a global record: u32 count, then u32 id and
// the NUL-ended name per slot.
std::string listBytes(const std::vector<std::pair<std::uint32_t, std::string>>& slots) {
    std::string bytes;
    const auto u32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    u32(static_cast<std::uint32_t>(slots.size()));
    for (const auto& [id, name] : slots) {
        u32(id);
        bytes += name;
        bytes += '\0';
    }
    return bytes;
}

TEST_F(SaveTree, AListNamingASlotTwiceAndOneWithoutAFolderIsCleanedAtLoad) {
    const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
    // The record's list (slot 1) becomes: 1, 3 (no folder), 1 again.
    std::vector<unsigned char> record;
    ASSERT_TRUE(File::readWhole((dir / "save/global.dat").string(), record,
                                File::MODE_READ_SCRAMBLED, FILE_KEY));
    std::string bytes(record.begin(), record.end());
    const std::size_t nameEnd = bytes.find('\0', 12);
    ASSERT_NE(nameEnd, std::string::npos);
    const std::string name = bytes.substr(12, nameEnd - 12);
    bytes = bytes.substr(0, 4) + listBytes({{1, name}, {3, "gone"}, {1, "twice"}}) +
            bytes.substr(nameEnd + 1);
    ScrambleBytes(FILE_KEY, bytes.size(), reinterpret_cast<unsigned char*>(bytes.data()));
    writeFile(dir / "save/global.dat", bytes);

    EXPECT_EQ(stateOf(dir), "slot 1 true\n");
}

// One operation killed at each of its file calls in turn: `start` is the
// save folder it starts from, `script` and `keys` with `env` run it (the
// start script marks its beginning and end in the trace), `judge` names the
// state a start then finds ("old", "new", or what else). Returns the calls covered and the
// runs that left the old or the new state.
struct Sweep {
    int traced = 0;  // the file calls of the traced run, every one a kill point
    int calls = 0;   // those killed at (a sample of them with QEL_KILL_SAMPLE)
    int loadable = 0;
    int old = 0;
};

// The calls between the marks "-- begin" and "-- end" of a trace.
std::vector<int> callsBetweenMarks(const std::string& trace) {
    std::vector<int> calls;
    std::istringstream lines(trace);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line == "-- begin") inside = true;
        if (line == "-- end") inside = false;
        if (inside && !line.empty() && line[0] != '-') calls.push_back(std::stoi(line));
    }
    return calls;
}

// The kill points a sweep runs: every call, or with QEL_KILL_SAMPLE=n[:k]
// every n-th from the k-th (k from 0, below n) and the last, so that a
// quick pass can run a sample and a full pass every call.
std::vector<int> killPoints(const std::vector<int>& calls) {
    const char* sample = std::getenv("QEL_KILL_SAMPLE");
    char* rest = nullptr;
    const long every = sample ? std::strtol(sample, &rest, 10) : 1;
    const long from = rest && *rest == ':' ? std::strtol(rest + 1, nullptr, 10) : 0;
    if (every <= 1) return calls;
    std::vector<int> picked;
    for (std::size_t i = static_cast<std::size_t>(from % every); i < calls.size();
         i += static_cast<std::size_t>(every))
        picked.push_back(calls[i]);
    if (!calls.empty() && (picked.empty() || picked.back() != calls.back()))
        picked.push_back(calls.back());
    std::printf("kill points: %zu of %zu (QEL_KILL_SAMPLE=%s)\n", picked.size(), calls.size(),
                sample);
    return picked;
}

// What a start in `folder` finds, with a line more for each record or
// slot file it told of as damaged (no kill leaves one).
std::string stateWithDamage(SaveTree& test, const fs::path& folder) {
    std::string errors;
    std::string state = test.stateOf(folder, kReadState, &errors);
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(reinterpret_cast<const char*>(u8"壊れています")) != std::string::npos ||
            line.find(reinterpret_cast<const char*>(u8"読込に失敗")) != std::string::npos)
            state += "damaged: " + line + "\n";
    }
    return state;
}

template <class Judge>
Sweep sweep(SaveTree& test, const fs::path& start, const std::string& script,
            const std::string& keys, const test::RunEnv& env, Judge judge) {
    // The run with `more` variables in `folder`, made from `start`.
    const auto runIn = [&](const fs::path& folder, const std::string& more) {
        test.makeFolder(folder, start);
        test::RunEnv in = env;
        in.vars += " " + more;
        in.folder = folder;
        return test.runScript(script, keys, in);
    };
    const fs::path traced = test.dir / "traced";
    const ScriptRun whole = runIn(traced, "QEL_FILE_TRACE=trace.txt");
    EXPECT_EQ(whole.status, 0) << whole.errors;
    const std::string trace = whole.files.text("trace.txt");
    const std::vector<int> all = callsBetweenMarks(trace);
    const std::vector<int> calls = killPoints(all);
    EXPECT_FALSE(calls.empty()) << trace;
    if (const std::size_t begin = trace.find("-- begin"); begin != std::string::npos)
        std::printf("%s", trace.substr(begin).c_str());
    EXPECT_EQ(judge(stateWithDamage(test, traced), traced), "new") << "the operation run whole";

    Sweep result;
    result.traced = static_cast<int>(all.size());
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    const auto worker = [&] {
        for (std::size_t i = next++; i < calls.size(); i = next++) {
            const int call = calls[i];
            const fs::path folder = test.dir / ("killed" + std::to_string(call));
            const ScriptRun killed = runIn(folder, "QEL_KILL_AT_FILE_CALL=" + std::to_string(call));
            const std::string state = judge(stateWithDamage(test, folder), folder);
            const std::lock_guard<std::mutex> hold(lock);
            EXPECT_EQ(killed.status, 128 + SIGKILL) << "killed at call " << call << "\n"
                                                    << killed.errors;
            EXPECT_TRUE(state == "old" || state == "new")
                << "killed at call " << call << ": " << state;
            ++result.calls;
            result.loadable += state == "old" || state == "new";
            result.old += state == "old";
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
    return result;
}

// The shipped script package with one chunk more at its end, `chunk`, run
// before the boot reads the record. The shipped package is put back when
// it goes.
class AddedChunk {
public:
    AddedChunk(const fs::path& dir, const std::string& chunk)
        : path_(dir / "data/data09.dat"), shipped_(readFile(path_)) {
        // The package's entries, each its name, a NUL, its size (4 bytes,
        // least significant first) and its text, scrambled whole.
        std::vector<unsigned char> plain;
        EXPECT_TRUE(File::readWhole(path_.string(), plain, File::MODE_READ_SCRAMBLED, FILE_KEY));
        const std::string name = "added.lua";
        plain.insert(plain.end(), name.begin(), name.end());
        plain.push_back(0);
        for (int i = 0; i < 4; ++i)
            plain.push_back(static_cast<unsigned char>(chunk.size() >> (8 * i)));
        plain.insert(plain.end(), chunk.begin(), chunk.end());
        File file;
        EXPECT_TRUE(file.open(path_.string(), File::MODE_WRITE_SCRAMBLED, FILE_KEY));
        EXPECT_TRUE(file.write(plain.data(), plain.size()));
        EXPECT_TRUE(file.close());
    }
    ~AddedChunk() { writeFile(path_, shipped_); }
    AddedChunk(const AddedChunk&) = delete;
    AddedChunk& operator=(const AddedChunk&) = delete;

private:
    fs::path path_;
    std::string shipped_;
};

// Whatever the content's SerializeGlobal answers: the sample content's
// (it defines none), and one that raises an error half way through the
// end's record, which is then written with no scripts' part and read so at
// the next start (a start that tells of a damaged record leaves no state
// the sweep takes).
TEST_F(SaveTree, AKillAtAnyFileCallOfAnAdventuresEndLeavesItGoingOnOrEnded) {
    const struct {
        const char* name;
        const char* content;
    } kContents[] = {
        {"the sample content", ""},
        {"a SerializeGlobal that fails at the end",
         "function SerializeGlobal(s)\n"
         "  s:num(1) if ending then error('no global part') end s:num(2) return true\n"
         "end\n"},
    };
    for (const auto& row : kContents) {
        SCOPED_TRACE(row.name);
        // Each sweep makes its folders afresh.
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name == "save" || name == "start-save" || name == "traced" ||
                name.starts_with("killed"))
                made.push_back(entry.path());
        }
        for (const fs::path& path : made) fs::remove_all(path);
        std::optional<AddedChunk> content;
        if (*row.content != '\0') content.emplace(dir, row.content);
        // A saved adventure in slot 1.
        const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
        ASSERT_EQ(saved.status, 0) << saved.errors;
        const fs::path start = dir / "start-save";
        fs::copy(dir / "save", start, fs::copy_options::recursive);
        fs::remove(start / "Vornhaldeen.lock");
        // Its end as the game's end plays it: the ranking entry, then the
        // slot.
        const std::string script = kMark +
                                   "C.CURRENT_PLAYER_ID = 1\n"
                                   "ending = true\n"
                                   "mark('begin')\n"
                                   "C_GetRanking():addData('fallen', 77)\n"
                                   "EndSlot()\n"
                                   "mark('end')\n"
                                   "C_EndGame()\n";
        const auto judge = [](const std::string& state, const fs::path& folder) -> std::string {
            const bool folderLeft = fs::exists(folder / "save/data01");
            if (state == "slot 1 true\n") return "old";
            if (state == "rank fallen\n" && !folderLeft) return "new";
            return state + (folderLeft ? "(data01 left)" : "");
        };
        const Sweep end = sweep(*this, start, script, "", {}, judge);
        std::printf(
            "adventure's end (%s): %d file calls killed, %d left a loadable state (%d going on)\n",
            row.name, end.calls, end.loadable, end.old);
        EXPECT_GT(end.traced, 3);
        EXPECT_EQ(end.loadable, end.calls);
    }
}

TEST_F(SaveTree, AKillAtAnyFileCallOfANewAdventuresFirstSaveLeavesNoSlotThatCannotLoad) {
    // Slot 1 saved and a ranking entry; the new adventure takes slot 2.
    const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
    const fs::path start = dir / "start-save";
    fs::copy(dir / "save", start, fs::copy_options::recursive);
    fs::remove(start / "Vornhaldeen.lock");
    const std::string script = kMark +
                               "local newSlot, saveNow = NewSlot, SaveGameNow\n"
                               "local first = true\n"
                               "function NewSlot(name) mark('begin') newSlot(name) end\n"
                               "function SaveGameNow()\n"
                               "  local saved = saveNow()\n"
                               "  if first then first = false mark('end') end\n"
                               "  return saved\n"
                               "end\n"
                               "C_GotoOpening()\n";
    const auto judge = [](const std::string& state, const fs::path& folder) -> std::string {
        const bool second = fs::exists(folder / "save/data02");
        if (state == "slot 1 true\n" && !second) return "old";
        // A slot found again after its save is listed first, under its
        // folder's name, until it is played.
        if ((state == "slot 2 true\nslot 1 true\n" || state == "slot 1 true\nslot 2 true\n") &&
            second)
            return "new";
        return state + (second ? "(data02 left)" : "");
    };
    const Sweep first =
        sweep(*this, start, script, "until 3000 scene SceneOpening\n" + kNewCharacter + "close\n",
              kSeeded, judge);
    std::printf(
        "new adventure's first save: %d file calls killed, %d left a loadable state (%d without "
        "it)\n",
        first.calls, first.loadable, first.old);
    EXPECT_GT(first.traced, 5);
    EXPECT_EQ(first.loadable, first.calls);
}

// The slots that load and the ranking's entries a start finds.
struct Found {
    int slots = 0;
    int unloadable = 0;
    int entries = 0;
};

Found countsOf(const std::string& state) {
    Found found;
    std::istringstream lines(state);
    std::string line;
    while (std::getline(lines, line)) {
        found.slots += line.starts_with("slot ") && line.ends_with(" true");
        found.unloadable += line.starts_with("slot ") && !line.ends_with(" true");
        found.entries += line.starts_with("rank ");
    }
    return found;
}

// What a start finds, adventure by adventure: each listed slot's
// adventurer (loaded) and the ranking's texts; "unloadable" for a listed
// slot that does not load.
const std::string kReadAdventures =
    "local f = io.open('state.txt', 'w')\n"
    "local list = C_GetSaveFileList()\n"
    "for i = 0, list:getDataNum() - 1 do\n"
    "  local id = list:getId(i)\n"
    "  if C.SaveData:new_local(id):loadGame() then\n"
    "    local p = C_GetPlayer()\n"
    "    f:write('slot ', p and p:getName() or '?', '\\n')\n"
    "  else\n"
    "    f:write('slot unloadable\\n')\n"
    "  end\n"
    "end\n" +
    kWriteRankingAndEnd;

Found countsOfAdventures(const std::string& state) {
    Found found;
    std::istringstream lines(state);
    std::string line;
    while (std::getline(lines, line)) {
        found.slots += line.starts_with("slot ") && line != "slot unloadable";
        found.unloadable += line == "slot unloadable";
        found.entries += line.starts_with("rank ");
    }
    return found;
}

// Adventure n of a run (its adventurer is named "adv<n>" before its first
// save): 0 not found, 1 playable, 2 ranked, 3 both; -1 for an unloadable
// slot anywhere.
std::vector<int> adventuresIn(const std::string& state, int count) {
    std::vector<int> found(static_cast<std::size_t>(count), 0);
    std::istringstream lines(state);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "slot unloadable") return {-1};
        for (int n = 1; n <= count; ++n) {
            const std::string name = "adv" + std::to_string(n);
            const bool named =
                line.find(name) != std::string::npos && line.find(name + "0") == std::string::npos;
            if (named && line.starts_with("slot ")) found[static_cast<std::size_t>(n - 1)] |= 1;
            if (named && line.starts_with("rank ")) found[static_cast<std::size_t>(n - 1)] |= 2;
        }
    }
    return found;
}

// The failures, in the order the run meets them: the record's
// renames (the new adventure's, its first save's, its fall's), and
// the first slot save's staged player file; whole reads that fail (an I/O
// error, a refused open) of the slot's commit record read back after it
// is written, of the ended slots' marker read back likewise, and of a
// record there at the start, every read of the run.
const struct FailureSequence {
    const char* name;
    const char* failures;
    // The start: an empty folder, or one adventure saved with a ranking
    // entry ("kept") beside it.
    bool fromSave = false;
    // What the run without a kill leaves of each fall: 2 ranked, 1
    // playable (its record not saved).
    std::vector<int> whole = {2, 2};
} kSequences[] = {
    {"no failure", ""},
    {"one failed record", "onto:/save/global.dat:1"},
    {"two failed records", "onto:/save/global.dat:2"},
    {"three failed records", "onto:/save/global.dat:3"},
    {"a failed slot save and two failed records", "onto:/player.dat.new:1,onto:/save/global.dat:2"},
    {"a failed read of a commit record", "eio:/commit.lst:1"},
    // The marker not read back, the record of the second fall cannot be
    // saved in that run.
    {"a refused read of the ended slots' marker", "eacces:/save/ended.lst:1", false, {2, 1}},
    {"a record that fails every read", "eio:/save/global.dat:0", true, {1, 1}},
    // The first adventure's only save failed and no record takes its fall:
    // nothing of it was ever found.
    {"a record whose every open is refused and a failed slot save",
     "eacces:/save/global.dat:0,onto:/player.dat.new:1",
     true,
     {0, 1}},
};

// Two adventurers fall in one run as the game plays a fall (the log's
// line, the ranking, the slot's end, Enter back to the opening), after a
// sequence of failures (record writes refused as on a full disc, a slot
// save that cannot be written, reads that fail), killed at each file call
// from the first fall to the program's end. Each adventure is then
// playable or ranked, never both; once found it is never lost, and once
// ranked never playable again; nothing outside save/ changes; a record the
// run could not read is left byte for byte with the adventure and the
// entry beside it; and a fall after the restart lands in the ranking
// beside what was there.
// One test a sequence, so that each stays within a test's time and the
// sequences run side by side.
struct SaveTreeAfterFailures : SaveTree, ::testing::WithParamInterface<int> {};

TEST_P(SaveTreeAfterFailures, AKillAnywhereLeavesEachAdventurePlayableOrRankedOnce) {
    const std::string fallScript =
        kMark +
        "local input, newSlot, saveNow = InputPlayer, NewSlot, SaveGameNow\n"
        "local count, marked = 0, false\n"
        "function NewSlot(name)\n"
        "  count = count + 1\n"
        "  newSlot(name)\n"
        "end\n"
        "function SaveGameNow()\n"
        "  local p = C_GetPlayer()\n"
        "  if p then p:setName('adv' .. count) end\n"
        "  return saveNow()\n"
        "end\n"
        "function InputPlayer(command, player)\n"
        "  local filled = input(command, player)\n"
        "  if floor == 1 and not player:isDead() then\n"
        "    if not marked then marked = true mark('begin') end\n"
        "    player:addLife(-99999)\n"
        "  end\n"
        "  return filled\n"
        "end\n"
        "C_GotoOpening()\n";
    const std::string fall = kNewCharacter + "wait 30\npress Enter\nuntil 300 scene SceneOpening\n";
    const std::string two = "until 3000 scene SceneOpening\n" + fall + fall + "close\n";
    const std::string one = "until 3000 scene SceneOpening\n" + fall + "close\n";
    // The falls' run in `folder` with more variables.
    const auto falls = [&](const std::string& keys, const fs::path& folder,
                           const std::string& vars) {
        return runScript(fallScript, keys, {.vars = kSeeded.vars + vars, .folder = folder});
    };
    const auto adventures = [&](const fs::path& folder) {
        return stateOf(folder, kReadAdventures);
    };
    // What lies outside save/, the program's own output files aside.
    const auto outside = [](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& [name, bytes] : filesUnder(folder))
            if (!name.starts_with("save/") && !name.starts_with("data/") && name != "state.txt" &&
                name != "trace.txt")
                files[name] = bytes;
        return files;
    };

    int sequences = 0, points = 0, loadable = 0;
    {
        const FailureSequence& sequence = kSequences[GetParam()];
        SCOPED_TRACE(sequence.name);
        const std::string failing = *sequence.failures
                                        ? std::string(" QEL_FAIL_FILE_CALLS=") + sequence.failures
                                        : std::string();
        // The start's adventure and entry, and its record's bytes.
        fs::path start;
        std::string record;
        Found before;
        if (sequence.fromSave) {
            ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
            start = dir / "start-save";
            fs::copy(dir / "save", start, fs::copy_options::recursive);
            fs::remove(start / "Vornhaldeen.lock");
            record = readFile(start / "global.dat");
            before = {1, 0, 1};
        }
        const fs::path traced = dir / "traced";
        fs::remove_all(traced);
        makeFolder(traced, start);
        const ScriptRun whole = falls(two, traced, failing + " QEL_FILE_TRACE=trace.txt");
        ASSERT_EQ(whole.status, 0) << whole.errors;
        const std::string trace = whole.files.text("trace.txt");
        const std::vector<int> all = callsBetweenMarks(trace);
        ASSERT_GT(all.size(), 10u) << trace;
        const std::vector<int> calls = killPoints(all);
        EXPECT_EQ(trace.find(" failed\n") != std::string::npos, *sequence.failures != '\0')
            << "the failures happened";
        EXPECT_EQ(adventuresIn(adventures(traced), 2), sequence.whole)
            << "the falls as the run leaves them\n"
            << readFile(traced / "state.txt");

        std::map<int, std::vector<int>> states;
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        const auto worker = [&] {
            for (std::size_t i = next++; i < calls.size(); i = next++) {
                const int call = calls[i];
                const fs::path folder = dir / ("killed" + std::to_string(call));
                fs::remove_all(folder);
                makeFolder(folder, start);
                const auto outsideBefore = outside(folder);
                const ScriptRun killed =
                    falls(two, folder, failing + " QEL_KILL_AT_FILE_CALL=" + std::to_string(call));
                const std::string recordLeft = readFile(folder / "save/global.dat");
                const std::string state = adventures(folder);
                const std::vector<int> found = adventuresIn(state, 2);
                const Found counts = countsOfAdventures(state);
                // A fall after the restart, with nothing failing (after the
                // run without failures: every later start meets a state of
                // that run's).
                std::string laterErrors, laterState;
                int later = 0;
                Found after = counts;
                ++after.entries;
                if (!*sequence.failures) {
                    const ScriptRun next = falls(one, folder, "");
                    later = next.status;
                    laterErrors = next.errors;
                    laterState = adventures(folder);
                    after = countsOfAdventures(laterState);
                }
                const auto left = outside(folder);
                fs::remove_all(folder);

                const std::lock_guard<std::mutex> hold(lock);
                SCOPED_TRACE("killed at call " + std::to_string(call) + "\n" + state);
                EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.errors;
                states[call] = found;
                EXPECT_EQ(counts.unloadable, 0);
                EXPECT_EQ(later, 0) << laterErrors;
                EXPECT_EQ(after.slots, counts.slots) << laterState;
                EXPECT_EQ(after.unloadable, 0) << laterState;
                EXPECT_EQ(after.entries, counts.entries + 1) << "the next fall lands\n"
                                                             << laterState;
                EXPECT_EQ(left, outsideBefore);
                if (sequence.fromSave) {
                    EXPECT_TRUE(recordLeft == record) << "the unread record, byte for byte";
                    // The start's adventure and entry beside the falls'.
                    int fallsPlayable = 0, fallsRanked = 0;
                    for (const int n : found) {
                        fallsPlayable += (n & 1) != 0;
                        fallsRanked += (n & 2) != 0;
                    }
                    EXPECT_EQ(counts.slots - fallsPlayable, before.slots);
                    EXPECT_EQ(counts.entries - fallsRanked, before.entries);
                    EXPECT_NE(state.find("rank kept\n"), std::string::npos);
                }
                ++points;
                const bool good =
                    found.size() == 2 && found[0] != 3 && found[1] != 3 && counts.unloadable == 0;
                loadable += good;
            }
        };
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) workers.emplace_back(worker);
        for (std::thread& t : workers) t.join();
        // Per adventure, in call order: never both, never lost once found,
        // never playable again once ranked.
        std::vector<int> reached(2, 0);
        for (const auto& [call, found] : states) {
            ASSERT_EQ(found.size(), 2u) << "killed at call " << call << ": a slot does not load";
            for (std::size_t n = 0; n < 2; ++n) {
                EXPECT_NE(found[n], 3) << "adventure " << n + 1 << " both playable and ranked, "
                                       << "killed at call " << call;
                EXPECT_GE(found[n], reached[n]) << "adventure " << n + 1 << " went back from "
                                                << reached[n] << ", killed at call " << call;
                reached[n] = std::max(reached[n], found[n]);
            }
        }
        // Killed at the last call, the run has left what it leaves whole.
        EXPECT_EQ(reached, sequence.whole);
        ++sequences;
    }
    std::printf(
        "failure sequences: %d; kill points: %d; runs loadable afterwards, each adventure "
        "playable or ranked once: %d\n",
        sequences, points, loadable);
    EXPECT_EQ(loadable, points);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SaveTreeAfterFailures,
                         ::testing::Range(0, static_cast<int>(std::size(kSequences))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char* c = kSequences[info.param].name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// From the opening, the first slot continued.
const std::string kContinue =
    "wait 5\npress Down\nwait 5\npress Enter\nwait 5\npress Enter\nuntil 300 scene SceneGame\n"
    "wait 10\n";

// A newer content: the shipped script package with one chunk more at its
// end, setting FILE_VERSION to `version` before the boot reads the record.
class NewerContent : public AddedChunk {
public:
    NewerContent(const fs::path& dir, const std::string& version)
        : AddedChunk(dir, "C.FILE_VERSION = " + version + "\n") {}
};

// The scripts may set FILE_VERSION to any value: whatever it holds, what
// the program saved is read back at the next start and continued, and the
// record with its ranking stays where it is. A newer content sets the
// version, before the boot reads the record.
TEST_F(SaveTree, AnAdventureSavedUnderAnyVersionTheScriptsSetIsContinuedAfterARestart) {
    for (const std::string version : {"100000", "2147483647"}) {
        SCOPED_TRACE(version);
        fs::remove_all(dir / "save");
        const NewerContent newer(dir, version);
        const ScriptRun first = runScript(
            "C_GetRanking():addData('kept', 7)\nC_GotoOpening()\n",
            "until 3000 scene SceneOpening\n" + kNewCharacter + "dump saved.txt\n" + kSaveAndQuit,
            kSeeded);
        ASSERT_EQ(first.status, 0) << first.errors;
        const ScriptRun next =
            runScript("", kToTheOpening + kContinue + "dump loaded.txt\n" + kSaveAndQuit, kSeeded);
        ASSERT_EQ(next.status, 0) << next.errors;
        const std::string saved = first.files.text("saved.txt");
        EXPECT_NE(saved.find("slot 1\n"), std::string::npos) << saved;
        EXPECT_EQ(next.files.text("loaded.txt"), saved);
        EXPECT_EQ(next.errors, "");
        EXPECT_FALSE(fs::exists(dir / "save/global.dat.bad"));
        std::vector<unsigned char> record;
        ASSERT_TRUE(File::readWhole((dir / "save/global.dat").string(), record,
                                    File::MODE_READ_SCRAMBLED, FILE_KEY));
        ASSERT_GE(record.size(), 4u);
        std::uint32_t written = 0;
        std::memcpy(&written, record.data(), 4);
        EXPECT_EQ(std::to_string(written), version);
        EXPECT_EQ(stateOf(dir), "slot 1 true\nrank kept\n");
    }
}

// A commit record of a slot that is not a plain file (here a folder)
// cannot be finished or removed: every save of the slot fails, saying
// which file stops it, and the last save continues.
TEST_F(SaveTree, ACommitRecordThatIsNoPlainFileIsNamedWhenItStopsASave) {
    const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
    fs::create_directories(dir / "save/data01/commit.lst/inside");
    const ScriptRun run = runScript(
        "", kToTheOpening + kContinue + "press S\nwait 6\npress Enter\nwait 6\nclose\n", kSeeded);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("save/data01/commit.lst"), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::is_directory(dir / "save/data01/commit.lst/inside"));
    fs::remove_all(dir / "save/data01/commit.lst");
    EXPECT_EQ(stateOf(dir), "slot 1 true\n");
}

// A slot folder the program cannot open (its listing refused, as a folder
// without permission refuses its user; the tests run as the superuser,
// whom permissions do not stop) is no new adventure's.
TEST_F(SaveTree, ASlotFolderThatCannotBeOpenedIsTakenByNoNewAdventure) {
    fs::create_directories(dir / "save/data01");
    writeFile(dir / "save/data01/log.txt", "somebody's");
    const ScriptRun run =
        runScript("", kNewGame + "dump first.txt\n" + kSaveAndQuit,
                  {.vars = kSeeded.vars + " QEL_FAIL_FILE_CALLS=list:save/data01:0"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.files.text("first.txt").find("slot 2\n"), std::string::npos)
        << run.files.text("first.txt");
    EXPECT_NE(run.errors.find("save/data01 cannot be opened"), std::string::npos) << run.errors;
    EXPECT_EQ(run.files.text("save/data01/log.txt"), "somebody's");
    EXPECT_EQ(stateOf(dir), "slot 2 true\n");
}

// An adventure begun and ended while the record cannot be written (made
// read-only here, as a full disc fails alike): the record on the disc
// never listed its slot nor got its entry, so its save must be found again
// at the next start rather than removed as an ended slot's leftovers.
TEST_F(SaveTree, AnAdventureThatFallsWhileTheRecordCannotBeWrittenIsPlayableAfterARestart) {
    const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
    ASSERT_EQ(saved.status, 0) << saved.errors;
    const fs::path record = dir / "save/global.dat";
    const auto writable = fs::status(record).permissions();
    fs::permissions(record, fs::perms::owner_read);
    const ScriptRun fallen = runScript(
        "local input = InputPlayer\n"
        "function InputPlayer(command, player)\n"
        "  local filled = input(command, player)\n"
        "  if floor == 1 and not player:isDead() then player:addLife(-99999) end\n"
        "  return filled\n"
        "end\n"
        "C_GotoOpening()\n",
        "until 3000 scene SceneOpening\n" + kNewCharacter +
            "wait 30\npress Enter\nuntil 300 scene SceneOpening\nclose\n",
        kSeeded);
    fs::permissions(record, writable);
    ASSERT_EQ(fallen.status, 0) << fallen.errors;
    const std::string state = stateOf(dir);
    const Found found = countsOf(state);
    EXPECT_EQ(found.unloadable, 0) << state;
    EXPECT_EQ(found.slots + found.entries, 2) << "the first adventure and the fallen one\n"
                                              << state;
    EXPECT_EQ(found.entries, 0) << state;
}

// From the opening, the first slot chosen to continue, refused: back to
// the opening's first menu.
const std::string kRefusedContinue =
    "wait 5\npress Down\nwait 5\npress Enter\nwait 5\npress Enter\nwait 30\npress Escape\n"
    "wait 10\n";

// A start whose reads of the record fail (an I/O error in the read, a
// refused open, no descriptor to spare), then a new adventure played and
// saved: the record is told of once, as a file that could not be opened
// and why, and left byte for byte (not set aside as damaged); its saves
// fail telling only the log; the new adventure's own save is made. The
// next start reads the record whole: the ranking entry is there, and both
// adventures.
TEST_F(SaveTree, ARecordThatCannotBeReadIsNeitherDamagedNorWrittenOver) {
    for (const char* rule : {"eio", "eacces", "emfile"}) {
        SCOPED_TRACE(rule);
        fs::remove_all(dir / "save");
        ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
        const std::string record = readFile(dir / "save/global.dat");
        const ScriptRun run = runScript(
            "", kNewGame + kSaveAndQuit,
            {.vars = kSeeded.vars + " QEL_FAIL_FILE_CALLS=" + rule + ":/save/global.dat:0"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(timesIn(run.errors, box(u8"グローバルデータファイルのオープンに失敗 : "
                                          u8"save/global.dat")),
                  1)
            << run.errors;
        EXPECT_EQ(timesIn(run.errors, box(u8"グローバルデータを保存できません")), 0) << run.errors;
        EXPECT_NE(run.errors.find("save: not saved, as save/global.dat could not be read"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(run.errors.find(reinterpret_cast<const char*>(u8"壊れています")),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(readFile(dir / "save/global.dat"), record) << "left byte for byte";
        EXPECT_FALSE(fs::exists(dir / "save/global.dat.bad"));
        EXPECT_EQ(stateOf(dir), "slot 2 true\nslot 1 true\nrank kept\n");
    }
}

// A newer program's record and slot met by the shipped one: both are
// refused with both versions and left byte for byte; the record's save
// says it cannot be made, and the newer slot cannot be continued or saved
// over. The shipped program's own new adventure is saved beside it, and
// back in the newer program the ranking and both adventures are there.
TEST_F(SaveTree, ANewerProgramsRecordAndSlotAreRefusedAndKeptByteForByte) {
    {
        const NewerContent newer(dir, "2147483647");
        ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
    }
    const auto newer = filesUnder(dir / "save");
    const ScriptRun shipped =
        runScript("", kToTheOpening + kRefusedContinue + kNewCharacter + kSaveAndQuit, kSeeded);
    ASSERT_EQ(shipped.status, 0) << shipped.errors;
    const std::string both = reinterpret_cast<const char*>(
        u8" セーブファイルバージョン:21474836.47 現行ファイルバージョン:1.09");
    for (const std::string& told :
         {box(u8"グローバルデータのファイルバージョンが未対応です") + both,
          box(u8"ゲームデータのファイルバージョンが未対応です") + both,
          box(u8"グローバルデータを保存できません : save/global.dat")})
        EXPECT_NE(shipped.errors.find(told), std::string::npos) << told << "\n" << shipped.errors;
    auto after = filesUnder(dir / "save");
    for (const auto& [name, bytes] : newer) {
        if (name == "Vornhaldeen.lock") continue;
        EXPECT_EQ(after[name], bytes) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "save/global.dat.bad"));
    EXPECT_TRUE(fs::exists(dir / "save/data02/player.dat")) << "the shipped adventure is saved";
    EXPECT_EQ(stateOf(dir), "slot 1 false\nslot 2 true\n");
    const NewerContent newerAgain(dir, "2147483647");
    EXPECT_EQ(stateOf(dir), "slot 2 true\nslot 1 true\nrank kept\n");
}

// A script ends a slot whose player file the run could not read, or found
// a newer version's (its continue refused), and saves the record twice.
// Read again at its end and still unread or newer, the slot is not ended
// by the record: its files stay byte for byte, now and at the next start,
// which lists it again, and every record of the run is saved. One read
// again whole at its end is ended as any other.
TEST_F(SaveTree, AnEndedSlotTheRunCouldNotReadIsLeftAndTheRecordSavesOn) {
    const std::string endIt =
        "local f = io.open('ended.txt', 'w')\n"
        "f:write('loaded ', tostring(C.SaveData:new_local(1):loadGame()), '\\n')\n"
        "C_GetSaveFileList():removeData(1)\n"
        "for _, name in ipairs({'first', 'second'}) do\n"
        "  C_GetRanking():addData(name, 7)\n"
        "  f:write(name, ' ', tostring(C.SaveData:new_local(0):saveGlobal()), '\\n')\n"
        "end\n"
        "f:close()\n"
        "C_EndGame()\n";
    const struct {
        const char* name;
        bool newer;
        const char* failures;  // QEL_FAIL_FILE_CALLS
        bool left;
        const char* next;  // what the next start finds
    } kCases[] = {
        {"a newer version's", true, "", true, "slot 1 false\n"},
        {"refused at every open", false, "eacces:/data01/player.dat:0", true,
         "slot 1 true\nrank kept\n"},
        {"an I/O error at every read", false, "eio:/data01/player.dat:0", true,
         "slot 1 true\nrank kept\n"},
        {"no descriptor at the first read", false, "emfile:/data01/player.dat:1", false,
         "rank kept\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "save");
        if (c.newer) {
            // A newer program's slot beside a record this one reads.
            {
                const NewerContent newer(dir, "2147483647");
                ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
            }
            fs::remove(dir / "save/global.dat");
        } else {
            ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
        }
        const auto before = filesUnder(dir / "save/data01");
        const ScriptRun run =
            runScript(endIt, "",
                      {.vars = std::string("QEL_FAIL_FILE_CALLS=") + c.failures, .frames = 100000});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.files.text("ended.txt"), "loaded false\nfirst true\nsecond true\n")
            << run.errors;
        EXPECT_FALSE(fs::exists(dir / "save/ended.lst"));
        if (c.left) {
            EXPECT_TRUE(fs::is_directory(dir / "save/data01") &&
                        filesUnder(dir / "save/data01") == before)
                << "the slot changed";
        } else {
            EXPECT_FALSE(fs::exists(dir / "save/data01/player.dat"));
        }
        std::string next = c.next;
        next += "rank first\nrank second\n";
        EXPECT_EQ(stateOf(dir), next);
        if (c.left) {
            EXPECT_TRUE(fs::is_directory(dir / "save/data01") &&
                        filesUnder(dir / "save/data01") == before)
                << "the next start changed it";
        }
    }
}

// A newer version's slot is judged by reading it back whole under its own
// version into records of their own: met in the middle of a game (a script
// continuing it, its player carrying a decorator whose script section the
// read runs through), the read leaves the running game as it was (its
// objects, their ids, the player the scripts hold), the file byte for
// byte, and the scripts' hook sees the file's own values go by.
TEST_F(SaveTree, ANewerSlotReadBackInTheMiddleOfAGameLeavesTheGameAsItWas) {
    const auto play = [&](bool readBack) {
        fs::remove_all(dir / "save");
        const std::string lua =
            "calls = {}\n"
            "function SerializeDecorator(c, d, s)\n"
            "  local v = s:num(7)\n"
            "  calls[#calls + 1] = (s:isRead() and 'read ' or 'write ') .. v ..\n"
            "      ' live ' .. tostring(C_GetPlayer() == player)\n"
            "  return true\n"
            "end\n"
            "local deco = C.CreateDecoLua()\n"
            "player:addDecorator(deco)\n"
            "local version = C.FILE_VERSION\n"
            "C.FILE_VERSION = 2147483647\n"
            "SaveGameNow()\n"
            "C.FILE_VERSION = version\n"
            "player:removeDecorator(deco)\n"
            "local newer = io.open('save/data01/player.dat', 'rb'):read('*a')\n" +
            std::string(readBack ? "local loaded = C.SaveData:new_local(1):loadGame()\n"
                                   "calls[#calls + 1] = 'loaded ' .. tostring(loaded) .. "
                                   "' same ' .. tostring(C_GetPlayer() == player)\n"
                                 : "") +
            "local kept = io.open('save/data01/player.dat', 'rb'):read('*a') == newer\n"
            "local f = io.open('calls.txt', 'w')\n"
            "f:write(table.concat(calls, '\\n'), '\\nkept ', tostring(kept), '\\n')\n"
            "f:close()\n"
            // The program ends at the fifth move, after the dump.
            "local moves, input = 1, InputPlayer\n"
            "function InputPlayer(command, p)\n"
            "  local filled = input(command, p)\n"
            "  if filled then moves = moves + 1 end\n"
            "  if moves == 5 then C_EndGame() end\n"
            "  return filled\n"
            "end\n";
        const ScriptRun run = runScript(onTheFirstMove(lua),
                                        "until 3000 scene SceneOpening\n" + kNewCharacter +
                                            presses({"Right", "Right", "Down", "Right"}) +
                                            "dump after.txt\n" + presses({"Left"}),
                                        kSeeded);
        EXPECT_EQ(run.status, 0) << run.errors;
        return std::make_pair(run.files.text("calls.txt"), run.files.text("after.txt"));
    };
    const auto [calls, played] = play(false);
    EXPECT_EQ(calls, "write 7 live true\nkept true\n");
    const auto [readCalls, readPlayed] = play(true);
    EXPECT_EQ(readCalls,
              "write 7 live true\nread 7 live true\nloaded false same true\nkept true\n");
    EXPECT_FALSE(played.empty());
    EXPECT_EQ(readPlayed, played) << "the game played on as it would have";
}

// A player file of random bytes, or a player or floor file cut short, is
// damaged: continuing it says so in a box naming the file (never a newer
// version's, never without the file), and the next save of a new
// adventure is made.
TEST_F(SaveTree, ADamagedSlotIsToldOfNamingItsFile) {
    ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
    std::string floor;
    for (const auto& entry : fs::directory_iterator(dir / "save/data01"))
        if (entry.path().extension() == ".dat" && entry.path().filename() != "player.dat")
            floor = entry.path().filename();
    ASSERT_FALSE(floor.empty());
    const fs::path kept = dir / "kept";
    fs::copy(dir / "save", kept, fs::copy_options::recursive);
    const auto plainOf = [](const fs::path& path) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(File::readWhole(path.string(), bytes, File::MODE_READ_SCRAMBLED, FILE_KEY));
        return std::string(bytes.begin(), bytes.end());
    };
    const auto putPlain = [](const fs::path& path, std::string bytes) {
        ScrambleBytes(FILE_KEY, bytes.size(), reinterpret_cast<unsigned char*>(bytes.data()));
        writeFile(path, bytes);
    };
    // Bytes of a fixed generator whose version field is far above the
    // program's, as random bytes mostly are.
    std::string noise(4096, '\0');
    std::uint32_t state = 2620507144u;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    std::uint32_t version = 0;
    std::memcpy(&version, noise.data(), 4);
    ASSERT_GT(version, 2147483647u);
    const struct {
        const char* name;
        std::string file;
        std::function<std::string(const std::string&)> spoil;
        const char8_t* told;
    } kCases[] = {
        {"random bytes", "player.dat", [&](const std::string&) { return noise; },
         u8"ゲームデータファイルが壊れています : save/data01/player.dat"},
        {"a cut player file", "player.dat",
         [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); },
         u8"ゲームデータファイルが壊れています : save/data01/player.dat"},
        {"a cut floor file", floor,
         [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "save");
        fs::copy(kept, dir / "save", fs::copy_options::recursive);
        const fs::path file = dir / "save/data01" / c.file;
        putPlain(file, c.spoil(plainOf(file)));
        const std::string told =
            c.told ? box(c.told)
                   : box(u8"ダンジョンデータファイルが壊れています : save/data01/") + c.file;
        const ScriptRun run =
            runScript("", kToTheOpening + kRefusedContinue + kNewCharacter + kSaveAndQuit, kSeeded);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find(told), std::string::npos) << told << "\n" << run.errors;
        EXPECT_EQ(run.errors.find(reinterpret_cast<const char*>(u8"未対応")), std::string::npos)
            << run.errors;
        EXPECT_EQ(stateOf(dir), "slot 2 true\nslot 1 false\nrank kept\n");
    }
}

// A continue that read the player file but met a damaged floor file goes
// back to the opening; the new adventure made next shows each of its
// first lines once (a continued adventure shows its log's last lines
// again, a new one never does).
TEST_F(SaveTree, ANewAdventureAfterAContinueCutByItsFloorShowsItsLinesOnce) {
    ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
    fs::path floor;
    for (const auto& entry : fs::directory_iterator(dir / "save/data01"))
        if (entry.path().extension() == ".dat" && entry.path().filename() != "player.dat")
            floor = entry.path();
    ASSERT_FALSE(floor.empty());
    fs::resize_file(floor, fs::file_size(floor) / 2);
    const ScriptRun run = runScript(
        "local line = C_MessageLine\n"
        "function C_MessageLine(text)\n"
        "  local f = io.open('shown.txt', 'ab') f:write(text) f:close()\n"
        "  return line(text)\n"
        "end\n"
        "C_GotoOpening()\n",
        "until 3000 scene SceneOpening\n" + kRefusedContinue + kNewCharacter + "wait 30\n" +
            kSaveAndQuit,
        kSeeded);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find(floor.filename().string()), std::string::npos) << run.errors;
    const std::string log = run.files.text("save/data02/log.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(run.files.text("shown.txt"), log);
}

// The ended slots' marker ends only the slots the record in place no
// longer lists: one naming the listed slot (left from another time, or
// put back beside the record) deletes nothing and goes; one longer than
// any the program writes (100,000 slots without folders) is not its own:
// refused at once, named, left alone, and nothing deleted.
TEST_F(SaveTree, AnEndedSlotsMarkerDeletesNoSlotTheRecordLists) {
    ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
    std::string many;
    for (int id = 10; id < 100010; ++id) many += "data" + std::to_string(id) + "\n";
    const struct {
        const char* name;
        std::string marker;
        bool refused;
    } kCases[] = {
        {"the listed slot", "data01\nend\n", false},
        {"the listed slot and one without a folder", "data07\ndata01\nend\n", false},
        {"100000 slots without folders", many + "end\n", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "save/ended.lst", c.marker);
        const ScriptRun run = runScript(kReadState, "", {.frames = 100000});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.files.text("state.txt"), "slot 1 true\nrank kept\n");
        EXPECT_EQ(fs::exists(dir / "save/ended.lst"), c.refused);
        EXPECT_EQ(run.errors.find("ended.lst") != std::string::npos, true) << run.errors;
        fs::remove(dir / "save/ended.lst");
    }
}

// FILE_VERSION keeps the settings' uint rule below 2^32 (-1 is 4294967295,
// -0.5 is 0) and refuses 2^32 and above, keeping the version: the
// adventure saves and continues after a restart, where 2^32 made the
// version 0 and every save failed.
TEST_F(SaveTree, AFileVersionPast32BitsIsRefusedAndTheAdventureSaves) {
    const ScriptRun run = runScript(
        "local f = io.open('version.txt', 'w')\n"
        "for _, v in ipairs({2^32, -1, -0.5}) do\n"
        "  local ok, e = pcall(function() C.FILE_VERSION = v end)\n"
        "  f:write(tostring(ok), ' ', ok and '' or tostring(e) .. ' ', C.FILE_VERSION, '\\n')\n"
        "end\n"
        "f:close()\n"
        "C.FILE_VERSION = 109\n"
        "C_GotoOpening()\n",
        "until 3000 scene SceneOpening\n" + kNewCharacter + kSaveAndQuit, kSeeded);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.files.text("version.txt"),
              "false value out of range in variable assignment: FILE_VERSION takes a number "
              "below 4294967296 109\n"
              "true 4294967295\n"
              "true 0\n");
    EXPECT_EQ(run.errors.find(reinterpret_cast<const char*>(u8"保存できません")), std::string::npos)
        << run.errors;
    EXPECT_EQ(stateOf(dir), "slot 1 true\n");
}

// A message log that cannot be written (its folder deleted under the
// running copy, which then makes nothing anywhere; or something other than
// a file at its name) is told of in one box, naming it, however many lines
// follow: a box at every line would stop the player at every message. The
// game goes on and, where the folder is there, saves.
TEST_F(SaveTree, ALogThatCannotBeWrittenIsToldOfOnceAndTheGameGoesOn) {
    const std::string told = box(u8"ログファイルに書き込めません : save/data01/log.txt");
    {
        SCOPED_TRACE("the save folder deleted under the running copy");
        const ScriptRun run = runScript(
            onTheFirstFloor("SaveGameNow()\n"
                            "os.execute('rm -rf save')\n"
                            "Say('one') Say('two') Say('three')\n"
                            "io.open('said.txt', 'w'):close()\n"
                            "C_EndGame()\n"),
            "until 3000 scene SceneOpening\n" + kNewCharacter + "press Right\nwait 30\n", kSeeded);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(run.files.has("said.txt"));
        // The first line lost tells in a box that the save folder went
        // away, naming it: the log tells nothing of its own, and the end's
        // saves (the game, the record) fail with a line in the log only.
        EXPECT_EQ(timesIn(run.errors, box(u8"セーブフォルダがなくなりました : save")), 1)
            << run.errors;
        EXPECT_EQ(timesIn(run.errors, "save: the save folder save went away"), 2) << run.errors;
        EXPECT_EQ(timesIn(run.errors, box(u8"フォルダ生成に失敗しました")), 0) << run.errors;
        EXPECT_FALSE(fs::exists(dir / "save")) << "nothing is made anywhere";
    }
    {
        SCOPED_TRACE("a folder at the log's name");
        fs::remove_all(dir / "save");
        const ScriptRun saved = runScript("", kNewGame + kSaveAndQuit, kSeeded);
        ASSERT_EQ(saved.status, 0) << saved.errors;
        const std::string player = readFile(dir / "save/data01/player.dat");
        fs::remove(dir / "save/data01/log.txt");
        fs::create_directory(dir / "save/data01/log.txt");
        // Continued, three steps and three looks where nothing lies, saved.
        const ScriptRun run = runScript(
            "", kToTheOpening + kContinue + presses({"Right", "G"}, 3) + kSaveAndQuit, kSeeded);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(timesIn(run.errors, told + reinterpret_cast<const char*>(
                                                 u8" (通常のファイルでないものがあります)\n")),
                  1)
            << run.errors;
        EXPECT_NE(readFile(dir / "save/data01/player.dat"), player) << "the steps were saved";
        EXPECT_TRUE(fs::is_directory(dir / "save/data01/log.txt"));
    }
}

// With the save folder deleted under the running copy, the game's menu
// says, in the player's language, that its quit saves nothing, and quits:
// one box tells of the folder, the log line tells what the quit does.
TEST_F(SaveTree, WithTheSaveFolderGoneTheMenusQuitSaysSoAndQuits) {
    const struct {
        const char* name;
        const char* config;
        std::string label;  // the menu's quit (Shift-JIS, as the scripts hold it)
        std::string said;   // the log's line
    } kLanguages[] = {
        {"Japanese", "", "終了する（セーブフォルダがないため記録されません）",
         "記録せずに終了する。"},
        {"English", "LOCALE = \"en\"\n", "Quit (the save folder is gone: nothing is saved)",
         "Quitting without saving."},
    };
    for (const auto& language : kLanguages) {
        SCOPED_TRACE(language.name);
        fs::remove_all(dir / "save");
        writeFile(dir / "config.txt", language.config);
        const ScriptRun run = runScript(
            "local say = Say\n"
            "function Say(text)\n"
            "  say(text)\n"
            "  local f = io.open('said.txt', 'ab') f:write(text, '\\n') f:close()\n"
            "end\n"
            "local menu = C_GetMenu\n"
            "function C_GetMenu(...)\n"
            "  local f = io.open('label.txt', 'wb')\n"
            "  f:write(Text(SaveFolderGone() and 'menu.quit_unsaved' or 'menu.quit')) f:close()\n"
            "  return menu(...)\n"
            "end\n" +
                onTheFirstFloor("os.execute('rm -rf save')\nSaveGameNow()\n"),
            "until 3000 scene SceneOpening\n" + kNewCharacter + "press Right\nwait 30\n" +
                kSaveAndQuit,
            kSeeded);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(timesIn(run.errors, box(u8"セーブフォルダがなくなりました : save")), 1)
            << run.errors;
        const std::string said = run.files.text("said.txt");
        EXPECT_TRUE(said.ends_with(language.said + "\n")) << said;
        EXPECT_EQ(run.files.text("label.txt"), language.label);
        EXPECT_FALSE(fs::exists(dir / "save")) << "nothing is made anywhere";
    }
    fs::remove(dir / "config.txt");
}

// A save folder moved to another disc while the program runs (a copy made
// there, the folder deleted here) is one that went away: the saves after
// it say so once, naming it, and write nothing anywhere.
TEST_F(SaveTree, ASaveFolderMovedToAnotherDiscIsNamedAsGoneOnce) {
    const fs::path away = "/dev/shm/qel-moved-save-" + std::to_string(::getpid());
    struct stat here {
    }, there{};
    if (::stat(dir.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no other disc at /dev/shm";
    fs::remove_all(away);
    const ScriptRun run = runScript(
        onTheFirstFloor("SaveGameNow()\n"
                        "os.execute('mv save " +
                        away.string() +
                        "')\n"
                        "SaveGameNow()\n"
                        "io.open('moved.txt', 'w'):close()\n"
                        "C_EndGame()\n"),
        "until 3000 scene SceneOpening\n" + kNewCharacter + "press Right\nwait 30\n", kSeeded);
    const bool moved = fs::exists(away / "data01/player.dat");
    fs::remove_all(away);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.files.has("moved.txt"));
    ASSERT_TRUE(moved) << "the first save went with the folder";
    EXPECT_EQ(timesIn(run.errors, box(u8"セーブフォルダがなくなりました : save")), 1) << run.errors;
    EXPECT_EQ(timesIn(run.errors, box(u8"フォルダ生成に失敗しました")), 0) << run.errors;
    EXPECT_FALSE(fs::exists(dir / "save")) << "nothing is made anywhere";
}

// A write the disc refuses for want of space (as QEL_FAIL_FILE_CALLS'
// "onto" fails it) is told as a write that failed, naming the file and the
// cause, in one box a save: the global record, the ended slots' marker,
// the player file and its floor. Nothing is called an open that failed.
TEST_F(SaveTree, AWriteWithNoSpaceNamesTheFileAndTheCauseOnceASave) {
    const std::string saveTwice =
        "local f = io.open('saved.txt', 'w')\n"
        "for i = 1, 2 do f:write(tostring(C.SaveData:new_local(0):saveGlobal()), '\\n') end\n"
        "f:close()\n"
        "C_EndGame()\n";
    const std::string noSpace =
        reinterpret_cast<const char*>(u8" (ディスクの空き容量が足りません)");
    const struct {
        const char* name;
        const char* failures;
        bool ended;  // slot 1 saved, then ended before the records
        const char8_t* told;
    } kCases[] = {
        {"the global record", "onto:/save/global.dat:0", false,
         u8"グローバルデータファイルの書き込みに失敗 : save/global.dat"},
        {"the ended slots' marker", "onto:/save/ended.lst:0", true,
         u8"グローバルデータファイルの書き込みに失敗 : save/ended.lst"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "save");
        ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
        const ScriptRun run =
            runScript((c.ended ? "C_GetSaveFileList():removeData(1)\n" : "") + saveTwice, "",
                      {.vars = std::string("QEL_FAIL_FILE_CALLS=") + c.failures, .frames = 100000});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.files.text("saved.txt"), "false\nfalse\n") << run.errors;
        EXPECT_EQ(timesIn(run.errors, box(c.told) + noSpace + "\n"), 2) << run.errors;
        EXPECT_EQ(run.errors.find(reinterpret_cast<const char*>(u8"オープンに失敗")),
                  std::string::npos)
            << run.errors;
    }
    const struct {
        const char* name;
        const char* failures;
        const char8_t* told;
    } kSlotCases[] = {
        {"the player file", "onto:/data01/player.dat.new:1",
         u8"ゲームデータファイルの書き込みに失敗 : save/data01/player.dat"},
        {"the floor file", "onto:/data01/floor1001.dat.new:1",
         u8"ダンジョンデータファイルの書き込みに失敗 : save/data01/floor1001.dat"},
    };
    for (const auto& c : kSlotCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "save");
        const ScriptRun run =
            runScript("", kNewGame + kSaveAndQuit,
                      {.vars = kSeeded.vars + " QEL_FAIL_FILE_CALLS=" + c.failures});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(timesIn(run.errors, box(c.told) + noSpace + "\n"), 1) << run.errors;
        EXPECT_EQ(run.errors.find(reinterpret_cast<const char*>(u8"オープンに失敗")),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(stateOf(dir), "slot 1 true\n") << "the next save was made";
    }
}

// The scripts' own file writers (a package, a floor's static file) follow
// the rule of io.open inside save/: the program alone writes there, by
// whatever name the folder is reached. Outside it they write as before.
TEST_F(SaveTree, AScriptsPackageOrFloorFileIsNeverWrittenIntoTheSaveFolder) {
    ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
    fs::create_directory_symlink(dir / "save", dir / "lnk");
    const auto before = filesUnder(dir / "save");
    const ScriptRun run = runScript(
        "local out = io.open('calls.txt', 'w')\n"
        "for _, p in ipairs({'save/', 'lnk/', '/proc/self/cwd/save/', ''}) do\n"
        "  local w = C.PackageWriter(p .. 'global.dat')\n"
        "  local good = w['.b32'](w)\n"
        "  w:close()\n"
        "  local floor = C_GetDungeon():saveStatic(p .. 'data01/cave001.dat', '')\n"
        "  out:write('[', p, '] ', tostring(good), ' ', tostring(floor), '\\n')\n"
        "end\n"
        "out:close()\n"
        "C_EndGame()\n",
        "", {.vars = "QEL_UNTHROTTLED=1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Outside save/ the package is written; no data01/ there takes the floor.
    EXPECT_EQ(run.files.text("calls.txt"),
              "[save/] false false\n[lnk/] false false\n[/proc/self/cwd/save/] false false\n"
              "[] true false\n");
    EXPECT_TRUE(filesUnder(dir / "save") == before) << "the save folder changed";
    EXPECT_TRUE(fs::is_regular_file(dir / "global.dat"));
}

// The saved adventures of slots 2 to n+1 (copies of slot 1), listed at the
// next start beside slot 1.
void copySlot(const fs::path& save, int last) {
    for (int id = 2; id <= last; ++id) {
        char name[16];
        std::snprintf(name, sizeof name, "data%02d", id);
        fs::copy(save / "data01", save / name, fs::copy_options::recursive);
    }
}

// A start's slot count and its ranking's texts, to state.txt; then whether
// the record saves again, with an entry "later", to saved.txt.
const std::string kCountStateAndSave =
    "local f = io.open('state.txt', 'w')\n"
    "f:write('slots ', C_GetSaveFileList():getDataNum(), '\\n')\n"
    "local r = C_GetRanking()\n"
    "for i = 0, r:getDataMax() - 1 do\n"
    "  local e = r:getData(i)\n"
    "  if e and e:getText() ~= '' then f:write('rank ', e:getText(), '\\n') end\n"
    "end\n"
    "f:close()\n"
    "r:addData('later', 3)\n"
    "f = io.open('saved.txt', 'w')\n"
    "f:write(tostring(C.SaveData:new_local(0):saveGlobal()))\n"
    "f:close()\n"
    "C_EndGame()\n";

// The slots that end between two records are named in the ended slots'
// marker, which a start takes of at most 1000 slots: the program never
// writes one it would refuse. Slots with a folder but no save need no
// naming (nothing of theirs is ever found again), however many a script
// makes and ends; at 1000 ended saves the record is saved and they go;
// at 1001 it is refused, saying so, and nothing is lost: the next start
// finds them and the ranking, and saves the record.
TEST_F(SaveTree, TheRecordNeverWritesAnEndedSlotsMarkerItWouldRefuse) {
    ASSERT_NO_FATAL_FAILURE(saveOneWithAnEntry(*this));
    const fs::path start = dir / "start-save";
    fs::copy(dir / "save", start, fs::copy_options::recursive);
    const struct {
        const char* name;
        int copies;       // saved slots 2.. beside slot 1
        const char* end;  // Lua ending the slots (`list` the slot list)
        bool saved;
        const char* after;  // what the next start finds
    } kCases[] = {
        {"1001 slots made and ended without a save", 1,
         "for i = 1, 1001 do\n"
         "  local id = list:newData('x')\n"
         "  C.SaveData:new_local(id):createDirectory(true)\n"
         "  list:removeData(id)\n"
         "end\n",
         true, "slots 1\nrank kept\nrank ended\n"},
        {"1000 saved slots ended", 1001, "for id = 2, 1001 do list:removeData(id) end\n", true,
         "slots 1\nrank kept\nrank ended\n"},
        {"1001 saved slots ended", 1002, "for id = 2, 1002 do list:removeData(id) end\n", false,
         "slots 1002\nrank kept\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "save");
        fs::copy(start, dir / "save", fs::copy_options::recursive);
        copySlot(dir / "save", c.copies);
        const ScriptRun run =
            runScript(std::string("local list = C_GetSaveFileList()\n") + c.end +
                          "C_GetRanking():addData('ended', 5)\n"
                          "local f = io.open('saved.txt', 'w')\n"
                          "f:write(tostring(C.SaveData:new_local(0):saveGlobal()))\n"
                          "f:close()\n"
                          "C_EndGame()\n",
                      "", {.frames = 100000});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.files.text("saved.txt"), c.saved ? "true" : "false") << run.errors;
        EXPECT_EQ(run.errors.find(box(u8"グローバルデータを保存できません : save/global.dat")) !=
                      std::string::npos,
                  !c.saved)
            << run.errors;
        EXPECT_EQ(run.errors.find("not a list of ended slots the program wrote"), std::string::npos)
            << run.errors;
        // The next start finds them, and the record saves again.
        const ScriptRun next = runScript(kCountStateAndSave, "", {.frames = 100000});
        ASSERT_EQ(next.status, 0) << next.errors;
        EXPECT_EQ(next.files.text("state.txt"), c.after);
        EXPECT_EQ(next.errors.find("ended.lst"), std::string::npos) << next.errors;
        EXPECT_EQ(next.files.text("saved.txt"), "true") << next.errors;
        EXPECT_FALSE(fs::exists(dir / "save/ended.lst"));
    }
}

}  // namespace
}  // namespace qel
