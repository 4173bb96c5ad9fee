/*
 * Carries out the packer's commands: runPacker checks the argument count and key, then calls one
 * worker, and prints any failure as one "packer: ..." line. Each worker fills the caller's `error`
 * string and returns false at the first failed step. Reading goes through readInput on the
 * engine's File, and writing goes through File or PackageWriter. The text commands first check
 * their source (table checks or a Lua compile) and then convert it from UTF-8 to Shift-JIS with
 * readConverted. Only after that are the converted bytes written. writeTextPackage writes those
 * bytes to a scratch folder and packs the package from there.
 */
#include "tools/lib/packer.h"

#include <charconv>
#include <filesystem>
#include <ostream>

#include "engine/file/file.h"
#include "game/data/package_reader.h"
#include "game/data/package_writer.h"
#include "tools/lib/chip_art.h"
#include "tools/lib/script_compile.h"
#include "tools/lib/table_check.h"
#include "tools/lib/text_convert.h"

namespace qel::tools {

namespace {

// Reads `path` whole; false with "cannot read <path>" in `error`, and the
// cause for a file that is there.
bool readInput(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
               int mode = File::MODE_READ, std::uint32_t key = 0) {
    // readWhole reports why it failed in `failure`. A missing file gives only "cannot read
    // <path>", and any other cause adds the engine's text for it.
    ReadFailure failure = ReadFailure::None;
    if (File::readWhole(path, bytes, mode, key, ReadKind::Other, &failure)) return true;
    error = "cannot read " + path;
    if (failure != ReadFailure::Missing) error += std::string(": ") + File::failureText(failure);
    return false;
}

// Printed by runPacker whenever the command name or the argument count does not fit.
constexpr const char* kUsage =
    "usage: packer scramble KEY IN OUT\n"
    "       packer unscramble KEY IN OUT\n"
    "       packer package OUT [NAME=]FILE...\n"
    "       packer list PACKAGE\n"
    "       packer scramble-text KEY IN OUT\n"
    "       packer scramble-table KEY IN OUT [CHIPS] [--names NAMES]\n"
    "       packer package-text OUT [NAME=]FILE...\n"
    "       packer copy-script IN OUT\n"
    "KEY: decimal, 0x-prefixed hexadecimal, or \"file\" for the game's file key\n";

// Copies a whole file from one mode into another.
bool transfer(const std::string& in, int readMode, const std::string& out, int writeMode,
              std::uint32_t key, std::string& error) {
    // The whole input is in memory before OUT is opened. A read failure therefore returns before
    // OUT is touched.
    std::vector<unsigned char> bytes;
    if (!readInput(in, bytes, error, readMode, key)) return false;
    File target;
    if (!target.open(out, writeMode, key)) {
        error = "cannot write " + out;
        return false;
    }
    if (!target.write(bytes.data(), bytes.size()) || !target.close()) {
        error = "cannot write " + out;
        return false;
    }
    return true;
}

}  // namespace

// Examples: "file" gives FILE_KEY, "0x1F" gives 31 and "42" gives 42. "0x" on its own is not
// stripped, so base 10 stops after the "0" and the string is refused. A value above 2^32-1 is
// refused as out of range, and any trailing character is refused too.
bool parseKey(std::string_view text, std::uint32_t& key) {
    if (text == "file") {
        key = FILE_KEY;
        return true;
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // An empty string would leave from_chars with nothing to parse.
    if (text.empty()) return false;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Both checks are needed: a parse error, and a parse that stops early such as "12z".
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    key = value;
    return true;
}

bool scrambleFile(std::uint32_t key, const std::string& in, const std::string& out,
                  std::string& error) {
    // Reads plain and writes scrambled with `key`. unscrambleFile below is the same copy with the
    // two modes swapped.
    return transfer(in, File::MODE_READ, out, File::MODE_WRITE_SCRAMBLED, key, error);
}

bool unscrambleFile(std::uint32_t key, const std::string& in, const std::string& out,
                    std::string& error) {
    return transfer(in, File::MODE_READ_SCRAMBLED, out, File::MODE_WRITE, key, error);
}

PackageSource parseSource(std::string_view argument) {
    // The split is at the first '=', so "a=b=c" names the entry "a" and reads the path "b=c".
    // Without '=' the name and the path are the same text.
    const std::size_t eq = argument.find('=');
    if (eq == std::string_view::npos) return {std::string(argument), std::string(argument)};
    return {std::string(argument.substr(0, eq)), std::string(argument.substr(eq + 1))};
}

bool writePackage(const std::string& out, const std::vector<PackageSource>& sources,
                  std::string& error) {
    PackageWriter writer;
    if (!writer.open(out)) {
        error = "cannot write " + out;
        return false;
    }
    // Entries are pushed in command-line order. The first one that cannot be read stops the
    // package.
    for (const PackageSource& s : sources) {
        if (!writer.push(s.path, s.name)) {
            error = "cannot read " + s.path;
            writer.discard();  // the old package, if any, stays
            return false;
        }
    }
    if (!writer.close()) {
        error = "cannot write " + out;
        return false;
    }
    return true;
}

namespace {

// The UTF-8 file at `path` in Shift-JIS; false naming the file and line.
bool readConverted(const std::string& path, std::string& text, std::string& error) {
    // The raw bytes are taken as UTF-8 and converted strictly. The converter's message gets the
    // path in front so the file and line can be found.
    std::vector<unsigned char> bytes;
    if (!readInput(path, bytes, error)) return false;
    std::string converted;
    if (!utf8ToCp932(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     converted, error)) {
        error = path + ": " + error;
        return false;
    }
    text = std::move(converted);
    return true;
}

}  // namespace

// The conversion is done before OUT is opened, so text that cannot be converted never touches OUT.
bool scrambleTextFile(std::uint32_t key, const std::string& in, const std::string& out,
                      std::string& error) {
    std::string text;
    if (!readConverted(in, text, error)) return false;
    File target;
    if (!target.open(out, File::MODE_WRITE_SCRAMBLED, key) ||
        !target.write(text.data(), text.size()) || !target.close()) {
        error = "cannot write " + out;
        return false;
    }
    return true;
}

bool scrambleTableFile(std::uint32_t key, const std::string& in, const std::string& out,
                       const std::string& chipArt, std::string& error,
                       const std::string& nameTable) {
    // The chip sheet is drawn first, because checkTable needs it to check the table's chips.
    ChipPicture sheet;
    if (!chipArt.empty()) {
        std::vector<unsigned char> art;
        if (!readInput(chipArt, art, error)) return false;
        if (!drawChipArt(std::string(art.begin(), art.end()), sheet, error)) {
            error = chipArt + ": " + error;
            return false;
        }
    }
    std::vector<unsigned char> bytes;
    if (!readInput(in, bytes, error)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Checks the UTF-8 source as it is. The Shift-JIS conversion only happens later, in
    // scrambleTextFile.
    if (!checkTable(text, in, chipArt.empty() ? nullptr : &sheet, error)) return false;
    if (!nameTable.empty()) {
        std::vector<unsigned char> nameBytes;
        if (!readInput(nameTable, nameBytes, error)) return false;
        const std::string_view names(reinterpret_cast<const char*>(nameBytes.data()),
                                     nameBytes.size());
        // The name table is checked on its own rows with no chip sheet, and then against the item
        // table.
        if (!checkTable(names, nameTable, nullptr, error) ||
            !checkUnidentifiedNames(text, in, names, nameTable, error))
            return false;
    }
    // Reads `in` from disk a second time, this time to convert and scramble it.
    return scrambleTextFile(key, in, out, error);
}

bool writeTextPackage(const std::string& out, const std::vector<PackageSource>& sources,
                      std::string& error) {
    // Each source converted into a scratch folder, then packed from there.
    namespace fs = std::filesystem;
    std::error_code ec;
    // Example: OUT "data/script.pak" uses "data/script.pak.sources". The folder is emptied before
    // use and removed afterwards. Errors from removing or creating it go into `ec` and are not
    // acted on.
    const fs::path scratch = fs::path(out + ".sources");
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    std::vector<PackageSource> converted;
    bool ok = true;
    // The loop stops at the first failure. Each file in the scratch folder is named by its index,
    // so entry names never have to be valid file names.
    for (std::size_t i = 0; i < sources.size() && ok; ++i) {
        std::string text;
        ok = readConverted(sources[i].path, text, error);
        // Only entries whose name (not their path) ends in ".lua" are checked and compiled. This
        // is done on the converted Shift-JIS text that the package will hold.
        if (ok && sources[i].name.ends_with(".lua") &&
            !(checkLuaShortStrings(text, error) && compileScript(text, error))) {
            error = sources[i].path + ": " + error;
            ok = false;
        }
        const std::string path = (scratch / std::to_string(i)).string();
        File file;
        if (ok && (!file.open(path, File::MODE_WRITE) || !file.write(text.data(), text.size()) ||
                   !file.close())) {
            error = "cannot write " + path;
            ok = false;
        }
        // An entry is recorded even after a failure, but the list is only packed when every step
        // succeeded.
        converted.push_back({sources[i].name, path});
    }
    if (ok) ok = writePackage(out, converted, error);
    // Runs on success and on failure alike, so the scratch copies never stay behind.
    fs::remove_all(scratch, ec);
    return ok;
}

bool copyScriptFile(const std::string& in, const std::string& out, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readInput(in, bytes, error)) return false;
    // The UTF-8 source is compiled as it is, and on success the same bytes are written unchanged.
    if (!compileScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       error)) {
        error = in + ": " + error;
        return false;
    }
    File target;
    if (!target.open(out, File::MODE_WRITE) || !target.write(bytes.data(), bytes.size()) ||
        !target.close()) {
        error = "cannot write " + out;
        return false;
    }
    return true;
}

// The listing is "size name" per entry. The return value only says whether load succeeded.
bool listPackage(const std::string& path, std::ostream& out, std::string& error) {
    PackageReader reader;
    const bool ok = reader.load(path, &error);
    for (const PackageReader::Entry& e : reader.getEntries()) {
        out << e.size << ' ' << e.name << '\n';
    }
    return ok;
}

int runPacker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exit status 2 marks a usage error, unlike 1, which marks a failed command.
    const auto usage = [&err] {
        err << kUsage;
        return 2;
    };
    if (args.empty()) return usage();
    const std::string& command = args[0];
    std::string error;
    bool ok = false;
    if (command == "scramble" || command == "unscramble") {
        if (args.size() != 4) return usage();
        std::uint32_t key = 0;
        if (!parseKey(args[1], key)) {
            err << "packer: bad key " << args[1] << '\n';
            return 2;
        }
        ok = command == "scramble" ? scrambleFile(key, args[2], args[3], error)
                                   : unscrambleFile(key, args[2], args[3], error);
    } else if (command == "package") {
        // "package OUT" with no entries passes this check, so an empty package is written.
        if (args.size() < 2) return usage();
        std::vector<PackageSource> sources;
        for (std::size_t i = 2; i < args.size(); ++i) sources.push_back(parseSource(args[i]));
        ok = writePackage(args[1], sources, error);
    } else if (command == "scramble-text") {
        if (args.size() != 4) return usage();
        std::uint32_t key = 0;
        if (!parseKey(args[1], key)) {
            err << "packer: bad key " << args[1] << '\n';
            return 2;
        }
        ok = scrambleTextFile(key, args[2], args[3], error);
    } else if (command == "scramble-table") {
        if (args.size() < 4) return usage();
        std::vector<std::string> rest(args.begin() + 4, args.end());
        std::string names;
        // A trailing "--names NAMES" is taken off first. Example: "in out chips --names n" leaves
        // [chips] with names "n". The bare "--names" leaves ["--names"], which the next check
        // refuses.
        if (rest.size() >= 2 && rest[rest.size() - 2] == "--names") {
            names = rest.back();
            rest.resize(rest.size() - 2);
        }
        // At most CHIPS may remain, and it must not look like an option.
        if (rest.size() > 1 || (rest.size() == 1 && rest[0].starts_with("--"))) return usage();
        std::uint32_t key = 0;
        if (!parseKey(args[1], key)) {
            err << "packer: bad key " << args[1] << '\n';
            return 2;
        }
        ok = scrambleTableFile(key, args[2], args[3], rest.empty() ? "" : rest[0], error, names);
    } else if (command == "package-text") {
        if (args.size() < 2) return usage();
        std::vector<PackageSource> sources;
        for (std::size_t i = 2; i < args.size(); ++i) sources.push_back(parseSource(args[i]));
        ok = writeTextPackage(args[1], sources, error);
    } else if (command == "copy-script") {
        if (args.size() != 3) return usage();
        ok = copyScriptFile(args[1], args[2], error);
    } else if (command == "list") {
        if (args.size() != 2) return usage();
        ok = listPackage(args[1], out, error);
    } else {
        return usage();
    }
    // Failures from the workers exit with 1, and their message follows "packer: ".
    if (!ok) err << "packer: " << error << '\n';
    return ok ? 0 : 1;
}

}  // namespace qel::tools
