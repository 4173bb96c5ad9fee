/*
 * Keeps an optional start seed in file-local state, and reseeds the system generator with it only
 * when one was set.
 */
#include "game/shell/start_seed.h"

#include "engine/core/sys_rand.h"

namespace game_hooks {

namespace {

std::optional<std::uint32_t> g_startSeed;

}  // namespace

void setStartSeed(std::uint32_t seed) {
    g_startSeed = seed;
}

std::optional<std::uint32_t> startSeed() {
    return g_startSeed;
}

void reseedForTheGame() {
    if (g_startSeed) qel::SysRand::instance().seed(*g_startSeed);
}

}  // namespace game_hooks
