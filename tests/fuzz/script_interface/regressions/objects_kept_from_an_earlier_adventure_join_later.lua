-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- A plain animating object and a plain object made in one adventure are
-- kept in slots; the game goes back to the opening, a new adventure starts
-- its id count again, the two join its manager, more objects are made, and
-- the game is saved and loaded back: no two objects share an id, and the
-- load reads back whole.
T{seed = 1, ticks = 24}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 4, "v[1] = R.plain(2, 5, 1, 1) v[2] = R.plain(3, 5, 1, 1) v[3] = R.plain(4, 5, 1, 1)")
S("InputPlayer", 5, "R.opening()")
D("InputOpening", 2, "adventure", 1, 1, 0)
S("InputPlayer", 8, "R.rejoin(v[1]) R.rejoin(v[2]) R.rejoin(v[3])")
S("InputPlayer", 9, "for i = 1, 40 do C_GetItemFactory():createId(2):put(i, 5) end")
S("InputPlayer", 10, "R.reload()")
S("InputPlayer", 11, "R.reload()")
