-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The player equips a sword it carries; taking its old sword off tells the
-- skill's hook, which drops the new sword at the player's feet: the sword
-- stays on the floor alone, not worn too.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "v[1] = C_GetPlayer() v[2] = C_CreateItem(3) v[1]:addItem(v[2]) R.m(3, \"ObjectChara\", \"equip\", v[1], v[2], 0)")
S("RemoveDecorator", 1, "v[2]:put(v[1]:getPos())")
