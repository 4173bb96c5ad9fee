// The seed a replayable run gives the random generator instead of the
// clock's time: the entry sets it, the start-up hook seeds with it, and the
// title seeds again with it once the boot is done.
#pragma once

#include <cstdint>
#include <optional>

namespace game_hooks {

// The seed the start-up hook gives the random generator instead of the
// clock's time (a replayable run).
void setStartSeed(std::uint32_t seed);
// The seed set, if any.
std::optional<std::uint32_t> startSeed();
// Seeds the generator again with that seed, if one was given: the game
// thread calls it once the boot is done, so a replayable run draws the same
// numbers whatever the boot drew.
void reseedForTheGame();

}  // namespace game_hooks
