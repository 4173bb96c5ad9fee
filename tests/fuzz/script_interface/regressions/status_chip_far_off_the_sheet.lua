-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- A status view's chip a billion cells off the sheet, across and down.
T{seed = 10047, ticks = 40}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 2, "R.m(1, \"TaskStatusView\", \"new\", R.class(\"TaskStatusView\"))")
S("InputPlayer", 2, "R.new(2, \"Point\", 1000000000, 0)")
S("InputPlayer", 2, "R.new(3, \"Color\", 255, 255, 255)")
S("InputPlayer", 2, "R.m(4, \"TaskStatusView\", \"drawChip\", v[1], 30, 12, v[2], v[3])")
S("InputPlayer", 2, "R.new(5, \"Point\", 0, -1000000000)")
S("InputPlayer", 2, "R.m(6, \"TaskStatusView\", \"drawChip\", v[1], 30, 12, v[5], v[3])")
