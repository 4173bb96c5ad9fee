// Dungeon names through a slot's grouped commit: the input is a dungeon name
// (the bytes after the first, which gives the floor number). The name is
// checked as a save checks it; a refused name must hold a byte that cannot
// stand in a file name or in the commit record, and an accepted one must
// commit: the player file and the floor file read back with what was staged,
// also after the next access finishes or clears whatever the commit left.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/file/file.h"
#include "game/shell/save/slot_commit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool holdsForbiddenByte(std::string_view name) {
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '/') return true;
    }
    return false;
}

std::string readBack(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!qel::File::readWhole(path, bytes)) return "<unreadable>";
    return {bytes.begin(), bytes.end()};
}

bool stage(SlotCommit& commit, const std::string& name, const std::string& text) {
    qel::File file(commit.stagePath(name), qel::File::MODE_WRITE);
    if (!file.write(text.data(), text.size()) || !file.close()) return false;
    commit.staged(name);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qel::fuzz;
    InputReader input(data, size);
    const int floor = input.byte();
    const std::string tag(input.rest());
    const std::string fault = SlotCommit::nameFault(tag);
    if (holdsForbiddenByte(tag)) require(!fault.empty(), "a control byte or '/' is refused");
    if (!fault.empty()) return 0;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qel_fuzz_commit_" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    char number[8];
    std::snprintf(number, sizeof number, "%03d", floor);
    const std::string floorName = tag + number + ".dat";
    {
        SlotCommit commit(folder.string());
        require(stage(commit, "player.dat", "player"), "the player file stages");
        // An accepted name names a file of the folder (it may still be one
        // the file system cannot make, such as a name too long).
        if (stage(commit, floorName, "floor:" + tag)) {
            require(commit.commit(), "an accepted name commits");
            require(SlotCommit::recover(folder.string()), "and the next access finds it done");
            require(readBack((folder / "player.dat").string()) == "player",
                    "the player file reads back");
            require(readBack((folder / floorName).string()) == "floor:" + tag,
                    "the floor file reads back under its name");
            require(!std::filesystem::exists(folder / SlotCommit::kRecordName),
                    "no record is left");
        }
    }
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
