-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.
-- The player's script decorator is detached as the game data goes at exit, after the
-- engine's subsystems have ended: its hook then calls everything that reaches a
-- texture, target, font, sound, window, scene or the map, and makes lists and a
-- status panel of its own and uses them.
T{seed = 3, ticks = 12}
S("InputPlayer", 1, "R.opening()")
D("InputOpening", 1, "adventure", 0, 0, 0)
S("InputPlayer", 2, "calls = {function() C_SetFont(1, 20) end, function() C_SetFont(3, 12) end, function() C_PlaySE('cursor') end, function() C_SetVolume(0.5) end, function() C_Message('bye') C_MessageLine('x') end, function() C_OpenLogWindow() C_SetLogWindowCursor(true) C_CloseLogWindow() end, function() C_DrawTile(1, 1) end, function() C_Redraw() end, function() C_DispDirection(true) end, function() C_CountZoomCommand(true) end, function() C_SendNetworkMessage('x', 1) end, function() C_KeyOn(1) C_PadOn(1) end, function() local c = C_GetCursor() if c then c:setState(1) end end, function() local l = C.TaskItemList() l:addItem(C_CreateItem(1)) l:open() l:reload() l:close() end, function() local l = C.TaskAnimaList() l:open() l:reload() end, function() v[3] = C.TaskStatusView() v[3]:drawChip(0, 0, C.Point(1, 1), C.Color.WHITE) v[3]:drawText(0, 0, 'x', C.Color.WHITE) end, function() C_CreateNpc(1, C.Point(3, 3)) end, function() C_ClearMap() end, function() C_GotoOpening() end, function() C_EndGame() end, function() C_PushCancel() end}")
S("InputPlayer", 2, "function RemoveAllDecorator() if C_GetItemList() == nil and not ended then ended = true for _, f in ipairs(calls) do pcall(f) end end end")
S("InputPlayer", 2, "v[1] = C.CreateDecoLua() C_GetPlayer():addDecorator(v[1])")
D("InputPlayer", 3, "wait")
D("InputPlayer", 4, "wait")
