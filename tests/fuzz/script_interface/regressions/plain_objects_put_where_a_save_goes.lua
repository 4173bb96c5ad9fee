-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- Objects of the plain constructors put where a save goes: an item (no
-- kind: each place refuses it with an error), an animating object, a plain
-- object and a character on the floor and in the manager; the game is
-- saved and loaded back, and the load brings back what the save held.
T{seed = 1, ticks = 14}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "v[1] = R.plain(1, 1, 10, 10) v[2] = R.plain(1, 2, 1, 1) v[3] = R.plain(1, 3, 1, 1) v[4] = R.plain(1, 4, 1, 1)")
S("InputPlayer", 5, "v[5] = R.plain(2, 1, 11, 11) v[6] = R.plain(3, 2, 1, 1) v[7] = R.plain(4, 1, 12, 12) v[8] = R.plain(2, 2, 1, 1)")
S("InputPlayer", 6, "R.reload()")
S("InputPlayer", 7, "R.save()")
S("InputPlayer", 8, "R.reload()")
