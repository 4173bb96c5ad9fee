-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- A character handed to a hook is given an enabled skill with no name
-- (addEnableSkill(nil)); the game is saved and loaded back: the save leaves
-- the nameless skill out (its list ends at an empty name), so the load
-- reads the player file whole.
T{seed = 5021, ticks = 40}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 1, 1)
D("InputPlayer", 2, "move", 1, 1)
D("InputPlayer", 3, "wait")
D("InputPlayer", 4, "get")
D("InputPlayer", 5, "move", -1, 0)
S("GetDamageDice", 10, "v[47] = a[1]")
S("InputPlayer", 7, "R.co(function() R.m(51, \"ObjectChara\", \"addEnableSkill\", v[47], nil) end)")
S("InputPlayer", 9, "R.save()")
