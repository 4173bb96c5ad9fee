-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The player equips an item lying at its feet, one a monster carries and
-- one in a bag it carries: each keeps its one holder.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "v[1] = C_GetPlayer() v[2] = C_CreateItem(3) v[2]:put(v[1]:getPos()) R.m(3, \"ObjectChara\", \"equip\", v[1], v[2], 0)")
S("InputPlayer", 4, "v[4] = C_CreateNpc(1, C.Point(0, 0)) v[5] = C_CreateItem(3) v[4]:addItem(v[5]) R.m(6, \"ObjectChara\", \"equip\", v[1], v[5])")
S("InputPlayer", 4, "v[7] = C_CreateItem(30) v[1]:addItem(v[7]) v[8] = C_CreateItem(3) v[7]:putInventory(v[8]) R.m(9, \"ObjectChara\", \"equip\", v[1], v[8])")
