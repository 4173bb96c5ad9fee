// config.txt, the player's own settings: a Lua file beside data/ that the
// boot runs before the script interface exists. It runs on a Lua state of
// its own, which holds nothing of the game's; what it set crosses to the
// game's globals as plain values, which the content's scripts then read and
// judge.
//
// What it keeps true:
//   - Nothing config.txt does reaches the game's state: not rawset(_G,
//     ...), getfenv(0), setmetatable(_G, ...), a library's name given a
//     value nor a library emptied (string.format = nil). Only names it set
//     cross, and only their plain values (a boolean, a number, a string):
//     a function or table stays behind (`kind` below). The pattern
//     functions of its string library are gone, so every line it runs
//     meets the count hook that asks whether to stop.
//   - Every line applies on its own: a line Lua cannot read (a heading
//     "[sound]", a "#" comment, "VOLUME =", "VOLUME = 0.5 0.3") or that
//     fails while it runs is a mistake, noted with its line and what is
//     wrong, and the lines around it still run. A file that reads whole runs
//     whole (its locals reach from line to line); after a mistake the rest
//     runs from the next line that reads.
//   - A UTF-8 byte-order mark (what many editors write first) is skipped, as
//     is a first line starting with '#'; line numbers stay those of the
//     file, and no mistake names a line past its end. A UTF-16 file, or one
//     holding NUL bytes, is no text: named whole, nothing runs.
//   - Every global the file sets has its line noted: the global
//     CONFIG_LINES holds, for each name set, {line = n, text = the line as
//     written} (the last assignment's), `all` its first kKeptAssignments
//     assignments in order ({line, text, value} or {line, text, kind}),
//     with `kind` the value's type when
//     it stayed behind and `held = true` for a name the game's globals held
//     before (a library's, as `string` or `type`), which keeps the game's
//     value. A name set to nil is noted too.
//   - CONFIG_MISTAKES lists the mistakes in line order, each {line = n (0
//     for the whole file), kind = (below), text = the line as written,
//     name = the setting's name where the line has one, reason = Lua's
//     words}. Kinds: "heading", "comment", "no_value", "extra", "syntax"
//     (any other line Lua cannot read), "error" (a line that failed while
//     it ran), "utf16", "not_text", "unread" (the rest of a file too
//     broken to go on with, from that line).
//   - os.exit in the file ends the boot as os.exit in the game's scripts
//     does: the game's host is told the status.
//   - The run asks `stop` (when given) every kHookCount instructions and
//     between lines it tries; once it answers true the run ends at once.
//   - The code that runs the file, which the file can find on its call
//     stack, refuses a call from a script: a mistake on the calling line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qel {
class SysLua;
}

class ConfigScript {
public:
    struct Mistake {
        int line = 0;  // 0: the whole file
        std::string kind;
        std::string text;    // the line as written
        std::string name;    // the setting the line names, if any
        std::string reason;  // Lua's words, without the place
        // For a comment: its mark ("#", ";", "//"); for one after a
        // setting: the line with "--" in its mark's place.
        std::string hint;
    };
    struct Outcome {
        bool ran = false;   // read and run, every line without a mistake
        int failedAt = 0;   // the first mistake's line; 0 when none or the whole file
        std::string error;  // for the log: each mistake's place and Lua's words
        std::vector<Mistake> mistakes;
        bool cancelled = false;  // `stop` ended the run
        bool exited = false;     // the file called os.exit
    };
    // Asked while the file runs: true ends the run.
    using Stop = std::function<bool()>;

    // Instructions between two questions to `stop`.
    static constexpr int kHookCount = 1000;
    // The box's lines of mistakes: beyond them the box tells how many more
    // there are, the log has every one.
    static constexpr int kBoxLines = 10;
    // What the boot shows of a file that failed when no script judges it.
    static constexpr const char* kFailureText = "config.txt を読めません。";
    static constexpr const char* kFailureLineText = "config.txt の%d行目を読めません。";

    // Runs `text` (the file's bytes) as chunk `chunkName` (named
    // "@<chunkName>", so Lua's words read "<chunkName>:<line>: ...") and
    // puts what it set into `game`'s globals.
    static Outcome run(qel::SysLua& game, const char* text, std::size_t size, const char* chunkName,
                       const Stop& stop = {});
    // The same, reading the file at `path` as every game script is read;
    // its chunk is named `chunkName` (the path when null).
    static Outcome runFile(qel::SysLua& game, const char* path, const Stop& stop = {},
                           const char* chunkName = nullptr);

    // Tells the player what is wrong: asks the scripts (CheckConfig, with
    // whether the file failed, the first mistake's line and kBoxLines) and
    // shows their lines in one box and on the log; without an answer, a
    // file that failed is named by kFailureText.
    static void tellMistakes(bool failed, int failedAt);

    // The line a Lua error message names for `chunkName` ("<chunkName>:12:
    // ..."), or 0.
    static int lineOf(const std::string& message, const char* chunkName);
};
