// Floor files over any bytes: a file that loads saves back to a file that
// loads to the same floor, and a refused file leaves the floor unchanged.
#include <string>

#include "engine/file/file.h"
#include "game/world/map/dungeon.h"
#include "tests/fuzz/fuzz_support.h"

// Runs one fuzz input through a floor load and checks two outcomes: a refused file leaves the
// floor as it was, and a loaded floor survives a save, load and save with identical bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qel::fuzz;
    const PoolBalance balance;
    {
        const ScratchFile floor("floor");
        // The input is stored through qel::FILE_KEY, the same key every read and compare below
        // uses, so the fuzz bytes are what the loader sees.
        floor.write({data, size}, qel::FILE_KEY);
        const ScratchFile before("before");
        const ScratchFile first("first");
        const ScratchFile second("second");

        Dungeon dungeon("fuzz", 2);
        // This save of the untouched two-argument floor is the baseline that the refused branch
        // compares its later save against.
        require(dungeon.saveStatic(before.path(), "Before"), "a blank floor saves");
        std::string error;
        if (!dungeon.loadStatic(floor.path(), false, &error)) {
            require(!error.empty(), "a refused floor says why");
            require(dungeon.saveStatic(first.path(), "Before"), "the floor still saves");
            // Comparing whole saved files, not fields, shows that a failed load left nothing
            // behind in the dungeon.
            require(first.read(qel::FILE_KEY) == before.read(qel::FILE_KEY),
                    "a refused file changes nothing");
        } else {
            require(dungeon.saveStatic(first.path(), dungeon.getLuaFunc()), "a loaded floor saves");
            Dungeon again;
            require(again.loadStatic(first.path(), false, &error), "what was saved loads");
            require(again.getLuaFunc() == dungeon.getLuaFunc(), "the function name survives");
            require(again.saveStatic(second.path(), again.getLuaFunc()), "and saves again");
            // Only the two saves are compared, never the input, so bytes the loader accepts but
            // the saver writes differently still pass.
            require(first.read(qel::FILE_KEY) == second.read(qel::FILE_KEY),
                    "saving, loading and saving again gives the same file");
        }
    }
    // This runs after the inner scope, so the scratch files and both dungeons are already
    // destroyed and their blocks returned.
    balance.check();
    return 0;
}
