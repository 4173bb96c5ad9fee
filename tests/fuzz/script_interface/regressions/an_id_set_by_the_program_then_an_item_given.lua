-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The id counter set to the id of the player's first item, then an item
-- made and given to the player: the player file holds two objects of one
-- id. The game is saved and loaded back twice: each load reads it whole,
-- the later object taking an id of its own.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "R.nextId(2)")
S("InputPlayer", 5, "R.reload()")
S("InputPlayer", 6, "R.nextId(1)")
S("InputPlayer", 7, "R.reload()")
