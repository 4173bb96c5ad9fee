-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The opening's race and class tables released by a skill's hook while createPlayer reads them.
T{seed = 10024, ticks = 40}
S("InputPlayer", 1, "R.opening()")
S("InputOpening", 1, "v[1] = a[1]")
D("InputOpening", 1, "adventure", 1, 2, 1)
S("AddDecorator", 1, "R.m(1, \"OpeningParam\", \"release\", v[1])")
