// Generating one floor: the standard sequence over the game's block grids.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/core/sys_rand.h"
#include "game/world/map/create_dungeon.h"
#include "game/world/map/dungeon.h"
#include "game/world/map/tile.h"

namespace {

// Times the whole standard floor generation on one dungeon, with the grid's rows and columns taken
// from the benchmark's two arguments.
void BM_CreateFloor(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    const auto cols = static_cast<std::int32_t>(state.range(1));
    auto dungeon = std::make_unique<Dungeon>("bench", 1);
    dungeon->setDefRoom(Tile("room", 1, 0, Color::WHITE, TILE_ROOM));
    dungeon->setDefPass(Tile("pass", 2, 0, Color::WHITE, TILE_PASS));
    dungeon->setDefWall(Tile("wall", 0, 0, Color::WHITE, TILE_WALL));
    // Seeded once, outside the loop: each iteration draws on from where the last left off, so the
    // floors differ between iterations but the same sequence comes on every run.
    qel::SysRand::instance().seed(1234);
    for (auto _ : state) {
        // A new generator each iteration, writing over the same dungeon's previous floor.
        CreateDungeon gen(dungeon.get(), rows, cols);
        gen.create();
        benchmark::DoNotOptimize(dungeon->getStartPos());
    }
}
// Rows and columns per case: 3 x 3, 4 x 5 and 10 x 16.
BENCHMARK(BM_CreateFloor)->Args({3, 3})->Args({4, 5})->Args({10, 16});

}  // namespace
