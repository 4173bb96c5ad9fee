-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- One value of every class a script can make, Lua's to collect, kept to the end, the
-- lists and the status panel used as a script uses its own, and a dungeon with every
-- cell and each cell's points and colour held: Lua collects them all as the program
-- closes, after the engine's subsystems have ended.
T{seed = 2, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 2, "v[1] = C.TaskItemList() v[1]:addItem(C_CreateItem(1)) v[1]:open(true, true) v[1]:reload() v[1]:start()")
S("InputPlayer", 2, "v[2] = C.TaskAnimaList() v[2]:addAnima(C_GetAnima(1), true) v[2]:open(1, true) v[2]:reload() v[2]:setList(C_GetWorld())")
S("InputPlayer", 2, "v[3] = C.TaskStatusView() v[3]:drawChip(0, 0, C.Point(1, 1), C.Color.WHITE) v[3]:drawText(0, 0, 'x', C.Color.WHITE) v[3]:redraw()")
S("InputPlayer", 2, "v[4] = C.ObjectAnim() v[4]:addAnimWait(2) v[5] = C.ObjectEffect('e', C.Point(1, 1), C.Color.WHITE, C.Point(2, 2))")
S("InputPlayer", 2, "v[6] = C.ObjectGimmick('g', 'g', C.Point(1, 1), C.Color.WHITE, C.ObjectBase.INFO(), C.Point(2, 3))")
S("InputPlayer", 2, "v[7] = C.ObjectTrap('t', 't', C.Point(1, 1), C.Color.WHITE, C.Point(3, 3))")
S("InputPlayer", 2, "v[8] = C.ObjectChara() v[9] = C.ObjectItem() v[10] = C.ObjectPlayer() v[11] = C.ObjectBase()")
S("InputPlayer", 2, "v[12] = C.ObjectManager() v[13] = C.OpeningParam() v[14] = C.Localize() v[15] = C.EnemyMaker()")
S("InputPlayer", 2, "v[16] = C.DecoLua() v[17] = C.AcquireSkill() v[18] = C.AITarget() v[19] = C.Anima() v[20] = C.Status()")
S("InputPlayer", 2, "v[21] = C.EffectNameList() v[22] = C.SubIconList() v[23] = C.SaveData() v[24] = C.PackageWriter()")
S("InputPlayer", 2, "v[25] = C.Command() v[26] = C.Damage(3) v[27] = C.Dice(1, 6) v[28] = C.RankingData('r', 1)")
S("InputPlayer", 2, "v[29] = C.Dungeon('d', 1) v[30] = C.CreateDungeon(v[29], 2, 2) v[31] = C.CreateDungeon.ROOM_INFO() v[32] = C.CreateDungeon.SHOP()")
S("InputPlayer", 2, "v[33] = {} for y = 0, 29 do for x = 0, 49 do local c = v[29]:getTile(x, y) table.insert(v[33], c) table.insert(v[33], c:getChip()) table.insert(v[33], c:getColor()) table.insert(v[33], c:getPos()) end end")
S("InputPlayer", 2, "v[34] = C.Tile('t', 1, 1, C.Color.WHITE, 1) v[35] = C.LinkList_ObjectBase_(v[11]) v[36] = C.ItemMaterial(1) v[37] = C.Race(1)")
S("InputPlayer", 2, "v[38] = C.Vector2(1, 2) v[39] = C.Point(1, 2) v[40] = C.Color(1, 2, 3) v[41] = C.DAMAGE_TYPE(1) v[42] = C.TARGET_FLAG(1)")
S("InputPlayer", 2, "v[8]:addDecorator(v[16]) v[43] = v[31].door[2] v[44] = v[32].vendor v[45] = C.LinkList_ObjectItem_(v[9])")
D("InputPlayer", 3, "wait")
D("InputPlayer", 4, "wait")
