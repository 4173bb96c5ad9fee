// The save folder against a hostile tree and hard stops, through the real
// program: a slot folder linked elsewhere, dungeon names that pair a lead
// byte with a control byte, a damaged slot list, and kills at every file
// call of an adventure's end, of a new adventure's first save and of two
// falls in a row.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/file/file.h"
#include "engine/file/scramble_bytes.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), folder).string()] = readText(entry.path());
    return files;
}

const std::string kToTheOpening = "until 12000 ready\npress Enter\nuntil 300 scene SceneOpening\n";
// From the opening to the game: a new adventurer, every choice the first.
const std::string kNewCharacter =
    "wait 5\npress Enter\nwait 5\npress Enter\nwait 5\npress Enter\nwait 5\n"
    "press Enter\nwait 5\npress Enter\nwait 5\npress Enter\nuntil 300 scene SceneGame\nwait 10\n";
const std::string kNewGame = kToTheOpening + kNewCharacter;
// The game's menu: save and end the program.
const std::string kSaveAndQuit = "press S\nwait 6\npress Enter\nwait 6\nuntil 600 scene Nowhere\n";
const std::string kEnv = "SDL_VIDEODRIVER=dummy QEL_UNTHROTTLED=1 QEL_SEED=5";

// Lua that marks the trace file (when traced) with a line of its own.
const std::string kMark =
    "local function mark(text)\n"
    "  local path = os.getenv('QEL_FILE_TRACE')\n"
    "  if not path then return end\n"
    "  local f = io.open(path, 'a') f:write('-- ', text, '\\n') f:close()\n"
    "end\n";

// What a start finds: each listed slot (id, whether it loads) and the
// ranking's texts, written to state.txt; then the program ends.
const std::string kReadState =
    "local f = io.open('state.txt', 'w')\n"
    "local list = C_GetSaveFileList()\n"
    "for i = 0, list:getDataNum() - 1 do\n"
    "  local id = list:getId(i)\n"
    "  f:write('slot ', id, ' ', tostring(C.SaveData:new_local(id):loadGame()), '\\n')\n"
    "end\n"
    "local r = C_GetRanking()\n"
    "for i = 0, r:getDataMax() - 1 do\n"
    "  local e = r:getData(i)\n"
    "  if e and e:getText() ~= '' then f:write('rank ', e:getText(), '\\n') end\n"
    "end\n"
    "f:close()\n"
    "C_EndGame()\n";

struct SaveTree : ::testing::Test {
    test::ScratchFolder scratch;
    const fs::path& dir = scratch.path();

    // A run folder: the sample content's data (linked) and what `save`
    // holds (copied), or nothing.
    void makeFolder(const fs::path& folder, const fs::path& save = {}) {
        fs::create_directories(folder);
        if (!fs::exists(dir / "data"))
            fs::copy(QEL_GAME_DATA, dir / "data", fs::copy_options::recursive);
        if (folder != dir) fs::create_directory_symlink(dir / "data", folder / "data");
        if (!save.empty()) fs::copy(save, folder / "save", fs::copy_options::recursive);
    }

    // The program's exit code (as the shell gives it: 128 + the signal for
    // a kill); its error output in `errors`.
    int run(const fs::path& folder, const std::string& env, std::string& errors,
            int frames = 20000) {
        const fs::path err = folder / "stderr.txt";
        const std::string command = "cd '" + folder.string() + "' && env " + env +
                                    " SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR='" + folder.string() +
                                    "' QEL_EXIT_AFTER_FRAMES=" + std::to_string(frames) + " '" +
                                    QEL_GAME_PROGRAM "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        errors = readText(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // state.txt of a start in `folder`.
    std::string stateOf(const fs::path& folder) {
        writeText(folder / "check.lua", kReadState);
        std::string errors;
        EXPECT_EQ(run(folder, "SDL_VIDEODRIVER=dummy QEL_START_SCRIPT=check.lua", errors, 100000),
                  0)
            << errors;
        return readText(folder / "state.txt");
    }

    void SetUp() override { makeFolder(dir); }
};

TEST_F(SaveTree, ASlotFolderLinkedElsewhereIsLeftUntouchedByANewAdventureAndAStart) {
    // Somebody's folder, holding no player file, where slot 1's would be.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    for (const char* name : {"notes.txt", "cave001.dat", "player.dat.new", ".player.dat.1.0.tmp",
                             "log.txt", "commit.lst"})
        writeText(outside / name, std::string("kept: ") + name);
    fs::create_directories(dir / "save");
    fs::create_directory_symlink(outside, dir / "save/data01");
    const auto before = filesUnder(outside);

    writeText(dir / "keys.txt", kNewGame + "dump first.txt\n" + kSaveAndQuit);
    std::string errors;
    ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt", errors), 0) << errors;
    EXPECT_NE(readText(dir / "first.txt").find("slot 2\n"), std::string::npos)
        << "the linked number is taken by no adventure\n"
        << readText(dir / "first.txt");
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

