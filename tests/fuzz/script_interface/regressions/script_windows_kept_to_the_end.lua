-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- A status panel and lists of the script's own, Lua's to collect, kept to the
-- end after drawing a chip and reloading: Lua collects them as the program
-- closes, after the resources are gone.
T{seed = 1, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 2, "v[1] = C.TaskStatusView() v[1]:drawChip(0, 0, C.Point(1, 1), C.Color.WHITE)")
S("InputPlayer", 3, "v[2] = C.TaskItemList() v[2]:reload()")
S("InputPlayer", 4, "v[3] = C.TaskAnimaList() v[3]:reload()")
