// config.txt, the player's own settings: a Lua chunk beside data/ that the
// boot runs before the script interface exists, so it can only set plain
// globals, which the content's scripts then read and judge.
//
// What it keeps true:
//   - A UTF-8 byte-order mark (what many editors write first) is skipped, as
//     is a first line starting with '#'; line numbers stay those of the file.
//   - Every global the chunk sets has its line noted: when the run ends, the
//     global CONFIG_LINES holds, for each name set, {line = n, text = the
//     line as written} (the last assignment's), so that a script naming a
//     value it cannot use names its line. A name set to nil is noted too.
//   - What the chunk set before an error stays set, as a chunk run plainly
//     leaves it; a function it defined reads and writes the real globals
//     once the run is over.
//   - A name the globals held before the run (a library's, as `string` or
//     `type`, or the program's) keeps its value: the chunk sees its own
//     while it runs, and the name is noted with `held = true`, so the
//     scripts that read the settings never meet their libraries replaced.
//   - The code that runs the chunk, which the chunk can find on its call
//     stack, refuses a call from a script: it is an error on the calling
//     line.
#pragma once

#include <cstddef>
#include <string>

namespace qel {
class SysLua;
}

class ConfigScript {
public:
    struct Outcome {
        bool ran = false;   // read, compiled and run to its end
        int failedAt = 0;   // the line an error named; 0 when none is known
        std::string error;  // the reason, for the log (Lua's own words)
    };

    // Runs `text` (the file's bytes) on `lua`'s state as chunk `chunkName`
    // (named "@<chunkName>", so errors read "<chunkName>:<line>: ...").
    static Outcome run(qel::SysLua& lua, const char* text, std::size_t size, const char* chunkName);
    // The same, reading the file as every game script is read.
    static Outcome runFile(qel::SysLua& lua, const char* path);

    // The line a Lua error message names for `chunkName` ("<chunkName>:12:
    // ..."), or 0.
    static int lineOf(const std::string& message, const char* chunkName);
};
