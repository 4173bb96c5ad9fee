/*
 * Builds the sh command line that launches the game program with its start script, input script
 * and environment, then either runs it to its end through std::system or forks it and hands back
 * the pid. prepare writes the scripts into a per-run folder under harness_, numbered by the atomic
 * runs_ counter, and deletes beforehand every file the input script will write. runScript then
 * reads the error output, wraps the run's folder and the shot names, and deletes the per-run
 * folder. The functions at the end only assemble key and Lua script text.
 */
#include "tests/platform/main/run_script.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/image/image_loader.h"

namespace qel::test {
namespace {

// A word for sh, quoted.
std::string quoted(const std::string& word) {
    // Inside single quotes sh takes every character literally, so each quote in the word closes
    // the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The files the input script's lines write ("shot", "dump", "texts"), and
// of those the shots.
void outputsOf(const std::string& keys, std::vector<std::string>& written,
               std::vector<std::string>& shots) {
    std::istringstream lines(keys);
    for (std::string line; std::getline(lines, line);) {
        // Strips the carriage return of a CRLF script so it does not end up in a file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || (command != "shot" && command != "dump" && command != "texts"))
            continue;
        // The argument is the rest of the line after the command word, past spaces and tabs, so
        // inner spaces stay in it: "shot  my title.png" gives "my title.png". A command with no
        // argument writes nothing and is skipped.
        const std::size_t at = line.find_first_not_of(" \t", line.find(command) + command.size());
        if (at == std::string::npos) continue;
        written.push_back(line.substr(at));
        if (command == "shot") shots.push_back(written.back());
    }
}

int statusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Reported the way shells do: a run killed by SIGKILL (9) gives 137. A status that is neither
    // an exit nor a signal gives -1.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

SurfacePtr readPicture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return ImageLoader::decode(bytes, 0);
}

bool RunFiles::has(const std::string& name) const {
    return std::filesystem::exists(path(name));
}

std::string RunFiles::text(const std::string& name) const {
    return readFile(path(name));
}

SurfacePtr Screens::operator[](const std::string& name) const {
    for (const std::string& taken : names_)
        if (taken == name) return readPicture(folder_ / name);
    return nullptr;
}

std::string StartedRun::errors() const {
    return readFile(errorsFile);
}

void ProgramTest::SetUp() {
    std::filesystem::copy(QEL_GAME_DATA, dir / "data", std::filesystem::copy_options::recursive);
}

void ProgramTest::TearDown() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A relative path, so it lands under the working directory of the test program.
    const std::filesystem::path kept = std::filesystem::path("screens") / test->name();
    std::error_code ignored;
    // Errors are ignored, so a missing folder copies nothing. Only .png files at the top level of
    // the folder are kept, and screens/<test> is made only once one is found.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        if (entry.path().extension() != ".png") continue;
        std::filesystem::create_directories(kept, ignored);
        std::filesystem::copy_file(entry.path(), kept / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

std::filesystem::path ProgramTest::copyFolder(const std::string& name) const {
    const std::filesystem::path folder = dir / name;
    std::filesystem::create_directories(folder);
    std::filesystem::copy(QEL_GAME_DATA, folder / "data", std::filesystem::copy_options::recursive);
    return folder;
}

ProgramTest::Launch ProgramTest::prepare(const std::string& start, const std::string& keys,
                                         RunEnv& env) {
    // env is taken by reference so the caller sees the folder and program actually used; runScript
    // builds RunFiles and Screens from that folder.
    if (env.folder.empty()) env.folder = dir;
    if (env.program.empty()) env.program = QEL_GAME_PROGRAM;
    // runs_ is atomic, so runs started from several threads get distinct folders 0, 1, 2 and so
    // on.
    const std::filesystem::path own = harness_.path() / std::to_string(runs_++);
    std::filesystem::create_directories(own);
    // No session bus: without one the desktop libraries fork a child that
    // looks for dbus-launch along the PATH, a child of the game's own name
    // until it finds the program (a test looking for the window system's
    // box among the game's children would take it for the box; on a loaded
    // machine it lives long enough to be seen).
    std::string line =
        "cd " + quoted(env.folder.string()) + " && exec env " + env.video +
        " SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=" +
        quoted(dir.string()) + " QEL_EXIT_AFTER_FRAMES=" + std::to_string(env.frames);
    if (!start.empty()) {
        writeFile(own / "start.lua", start);
        line += " QEL_START_SCRIPT=" + quoted((own / "start.lua").string());
    }
    if (!keys.empty()) {
        writeFile(own / "keys.txt", keys);
        line += " QEL_INPUT_SCRIPT=" + quoted((own / "keys.txt").string());
        std::vector<std::string> written, shots;
        outputsOf(keys, written, shots);
        std::error_code ignored;
        // Shots are among the written names, so a stale shot or dump from an earlier run cannot
        // pass for this run's output.
        for (const std::string& name : written) std::filesystem::remove(env.folder / name, ignored);
    }
    const std::filesystem::path errors = own / "stderr.txt";
    // vars come after the fixed variables, so env lets them override those. runAs goes just before
    // the program, and stderr goes into the per-run folder, not the run's folder.
    line += " " + env.vars + " " + env.runAs + " " + quoted(env.program.string()) + " 2>" +
            quoted(errors.string());
    return {line, errors};
}

ScriptRun ProgramTest::runScript(const std::string& start, const std::string& keys, RunEnv env) {
    const Launch launch = prepare(start, keys, env);
    // std::system returns a wait status, which statusOf turns into an exit code.
    const int status = statusOf(std::system(launch.command.c_str()));
    std::vector<std::string> written, shots;
    // Parsed again to recover the shot names for Screens.
    outputsOf(keys, written, shots);
    ScriptRun run{status, readFile(launch.errorsFile), RunFiles(env.folder),
                  Screens(env.folder, std::move(shots))};
    // What the run was given and said is kept in `run`: a kill sweep makes
    // thousands.
    std::error_code ignored;
    // Comes only after the error output has been read into run; the scripts and stderr.txt go with
    // the folder.
    std::filesystem::remove_all(launch.errorsFile.parent_path(), ignored);
    return run;
}

StartedRun ProgramTest::startScript(const std::string& start, const std::string& keys, RunEnv env) {
    const Launch launch = prepare(start, keys, env);
    const pid_t pid = fork();
    if (pid == 0) {
        // Because the command ends in exec env, the shell is replaced by env and env by the
        // program, so pid ends up as the game itself. _exit keeps a failed exec from running the
        // parent's exit handlers.
        execl("/bin/sh", "sh", "-c", launch.command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        std::abort();
    }
    return {pid, launch.errorsFile};
}

std::string presses(std::initializer_list<const char*> keys, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        for (const char* key : keys) text += std::string("press ") + key + "\nwait 6\n";
    return text;
}

namespace {

// A start script that goes straight to the opening and runs `lua` once, at
// the first input on the first floor that meets `condition`.
std::string onceOnTheFirstFloor(const std::string& condition, const std::string& lua) {
    // Wraps the InputPlayer already defined and always returns its result. condition is pasted
    // directly before "not done", so it must be empty or end in "and ", as "filled and " does.
    return "local input = InputPlayer\n"
           "local done = false\n"
           "function InputPlayer(command, player)\n"
           "  local filled = input(command, player)\n"
           "  if " +
           condition +
           "not done and floor == 1 then\n"
           "    done = true\n" +
           lua +
           "  end\n"
           "  return filled\n"
           "end\n"
           "C_GotoOpening()\n";
}

}  // namespace

std::string onTheFirstFloor(const std::string& lua) {
    return onceOnTheFirstFloor("", lua);
}

std::string onTheFirstMove(const std::string& lua) {
    return onceOnTheFirstFloor("filled and ", lua);
}

std::string namesTheFloorAndSaves(const std::string& tag) {
    // tag is pasted between single Lua quotes. pcall catches setTag's error so its message is
    // written to named.txt instead of stopping the script before the save.
    return onTheFirstFloor(
        "    local d = C_GetDungeon()\n"
        "    local named, why = pcall(d.setTag, d, '" +
        tag +
        "')\n"
        "    local n = io.open('named.txt', 'w')\n"
        "    n:write(named and 'named' or why)\n"
        "    n:close()\n"
        "    local f = io.open('saved.txt', 'w')\n"
        "    f:write(tostring(SaveGameNow()))\n"
        "    f:close()\n");
}

}  // namespace qel::test