TEST_F(SaveTree, DungeonNamesPairingALeadByteWithALineFeedAreRefusedAndTheLastSaveContinues) {
    // Lua's "\129" and "\224" are the Shift-JIS lead bytes 0x81 and 0xE0.
    for (const char* tag : {"\\129\\ncave", "\\224\\nend"}) {
        SCOPED_TRACE(tag);
        fs::remove_all(dir / "save");
        writeText(dir / "start.lua",
                  "local input = InputPlayer\n"
                  "local done = false\n"
                  "function InputPlayer(command, player)\n"
                  "  local filled = input(command, player)\n"
                  "  if not done and floor == 1 then\n"
                  "    done = true\n"
                  "    C_GetDungeon():setTag('" +
                      std::string(tag) +
                      "')\n"
                      "    local f = io.open('saved.txt', 'w')\n"
                      "    f:write(tostring(SaveGameNow()))\n"
                      "    f:close()\n"
                      "  end\n"
                      "  return filled\n"
                      "end\n"
                      "C_GotoOpening()\n");
        writeText(dir / "keys.txt", "until 3000 scene SceneOpening\n" + kNewCharacter + "close\n");
        std::string errors;
        ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt QEL_START_SCRIPT=start.lua", errors),
                  0)
            << errors;
        EXPECT_EQ(readText(dir / "saved.txt"), "false");
        EXPECT_NE(errors.find("(0x0A)"), std::string::npos) << errors;
        // The floor saved as the content made it continues.
        EXPECT_EQ(stateOf(dir), "slot 1 true\n");
        std::vector<std::string> staged;
        for (const auto& entry : fs::directory_iterator(dir / "save/data01"))
            if (entry.path().extension() == ".new") staged.push_back(entry.path().filename());
        EXPECT_TRUE(staged.empty());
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
    writeText(dir / "keys.txt", kNewGame + kSaveAndQuit);
    std::string errors;
    ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt", errors), 0) << errors;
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
    writeText(dir / "save/global.dat", bytes);

    EXPECT_EQ(stateOf(dir), "slot 1 true\n");
}

