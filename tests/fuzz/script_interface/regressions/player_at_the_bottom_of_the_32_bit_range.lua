-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The player moved by NaN across and the largest step down, to the bottom of the 32-bit range; the close's save looks at the cells around it.
T{seed = 30263, ticks = 50}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 2, 0)
D("InputPlayer", 2, "move", 0, -1)
D("InputPlayer", 3, "wait")
D("InputPlayer", 4, "move", 0, 1)
S("BeginTurn", 5, "v[46] = a[1]")
D("InputPlayer", 6, "get")
D("InputPlayer", 7, "move", 1, -1)
S("BeginTurn", 9, "v[70] = v[46]")
S("InputPlayer", 8, "R.m(71, \"ObjectBase\", \"addPos\", v[70], (0/0), 2147483647)")
