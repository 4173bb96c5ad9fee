-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The first member of a record the script made (or Lua owns) deleted by the script, and
-- the script's own dice lent to a decorator's hook and deleted there; then turns go on.
T{seed = 1, ticks = 30}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 2, "v[1] = C.CreateDungeon.SHOP:new()")
S("InputPlayer", 2, "v[2] = v[1].lt")
S("InputPlayer", 2, "pcall(v[2].delete, v[2])")
S("InputPlayer", 2, "v[2].x = 3")
S("InputPlayer", 3, "v[3] = C.CreateDungeon.SHOP()")
S("InputPlayer", 3, "v[4] = v[3].lt")
S("InputPlayer", 3, "pcall(v[4].delete, v[4])")
S("InputPlayer", 3, "v[3] = nil v[4] = nil R.gc()")
S("InputPlayer", 4, "saved = CallDecoratorFunc function CallDecoratorFunc(chara, hook, dice) if hook == 'getDamageDice' then pcall(dice.delete, dice) end end")
S("InputPlayer", 4, "v[5] = C.ObjectChara:new_local() v[6] = C.CreateDecoLua() v[7] = C.CreateDecoLua()")
S("InputPlayer", 4, "v[5]:addDecorator(v[6]) v[5]:addDecorator(v[7]) v[8] = C.Dice:new() v[8]:add(1, 4)")
S("InputPlayer", 4, "v[6]:getInner():getDamageDice(v[8], 'hit') v[7]:getInner():getDamageDice(v[8], 'hit')")
S("InputPlayer", 4, "v[8]:add(1, 6) v[8]:delete()")
S("InputPlayer", 5, "CallDecoratorFunc = saved v[1]:delete() v[5] = nil R.gc()")
D("InputPlayer", 6, "wait")
D("InputPlayer", 7, "wait")
D("InputPlayer", 8, "wait")
