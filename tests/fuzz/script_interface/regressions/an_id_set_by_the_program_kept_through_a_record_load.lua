-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The id counter set to the player's id, then an item given to the player:
-- two objects of the world share an id, as the program asked. The global
-- record is then loaded (on a coroutine): it reads no objects, so the two
-- keep their shared id, which is no load's doing.
T{seed = 1000, ticks = 600}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 1, 1, 0)
S("InputPlayer", 2, "R.nextId(4)")
D("InputPlayer", 2, "move", -1, 0)
S("ProgressTurn", 7, "R.new(60, \"SaveData\")")
S("ProgressTurn", 8, "R.co(function() R.m(64, \"SaveData\", \"loadGlobal\", v[60]) end)")
D("InputPlayer", 7, "get")
D("InputPlayer", 8, "move", 1, 0)
D("InputPlayer", 9, "move", 1, 1)
