-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The player wears gloves it does not carry; the game is saved and loaded
-- back at once: the gloves come back worn, not also lying on the floor.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "v[1] = C_GetPlayer() v[2] = C_CreateItem(17) R.m(3, \"ObjectChara\", \"equip\", v[1], v[2])")
S("InputPlayer", 5, "R.reload()")
