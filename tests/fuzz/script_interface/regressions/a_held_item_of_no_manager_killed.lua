-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- Items made by the plain constructor, in no manager, are given to the
-- player: one carried, one worn, one in a bag it carries. Killed, or handed
-- to the game's manager, each stays with its holder alone until it goes, and
-- stands in no cell under the player's feet as well.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "v[1] = C_GetPlayer() R.new(2, \"ObjectItem\") R.m(3, \"ObjectChara\", \"addItem\", v[1], v[2]) R.m(4, \"ObjectItem\", \"kill\", v[2])")
S("InputPlayer", 5, "v[1] = C_GetPlayer() R.new(5, \"ObjectItem\") R.m(6, \"ObjectChara\", \"equip\", v[1], v[5], 4) R.m(7, \"ObjectManager\", \"add\", C_GetObjectManager(), v[5])")
S("InputPlayer", 6, "v[1] = C_GetPlayer() v[8] = C_CreateItem(30) v[1]:addItem(v[8]) R.new(9, \"ObjectItem\") R.m(10, \"ObjectItem\", \"putInventory\", v[8], v[9]) R.m(11, \"ObjectBase\", \"kill\", v[9])")
