-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The status panel's small text at the largest y a script can give: the font's offset below it
-- stays inside the range (it overflowed).
T{seed = 1, ticks = 60}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 2, 2, 1)
S("DrawStatusView", 2, "v[1] = a[2]")
S("DrawStatusView", 2, "R.m(2, \"TaskStatusView\", \"drawSmallText\", v[1], 3, 2147483647, \"a\", nil)")
