# The objects' tests take their manager, dungeon and registered kinds from
# the game data, as the program does.
list(APPEND QEL_TEST_DEPS game_world)
