-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The content's SerializeGame, wrapped, lays an item at the player's feet at
-- the first save; the game is saved and loaded back, an item is made and
-- given to the player, and the game is saved and loaded back again: no two
-- objects of the world share an id at any point.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "local saveGame = SerializeGame SerializeGame = function(s) if s:isWrite() and not v[9] then v[9] = C_CreateItem(17) v[9]:put(C_GetPlayer():getPos()) end return saveGame(s) end")
S("InputPlayer", 5, "R.reload()")
S("InputPlayer", 6, "v[1] = C_GetPlayer() v[2] = C_CreateItem(17) R.m(3, \"ObjectChara\", \"addItem\", v[1], v[2])")
S("InputPlayer", 7, "R.reload()")
