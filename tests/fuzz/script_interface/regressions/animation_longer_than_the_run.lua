-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- A character handed to GetDamageDice is given a wait of a billion frames:
-- the turns wait for it, so the run goes on only if the driver bounds it.
T{seed = 1, ticks = 80}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
D("InputPlayer", 2, "wait")
D("InputPlayer", 3, "wait")
D("InputPlayer", 4, "wait")
S("GetDamageDice", 1, "v[1] = a[1]")
S("GetDamageDice", 1, "R.m(2, \"ObjectAnim\", \"addAnimWait\", v[1], 1000000000)")
S("InputPlayer", 10, "R.m(3, \"ObjectAnim\", \"getAnimLen\", v[1])")