// One operation killed at each of its file calls in turn: `prepare` makes
// the folder it starts from, `env` runs it (a start script marks its
// beginning and end in the trace), `judge` names the state a start then
// finds ("old", "new", or what else). Returns the calls covered and the
// runs that left the old or the new state.
struct Sweep {
    int calls = 0;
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

template <class Judge>
Sweep sweep(SaveTree& test, const fs::path& start, const std::string& env, Judge judge) {
    const fs::path traced = test.dir / "traced";
    test.makeFolder(traced, start);
    fs::copy(test.dir / "start.lua", traced / "start.lua");
    if (fs::exists(test.dir / "keys.txt")) fs::copy(test.dir / "keys.txt", traced / "keys.txt");
    std::string errors;
    EXPECT_EQ(test.run(traced, env + " QEL_FILE_TRACE=trace.txt", errors), 0) << errors;
    const std::string trace = readText(traced / "trace.txt");
    const std::vector<int> calls = callsBetweenMarks(trace);
    EXPECT_FALSE(calls.empty()) << trace;
    if (const std::size_t begin = trace.find("-- begin"); begin != std::string::npos)
        std::printf("%s", trace.substr(begin).c_str());
    EXPECT_EQ(judge(test.stateOf(traced), traced), "new") << "the operation run whole";

    Sweep result;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    const auto worker = [&] {
        for (std::size_t i = next++; i < calls.size(); i = next++) {
            const int call = calls[i];
            const fs::path folder = test.dir / ("killed" + std::to_string(call));
            test.makeFolder(folder, start);
            fs::copy(test.dir / "start.lua", folder / "start.lua");
            if (fs::exists(test.dir / "keys.txt"))
                fs::copy(test.dir / "keys.txt", folder / "keys.txt");
            std::string killedErrors;
            const int code = test.run(
                folder, env + " QEL_KILL_AT_FILE_CALL=" + std::to_string(call), killedErrors);
            const std::string state = judge(test.stateOf(folder), folder);
            const std::lock_guard<std::mutex> hold(lock);
            EXPECT_EQ(code, 128 + SIGKILL) << "killed at call " << call << "\n" << killedErrors;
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

TEST_F(SaveTree, AKillAtAnyFileCallOfAnAdventuresEndLeavesItGoingOnOrEnded) {
    // A saved adventure in slot 1.
    writeText(dir / "keys.txt", kNewGame + kSaveAndQuit);
    std::string errors;
    ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt", errors), 0) << errors;
    const fs::path start = dir / "start-save";
    fs::copy(dir / "save", start, fs::copy_options::recursive);
    fs::remove(start / "Vornhaldeen.lock");
    fs::remove(dir / "keys.txt");
    // Its end as the game's end plays it: the ranking entry, then the slot.
    writeText(dir / "start.lua", kMark +
                                     "C.CURRENT_PLAYER_ID = 1\n"
                                     "mark('begin')\n"
                                     "C_GetRanking():addData('fallen', 77)\n"
                                     "EndSlot()\n"
                                     "mark('end')\n"
                                     "C_EndGame()\n");
    const auto judge = [](const std::string& state, const fs::path& folder) -> std::string {
        const bool folderLeft = fs::exists(folder / "save/data01");
        if (state == "slot 1 true\n") return "old";
        if (state == "rank fallen\n" && !folderLeft) return "new";
        return state + (folderLeft ? "(data01 left)" : "");
    };
    const Sweep end =
        sweep(*this, start, "SDL_VIDEODRIVER=dummy QEL_START_SCRIPT=start.lua", judge);
    std::printf("adventure's end: %d file calls killed, %d left a loadable state (%d going on)\n",
                end.calls, end.loadable, end.old);
    EXPECT_GT(end.calls, 3);
    EXPECT_EQ(end.loadable, end.calls);
}

TEST_F(SaveTree, AKillAtAnyFileCallOfANewAdventuresFirstSaveLeavesNoSlotThatCannotLoad) {
    // Slot 1 saved and a ranking entry; the new adventure takes slot 2.
    writeText(dir / "keys.txt", kNewGame + kSaveAndQuit);
    std::string errors;
    ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt", errors), 0) << errors;
    const fs::path start = dir / "start-save";
    fs::copy(dir / "save", start, fs::copy_options::recursive);
    fs::remove(start / "Vornhaldeen.lock");
    writeText(dir / "start.lua", kMark +
                                     "local newSlot, saveNow = NewSlot, SaveGameNow\n"
                                     "local first = true\n"
                                     "function NewSlot(name) mark('begin') newSlot(name) end\n"
                                     "function SaveGameNow()\n"
                                     "  local saved = saveNow()\n"
                                     "  if first then first = false mark('end') end\n"
                                     "  return saved\n"
                                     "end\n"
                                     "C_GotoOpening()\n");
    writeText(dir / "keys.txt", "until 3000 scene SceneOpening\n" + kNewCharacter + "close\n");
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
        sweep(*this, start, kEnv + " QEL_INPUT_SCRIPT=keys.txt QEL_START_SCRIPT=start.lua", judge);
    std::printf(
        "new adventure's first save: %d file calls killed, %d left a loadable state (%d without "
        "it)\n",
        first.calls, first.loadable, first.old);
    EXPECT_GT(first.calls, 5);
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

// Two adventurers fall in one run as the game plays a fall (the log's
// line, the ranking, the slot's end, Enter back to the opening), killed at
// each file call from the first fall to the program's end. Each adventure
// is then either a slot that loads or a ranking entry, never both, never
// neither; nothing outside save/ changes; and a fall after the restart
// lands in the ranking beside what was there.
TEST_F(SaveTree, AKillAnywhereInTwoFallsInARowLeavesEachAdventurePlayableOrRankedOnce) {
    // Every adventurer falls at its first look at the first floor.
    writeText(dir / "fall.lua", kMark +
                                    "local input = InputPlayer\n"
                                    "local marked = false\n"
                                    "function InputPlayer(command, player)\n"
                                    "  local filled = input(command, player)\n"
                                    "  if floor == 1 and not player:isDead() then\n"
                                    "    if not marked then marked = true mark('begin') end\n"
                                    "    player:addLife(-99999)\n"
                                    "  end\n"
                                    "  return filled\n"
                                    "end\n"
                                    "C_GotoOpening()\n");
    const std::string fall = kNewCharacter + "wait 30\npress Enter\nuntil 300 scene SceneOpening\n";
    writeText(dir / "two.txt", "until 3000 scene SceneOpening\n" + fall + fall + "close\n");
    writeText(dir / "one.txt", "until 3000 scene SceneOpening\n" + fall + "close\n");
    const std::string env = kEnv + " QEL_START_SCRIPT=fall.lua";

    const auto prepare = [&](const fs::path& folder) {
        makeFolder(folder);
        for (const char* name : {"fall.lua", "two.txt", "one.txt"})
            fs::copy(dir / name, folder / name);
    };
    // What lies outside save/, the program's own output files aside.
    const auto outside = [](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& [name, bytes] : filesUnder(folder))
            if (!name.starts_with("save/") && !name.starts_with("data/") && name != "stderr.txt" &&
                name != "state.txt" && name != "check.lua" && name != "trace.txt")
                files[name] = bytes;
        return files;
    };

    const fs::path traced = dir / "traced";
    prepare(traced);
    std::string errors;
    ASSERT_EQ(run(traced, env + " QEL_INPUT_SCRIPT=two.txt QEL_FILE_TRACE=trace.txt", errors), 0)
        << errors;
    const std::string trace = readText(traced / "trace.txt");
    const std::vector<int> calls = callsBetweenMarks(trace);
    ASSERT_GT(calls.size(), 10u) << trace;
    const Found whole = countsOf(stateOf(traced));
    EXPECT_EQ(whole.slots, 0);
    EXPECT_EQ(whole.entries, 2) << "both falls ranked";

    // The states in the order the run passes them: the first adventure
    // going on, ranked, then the second going on, ranked; -1 for any other.
    const auto stageOf = [](const Found& found) {
        const std::pair<int, int> kStages[] = {{1, 0}, {0, 1}, {1, 1}, {0, 2}};
        for (int i = 0; i < 4; ++i)
            if (kStages[i] == std::pair(found.slots, found.entries)) return i;
        return -1;
    };
    std::map<int, int> stages;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    const auto worker = [&] {
        for (std::size_t i = next++; i < calls.size(); i = next++) {
            const int call = calls[i];
            const fs::path folder = dir / ("killed" + std::to_string(call));
            prepare(folder);
            const auto before = outside(folder);
            std::string killedErrors;
            const int code =
                run(folder,
                    env + " QEL_INPUT_SCRIPT=two.txt QEL_KILL_AT_FILE_CALL=" + std::to_string(call),
                    killedErrors);
            const std::string state = stateOf(folder);
            const Found found = countsOf(state);
            // A fall after the restart.
            std::string laterErrors;
            const int later = run(folder, env + " QEL_INPUT_SCRIPT=one.txt", laterErrors);
            const std::string laterState = stateOf(folder);
            const Found after = countsOf(laterState);
            const auto left = outside(folder);

            const std::lock_guard<std::mutex> hold(lock);
            SCOPED_TRACE("killed at call " + std::to_string(call) + "\n" + state);
            EXPECT_EQ(code, 128 + SIGKILL) << killedErrors;
            EXPECT_EQ(found.unloadable, 0);
            stages[call] = stageOf(found);
            EXPECT_GE(stages[call], 0) << found.slots << " slots, " << found.entries << " entries";
            EXPECT_EQ(later, 0) << laterErrors;
            EXPECT_EQ(after.slots, found.slots) << laterState;
            EXPECT_EQ(after.unloadable, 0) << laterState;
            EXPECT_EQ(after.entries, found.entries + 1) << "the next fall lands\n" << laterState;
            EXPECT_EQ(left, before);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
    // A state never comes back once a later one was reached: a ranked
    // adventure found playable again would show as the first after the second.
    int reached = 0;
    for (const auto& [call, stage] : stages) {
        EXPECT_GE(stage, reached) << "killed at call " << call;
        reached = std::max(reached, stage);
    }
    EXPECT_EQ(reached, 3);
}

// An adventure begun and ended while the record cannot be written (made
// read-only here, as a full disc fails alike): the record on the disc
// never listed its slot nor got its entry, so its save must be found again
// at the next start rather than removed as an ended slot's leftovers.
TEST_F(SaveTree, AnAdventureThatFallsWhileTheRecordCannotBeWrittenIsPlayableAfterARestart) {
    writeText(dir / "keys.txt", kNewGame + kSaveAndQuit);
    std::string errors;
    ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt", errors), 0) << errors;
    writeText(dir / "fall.lua",
              "local input = InputPlayer\n"
              "function InputPlayer(command, player)\n"
              "  local filled = input(command, player)\n"
              "  if floor == 1 and not player:isDead() then player:addLife(-99999) end\n"
              "  return filled\n"
              "end\n"
              "C_GotoOpening()\n");
    writeText(dir / "keys.txt", "until 3000 scene SceneOpening\n" + kNewCharacter +
                                    "wait 30\npress Enter\nuntil 300 scene SceneOpening\nclose\n");
    const fs::path record = dir / "save/global.dat";
    const auto writable = fs::status(record).permissions();
    fs::permissions(record, fs::perms::owner_read);
    ASSERT_EQ(run(dir, kEnv + " QEL_INPUT_SCRIPT=keys.txt QEL_START_SCRIPT=fall.lua", errors), 0)
        << errors;
    fs::permissions(record, writable);
    const std::string state = stateOf(dir);
    const Found found = countsOf(state);
    EXPECT_EQ(found.unloadable, 0) << state;
    EXPECT_EQ(found.slots + found.entries, 2) << "the first adventure and the fallen one\n"
                                              << state;
    EXPECT_EQ(found.entries, 0) << state;
}

}  // namespace
}  // namespace qel
