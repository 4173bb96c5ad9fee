-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The player is given a dark-illness tag of nil (an empty text), then the
-- game is saved and loaded back: the tag is refused where it is given (the
-- saved list of tags ends at an empty text, so the load would take the
-- rest of the player for other fields), and the save loads back whole.
T{seed = 1156, ticks = 600}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 2, 0)
D("InputPlayer", 3, "get")
S("GetDamageDice", 5, "v[39] = a[1]")
D("InputPlayer", 4, "move", -1, 0)
S("InputPlayer", 5, "R.m(47, \"ObjectPlayer\", \"addDarkIllTag\", v[39], nil)")
S("InputPlayer", 25, "R.save()")
