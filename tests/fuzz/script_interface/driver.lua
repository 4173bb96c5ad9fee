-- Random programs over the live script interface, run inside the real game.
--
-- The start script sets FUZZ and runs this file:
--   FUZZ = {mode = "generate", seed = 7, ticks = 400, transcript = "t.lua", summary = "s.txt"}
--   FUZZ = {mode = "replay", transcript = "kept.lua", summary = "s.txt"}
--
-- Generating, a seeded generator writes a program one statement at a time:
-- calls of every class's functions (enumerated from module C and the
-- classes' type names at run time), every C_ function, constructors, fields, module
-- variables, operators, deletions, garbage collection, floor changes, new
-- adventures, saves and saves loaded back; and the families of letting go: an object handed
-- to a function that takes one (learnt from the errors), then deleted,
-- collected, killed or left behind by a floor change while the turns go
-- on; members and elements of records deleted; the debug library's calls;
-- statements run on a coroutine's thread, at once or paused until a later
-- hook; the heap exhausted inside a hook (a runaway table or string caught
-- by the statement's pcall, one kept for a while, one that ends the hook in
-- the memory error) and the game played on; a hook ended by an error of its
-- own; and, in some programs, os.exit at a random point (a tick, a draw or
-- any hook; plain, under a pcall, or in a task scheduler coroutines
-- resumed), which must end the game in order with the status given.
-- Statements run between the game's frames (in the
-- hooks the game calls every frame: InputPlayer, ProgressTurn,
-- InputOpening, whose answers also play turns) and inside every hook the
-- program calls, where they work on what the hook was handed (deleting it
-- among other things). Each statement is written to the transcript before
-- it runs, keyed by the hook and the number of its call, and is run from
-- that very text; the transcript is itself a program: replayed, it runs the
-- same statements at the same calls, so a run that found a fault, cut down
-- to the lines that matter, is kept as a regression script.
--
-- The generator learns from the interface's own errors: "argument #2 is
-- 'number'; 'Point' expected" makes the next call of that function more
-- likely to pass a Point. Garbage is collected only where the program says
-- so, so a replay frees Lua-owned objects at the same points.
--
-- After every tick and every load the driver checks that every item has
-- one holder at most and lies inside no item that it holds (see "The
-- one-holder check"), and that no two objects of the world share an id (see
-- "The one-id check"); a breach is named in the summary and fails the run.
-- Every save the game answers true for (R.save, R.reload) is loaded back at
-- once: a load refused, or one bringing back other objects (by class) than
-- the world held as it was saved, is a finding too (load_fault). Programs
-- also make objects with the plain constructors and put them where a save
-- goes (R.plain), keep them in slots to join later, perhaps in another
-- adventure (R.rejoin), and set the id counter to ids the world holds
-- before giving an item (R.nextId).
--
-- The summary (written as the run ends) counts statements, calls that
-- succeeded and failed, and lists every function reached.
--
-- Options in FUZZ: statements (the budget, default 4000), hooks = false
-- (statements only between frames, none inside the other hooks), avoid = {
-- class names whose values are never kept in a slot }, skip = { functions
-- never called: "Class.name", "C_Name" or "Class()" }, collectAtEnd = true
-- (the slots emptied and Lua's objects collected before the game ends, so
-- none is left for the Lua state's closing), exits = false (no program ends
-- with os.exit). The transcript's header records
-- avoid and collectAtEnd, so a replay keeps what the run kept.

local cfg = FUZZ or {}
local header = {}  -- the run's options, written at the top of the transcript
local replaying = cfg.mode == "replay"
local avoided = {}
-- The opening's own tables reloaded from a file that is not there: the game
-- rightly stops with its data error.
local skipped = {["OpeningParam.loadClassFile"] = true, ["OpeningParam.loadRaceFile"] = true}
for _, key in ipairs(cfg.skip or {}) do skipped[key] = true end

collectgarbage("stop")

-- ---- The generator's random numbers (Park-Miller, exact in doubles) ----

local rngState = 1
local function seedRandom(seed)
    rngState = (math.floor(seed) % 2147483646) + 1
end
local function nextRandom()
    rngState = (rngState * 48271) % 2147483647
    return rngState
end
-- 1..n
local function rand(n)
    return nextRandom() % n + 1
end
local function chance(p)
    return nextRandom() / 2147483647 < p
end
local function pick(list)
    if #list == 0 then return nil end
    return list[rand(#list)]
end

-- ---- The interface, enumerated ------------------------------------------

-- A class table's name, as tolua names its type ("class Point"); nil for
-- anything else. The scripts have no registry to read it from.
local function classNameOf(tbl)
    local ok, t = pcall(tolua.type, tbl)
    if not ok or type(t) ~= "string" then return nil end
    return t:match("^class (.+)$")
end
local classes = {}      -- name -> {name, table, methods = {name...}, fields, setters, parent}
local classNames = {}   -- sorted
local globalNames = {}  -- sorted C_ functions
local moduleVars = {}   -- sorted names of module C's variables
local constants = {}    -- numbers found in module C and its classes

local function sortedKeys(t)
    local keys = {}
    for k in pairs(t) do
        if type(k) == "string" then keys[#keys + 1] = k end
    end
    table.sort(keys)
    return keys
end

local function scanClass(tbl)
    local name = classNameOf(tbl)
    if not name or classes[name] then return end
    local class = {name = name, table = tbl, methods = {}, fields = {}, setters = {}}
    classes[name] = class
    for _, k in ipairs(sortedKeys(tbl)) do
        local v = rawget(tbl, k)
        if type(v) == "function" and k:sub(1, 2) ~= "__" and k:sub(1, 1) ~= "." and
            k ~= "tolua_ubox" then
            class.methods[#class.methods + 1] = k
        elseif type(v) == "number" then
            constants[#constants + 1] = v
        elseif type(v) == "table" and classNameOf(v) then
            scanClass(v)
        end
    end
    local get, set = rawget(tbl, ".get"), rawget(tbl, ".set")
    if type(get) == "table" then class.fields = sortedKeys(get) end
    if type(set) == "table" then class.setters = sortedKeys(set) end
    class.indexed = rawget(tbl, ".geti") ~= nil
    class.constructor = rawget(tbl, ".call") ~= nil
    local parent = getmetatable(tbl)
    if parent and classNameOf(parent) then
        class.parent = classNameOf(parent)
        scanClass(parent)
    end
end

local function scanInterface()
    for _, k in ipairs(sortedKeys(C)) do
        local v = C[k]
        if type(v) == "table" and classNameOf(v) then
            scanClass(v)
        elseif type(v) == "number" then
            constants[#constants + 1] = v
        end
    end
    local get = rawget(C, ".get")
    if type(get) == "table" then moduleVars = sortedKeys(get) end
    for _, k in ipairs(sortedKeys(_G)) do
        if k:sub(1, 2) == "C_" and type(_G[k]) == "function" then globalNames[#globalNames + 1] = k end
    end
    classNames = sortedKeys(classes)
end

-- The classes a class is, itself first.
local function lineage(name)
    local out = {}
    while name and classes[name] do
        out[#out + 1] = name
        name = classes[name].parent
    end
    return out
end

local function isA(name, wanted)
    while name do
        if name == wanted then return true end
        name = classes[name] and classes[name].parent
    end
    return false
end

-- ---- The run's values -----------------------------------------------------

-- Slots the statements assign: v[1] .. v[SLOTS], reused in turn.
local SLOTS = 160
v = {}
local nextSlot = 0
local function newSlot()
    nextSlot = nextSlot % SLOTS + 1
    return nextSlot
end

local numbers = {0, 1, 2, 3, 4, 5, 7, 10, 12, 16, 25, 29, 30, 49, 50, 57, 58, 100, -1, -2, 255,
                 256, 1000, 65535, 65536, 2147483647, -2147483648, 4294967296, 0.5, -0.5, 1e9,
                 -1e9, 1 / 0, 0 / 0}
local strings = {"", "a", "floor", "wall", "stairs", "default", "update", "clear", "player",
                 "Slash", "%s%d%n", string.rep("x", 300), "\130\160\130\162", "\130", "..",
                 "x/y", "fuzz.tmp", "\\"}

local function literal(x)
    local t = type(x)
    if t == "number" then
        if x ~= x then return "(0/0)" end
        if x == 1 / 0 then return "(1/0)" end
        if x == -1 / 0 then return "(-1/0)" end
        return string.format("%.17g", x)
    elseif t == "string" then
        return string.format("%q", x):gsub("\n", "n")
    end
    return tostring(x)
end

-- What kind of value a slot holds: a class name, or a Lua type.
local function kindOf(x)
    if type(x) == "userdata" then
        local name = tolua.type(x)
        name = name:gsub("^const ", "")
        return name
    end
    return type(x)
end

-- Slots holding a value of the class (or one derived from it).
local function slotsOf(wanted)
    local out = {}
    for i = 1, SLOTS do
        local x = v[i]
        if x ~= nil and type(x) == "userdata" and isA(kindOf(x), wanted) then out[#out + 1] = i end
    end
    return out
end

local function objectSlots()
    local out = {}
    for i = 1, SLOTS do
        if type(v[i]) == "userdata" and classes[kindOf(v[i])] then out[#out + 1] = i end
    end
    return out
end

-- ---- Learning from the interface's errors ------------------------------

local expected = {}   -- function key -> argument number -> {type names}
local producers = {}  -- class name -> {callable...} that returned one
local statics = {}    -- "Class.name" -> true once it worked on the class table

local function learn(key, message)
    if type(message) ~= "string" then return end
    local n, wanted = message:match("argument #(%d+) is '[^']*'; '([^']*)' expected")
    if not n then return end
    wanted = wanted:gsub("^const ", "")
    n = tonumber(n)
    expected[key] = expected[key] or {}
    local list = expected[key][n] or {}
    expected[key][n] = list
    for _, w in ipairs(list) do
        if w == wanted then return end
    end
    list[#list + 1] = wanted
end

-- ---- Counting ---------------------------------------------------------------

local stats = {statements = 0, calls = 0, ok = 0, failed = 0, hooks = 0, ticks = 0,
               floors = 0, adventures = 0, saves = 0, reloads = 0, driver_errors = 0,
               exhausted = 0, hook_errors = 0, holder_checks = 0, id_checks = 0,
               load_checks = 0, load_checks_skipped = 0, plain_placed = 0, plain_refused = 0, ids_set = 0, rejoined = 0}
local driverError  -- the first error of the driver itself, for the summary
local reached = {}  -- function key -> true once it returned without an error
local tried = {}    -- function key -> true once called

-- ---- The one-holder check ---------------------------------------------------

-- After every tick and every load the world is walked (the manager's
-- objects and every character and item the slots keep): every item has one
-- holder at most (the floor cell whose list it stands in, the character
-- whose items it is among or who wears it, the item it lies in), a worn
-- item and its wearer name each other, and no item lies inside itself at
-- any depth. The first breach is kept for the summary, where run.sh fails
-- the run on it. The check calls only functions that run no script, taken
-- as the driver starts (a program may replace C's tables), and draws no
-- random number, so a replay checks the same world at the same points.
local holderFault  -- the first breach: where and what
local idFault  -- the first id two objects of the world share: where and what
local idsSetByProgram  -- true once the program set the id counter itself
local loadFault  -- the first save that did not load back whole: where and what
-- Set when the program took a save's or a load's script part (Serialize*)
-- into its own hands: answered it, or ran statements in it. What such a
-- part writes and reads is the program's to agree on, not the game's.
local scriptPartTaken = false
local checkHolders
local census  -- the world's objects by class, as a text two saves compare
local sharedIds  -- the ids two or more objects of the world hold, as a set
do
    local function fn(class, name)
        local t = C[class]
        local f = t and rawget(t, name)
        assert(type(f) == "function", "the one-holder check needs " .. class .. "." .. name)
        return f
    end
    local manager, castChara, castItem = C_GetObjectManager, C_CastObjectChara, C_CastObjectItem
    local getLinkAll, getLinkPos = fn("ObjectManager", "getLinkAll"), fn("ObjectManager", "getLinkPos")
    local objectOf, nextObject = fn("LinkList_ObjectBase_", "getObj"), fn("LinkList_ObjectBase_", "next")
    local itemOf, nextItem = fn("LinkList_ObjectItem_", "getObj"), fn("LinkList_ObjectItem_", "next")
    local getId, getPos = fn("ObjectBase", "getId"), fn("ObjectBase", "getPos")
    local getItemLink, getEquip = fn("ObjectChara", "getItemLink"), fn("ObjectChara", "getEquip")
    local getInventory, getEquipChara = fn("ObjectItem", "getInventory"), fn("ObjectItem", "getEquipChara")
    local getBaseId = fn("ObjectItem", "getBaseId")
    local getClassName = fn("ObjectBase", "getClassName")

    local function walk(where)
        local M = manager()
        if not M then return nil end
        local charas, items, seen = {}, {}, {}
        local function consider(o)
            if o == nil or seen[o] then return end
            seen[o] = true
            local c = castChara(o)
            if c then charas[#charas + 1] = c end
            local it = castItem(o)
            if it then items[#items + 1] = it end
        end
        local node = getLinkAll(M)
        while node do
            consider(objectOf(node))
            node = nextObject(node)
        end
        for i = 1, SLOTS do
            if type(v[i]) == "userdata" then pcall(consider, v[i]) end
        end
        local holders, names, inside = {}, {}, {}
        local function note(item, holder, name)
            holders[item] = holders[item] or {}
            if not holders[item][holder] then
                holders[item][holder] = true
                names[item] = (names[item] and names[item] .. " | " or "") .. name
            end
        end
        local FLOOR = {}
        for _, c in ipairs(charas) do
            local name = "chara " .. getId(c)
            local n = getItemLink(c)
            while n do
                local it = itemOf(n)
                if it then note(it, c, name) end
                n = nextItem(n)
            end
            for slot = 0, 9 do
                local it = getEquip(c, slot)
                if it then
                    note(it, c, name)
                    if not rawequal(getEquipChara(it), c) then
                        return string.format("%s: item %d, worn by %s in slot %d, names another wearer",
                                             where, getId(it), name, slot)
                    end
                end
            end
        end
        for _, it in ipairs(items) do
            local wearer = getEquipChara(it)
            if wearer then
                local worn = false
                for slot = 0, 9 do worn = worn or rawequal(getEquip(wearer, slot), it) end
                if not worn then
                    return string.format("%s: item %d names chara %d, which does not wear it", where,
                                         getId(it), getId(wearer))
                end
                note(it, wearer, "chara " .. getId(wearer))
            end
            local n = getInventory(it)
            while n do
                local inner = itemOf(n)
                if inner then
                    note(inner, it, "item " .. getId(it))
                    inside[inner] = it
                end
                n = nextItem(n)
            end
            local p = getPos(it)
            local cell = getLinkPos(M, p._x, p._y)
            while cell do
                if rawequal(objectOf(cell), it) then note(it, FLOOR, "floor " .. p._x .. "," .. p._y) end
                cell = nextObject(cell)
            end
        end
        for _, it in ipairs(items) do
            local count = 0
            for _ in pairs(holders[it] or {}) do count = count + 1 end
            if count > 1 then
                return string.format("%s: item %d (kind %d) has %d holders: %s", where, getId(it),
                                     getBaseId(it), count, names[it])
            end
            local at, steps = inside[it], 0
            while at do
                steps = steps + 1
                if rawequal(at, it) or steps > #items then
                    return string.format("%s: item %d lies inside itself", where, getId(it))
                end
                at = inside[at]
            end
        end
        return nil
    end

    -- ---- The one-id check ------------------------------------------------
    -- At the same points, every object in the game's object manager has an
    -- id no other object there has: what a load brings back never shares an
    -- id with what was made before or after it. Objects only the slots keep
    -- are not counted (a program may keep one from before a new adventure
    -- set the counter back), and a program that sets the counter itself
    -- (ObjectBase.SetNextId) may make equal ids on purpose: from its first
    -- such call on the check stands down, but for the loads. An id two
    -- objects shared before a load that brings neither back (the record's
    -- load, or a floor's load keeping both) is the program's doing, not
    -- the load's: `before` (a set of ids) names those.
    local function sameIds(where, before)
        local M = manager()
        if not M then return nil end
        local holder = {}
        local node = getLinkAll(M)
        while node do
            local o = objectOf(node)
            if o ~= nil then
                local id = getId(o)
                if holder[id] ~= nil and not rawequal(holder[id], o) and not (before and before[id]) then
                    return string.format("%s: id %d is held by a %s and a %s", where, id,
                                         getClassName(holder[id]), getClassName(o))
                end
                holder[id] = o
            end
            node = nextObject(node)
        end
        return nil
    end

    sharedIds = function()
        local M = manager()
        if not M then return {} end
        local holder, shared = {}, {}
        local node = getLinkAll(M)
        while node do
            local o = objectOf(node)
            if o ~= nil then
                local id = getId(o)
                if holder[id] ~= nil and not rawequal(holder[id], o) then shared[id] = true end
                holder[id] = o
            end
            node = nextObject(node)
        end
        return shared
    end

    census = function()
        local M = manager()
        if not M then return "" end
        local count = {}
        local node = getLinkAll(M)
        while node do
            local o = objectOf(node)
            if o ~= nil then
                local name = getClassName(o)
                count[name] = (count[name] or 0) + 1
            end
            node = nextObject(node)
        end
        local parts = {}
        for name, n in pairs(count) do parts[#parts + 1] = name .. " " .. n end
        table.sort(parts)
        return table.concat(parts, ", ")
    end

    -- `afterLoad`: the world was just read from a save, where every object
    -- has an id of its own whatever the program set the counter to.
    checkHolders = function(where, afterLoad, sharedBefore)
        -- A heap the program filled on purpose may refuse the walk's tables:
        -- that check is skipped, not failed.
        if not holderFault then
            stats.holder_checks = stats.holder_checks + 1
            local ok, fault = pcall(walk, where)
            if ok and fault then holderFault = fault end
        end
        if not idFault and (afterLoad or not idsSetByProgram) then
            stats.id_checks = stats.id_checks + 1
            local ok, fault = pcall(sameIds, where, sharedBefore)
            if ok and fault then idFault = fault end
        end
    end
end

-- ---- The runtime every statement uses (also in a replay) ----------------

R = {}

local function resolve(class, name)
    local c = classes[class]
    return c and rawget(c.table, name)
end

-- Keeps a call's first two results in slots k and k + 1.
local function keepable(x)
    return not (type(x) == "userdata" and avoided[kindOf(x)])
end
local function keep(k, key, ok, ...)
    if not ok then return end
    if k then
        local first, second = ...
        if keepable(first) then v[k] = first end
        if type(second) == "userdata" and keepable(second) then v[k % SLOTS + 1] = second end
    end
end

local function note(key, ok, result)
    stats.calls = stats.calls + 1
    tried[key] = true
    if ok then
        stats.ok = stats.ok + 1
        reached[key] = true
        if type(result) == "userdata" then
            local kind = kindOf(result)
            producers[kind] = producers[kind] or {}
            local list = producers[kind]
            local seen = false
            for _, p in ipairs(list) do
                if p == key then seen = true end
            end
            if not seen then list[#list + 1] = key end
        end
    else
        stats.failed = stats.failed + 1
        learn(key, result)
    end
end

local function callInto(k, key, f, ...)
    if type(f) ~= "function" and type(f) ~= "table" then return end
    local results = {pcall(f, ...)}
    note(key, results[1], results[2])
    keep(k, key, unpack(results))
end

-- A program may queue an animation of a billion frames (any number goes to
-- any argument); the turns wait for it, so the run would end at its frame
-- limit as a stall. The call itself is made as written; what it left longer
-- than this is cleared, the same at every replay.
local LONGEST_ANIMATION = 1000
local function boundAnimation(x)
    if type(x) ~= "userdata" or not isA(kindOf(x), "ObjectAnim") then return end
    pcall(function()
        if x:getAnimLen() > LONGEST_ANIMATION then x:clearAnim() end
    end)
end

-- v[k] = Class.name(args...)
function R.m(k, class, name, ...)
    local key = class .. "." .. name
    local before = stats.ok
    local load = class == "SaveData" and name:sub(1, 4) == "load"
    local shared = load and idsSetByProgram and select(2, pcall(sharedIds)) or nil
    callInto(k, key, resolve(class, name), ...)
    if stats.ok > before and type((...)) == "table" then statics[key] = true end
    if stats.ok > before and key == "ObjectBase.SetNextId" then idsSetByProgram = true end
    boundAnimation((...))
    if load then
        -- Only a load that read (answered true) brought the world back from a file.
        checkHolders("after " .. key, stats.ok > before and k ~= nil and v[k] == true,
                     type(shared) == "table" and shared or nil)
    end
end
-- v[k] = C_name(args...)
function R.g(k, name, ...)
    callInto(k, name, _G[name], ...)
end
-- v[k] = Class(args...), the call form of a constructor
function R.new(k, class, ...)
    local c = classes[class]
    callInto(k, class .. "()", c and c.table, ...)
end
-- v[k] = x.field
function R.get(k, x, field)
    local key = type(field) == "number" and "[]" or "." .. field
    callInto(k, key, function() return x[field] end)
end
-- x.field = value
function R.set(x, field, value)
    callInto(nil, "." .. field .. "=", function() x[field] = value end)
end
-- v[k] = C.name / C.name = value
function R.cget(k, name)
    callInto(k, "C." .. name, function() return C[name] end)
end
function R.cset(name, value)
    callInto(nil, "C." .. name .. "=", function() C[name] = value end)
end
-- v[k] = a <op> b
local binops = {
    ["+"] = function(a, b) return a + b end,
    ["-"] = function(a, b) return a - b end,
    ["*"] = function(a, b) return a * b end,
    ["/"] = function(a, b) return a / b end,
    ["=="] = function(a, b) return a == b end,
    ["<"] = function(a, b) return a < b end,
    ["<="] = function(a, b) return a <= b end,
}
function R.op(k, op, a, b)
    callInto(k, "op" .. op, binops[op], a, b)
end
function R.gc()
    collectgarbage("collect")
end

-- The heap exhausted inside a hook. "table", "string" and "rep" run away
-- under the statement's pcall (the garbage is the host's to collect);
-- "kept" holds its runaway array until R.unhog; "escape" runs away once the hook's
-- statements are done, outside every pcall, so the hook ends in the memory
-- error.
local function runaway(kind)
    if kind == "string" then
        local s = "x"
        while true do s = s .. s .. "y" end
    elseif kind == "rep" then
        return string.rep("z", 2 ^ 30)
    end
    local t = {}
    for i = 1, 1e9 do t[i] = {i} end
end
function R.exhaust(kind)
    stats.exhausted = stats.exhausted + 1
    if kind == "kept" then
        -- A runaway array kept: its last growth failed, what it holds (up
        -- to some forty percent of the heap) stays taken until R.unhog, or
        -- the twentieth hook call from now at the latest.
        R.hog = {}
        local hog = R.hog
        pcall(function() for i = 1, 1e9 do hog[i] = i end end)
        R.hogCalls = 20
    elseif kind == "escape" then
        R.pendingRunaway = true
    else
        pcall(runaway, kind)
    end
end
function R.unhog()
    R.hog = nil
end
-- The hook that runs this statement ends in an error of its own.
function R.fail()
    R.pendingError = true
end

local finish
-- os.exit at this point: the summary first (the game ends with it), then
-- the exit, plain or inside a pcall that tries to go on.
function R.exit(status, caught)
    finish(status)
    if caught then
        pcall(os.exit, status)
        R.afterExit = true  -- never runs
    end
    os.exit(status)
end

-- ---- os.exit in a task that scheduler coroutines resumed ----------------
-- `depth` schedulers, each a coroutine the one around it resumes, the
-- innermost resuming four tasks in turn (by coroutine.resume, a pcall of
-- it, or a coroutine.wrap function under pcall: `form`); task `at` asks for
-- the exit on their second round. Each gets the exit back from its resume
-- and would run on: nothing after the exit may run on any thread, and what
-- would writes after_exit.txt, which fails the run (run.sh).
local function ranAfterExit()
    local f = io.open("after_exit.txt", "w")
    if f then f:close() end
end
function R.exitScheduled(status, depth, at, form)
    stats.exits_in_a_task = 1  -- in the summary
    finish(status)
    local function start(fn)
        if form == "wrap" then
            local step = coroutine.wrap(fn)
            return function() pcall(step) end
        end
        local co = coroutine.create(fn)
        if form == "pcall" then return function() pcall(coroutine.resume, co) end end
        return function() coroutine.resume(co) end
    end
    local tasks = {}
    for i = 1, 4 do
        tasks[i] = start(function()
            coroutine.yield()
            if i == at then os.exit(status) end
            if i > at then ranAfterExit() end
        end)
    end
    local function schedule(level)
        if level == 0 then
            for _ = 1, 2 do
                for i = 1, #tasks do tasks[i]() end
            end
        else
            start(function() schedule(level - 1) ranAfterExit() end)()
        end
        ranAfterExit()
    end
    schedule(depth)
    ranAfterExit()
end

-- The exit statement of a program that ends in os.exit; drawn as the program
-- ends, so the draws before it are those of a program without this form.
local function exitStatement(plan)
    if chance(0.4) then
        return string.format("R.exitScheduled(%d, %d, %d, %q)", plan.status, rand(3), rand(4),
                             pick({"resume", "pcall", "wrap"}))
    end
    return string.format("R.exit(%d, %s)", plan.status, tostring(plan.caught))
end

-- Lets go of the object in slot k in one of the ways an object goes: the
-- script deletes it, Lua collects it (every slot holding it emptied), it
-- is killed and removed, or the floor changes under it. The frames after
-- it play the next turn with whatever kept it.
function R.letgo(k, how)
    local x = v[k]
    if type(x) ~= "userdata" then return end
    if how == "delete" then
        callInto(nil, kindOf(x) .. ".delete", function() x:delete() end)
    elseif how == "collect" then
        for i = 1, SLOTS do
            if rawequal(v[i], x) then v[i] = nil end
        end
        x = nil
        collectgarbage("collect")
        collectgarbage("collect")
    elseif how == "kill" then
        callInto(nil, kindOf(x) .. ".kill", function()
            x:kill()
            C_GetObjectManager():exeRemove()
        end)
    else
        R.floor(3, 2)
    end
end

-- v[k] = x.field, then the script deletes that member (or element) of the
-- record, and may go on using the record.
function R.delfield(k, x, field)
    local key = (type(field) == "number" and "[]" or "." .. tostring(field)) .. ":delete"
    callInto(k, key, function()
        local f = x[field]
        f:delete()
        return f
    end)
end

-- A call of the debug library or package.loadlib, whatever scripts have of
-- them.
function R.debug(name, ...)
    local lib = name == "loadlib" and package or debug
    callInto(nil, "debug." .. name, function(...) return lib[name](...) end, ...)
end

-- Runs f on a coroutine's own thread, so the bound functions it calls get
-- that thread; `later` pauses it first, until a later hook's R.resume(),
-- when what it was handed (the hook's arguments among them) may be gone.
local paused = {}
function R.co(f, later)
    local co = coroutine.create(function()
        if later then coroutine.yield() end
        f()
    end)
    coroutine.resume(co)
    if later then paused[#paused + 1] = co end
end
function R.resume()
    local list = paused
    paused = {}
    for _, co in ipairs(list) do coroutine.resume(co) end
end

local TILES
local function tiles()
    if not TILES then
        TILES = {C.Tile("floor", 1, 0, C.Color.WHITE, 25), C.Tile("wall", 0, 0, C.Color.WHITE, 26),
                 C.Tile("stairs", 2, 0, C.Color.WHITE, 25)}
    end
    return TILES[1], TILES[2], TILES[3]
end

-- A floor change as the game makes one: everything but what is kept goes,
-- a new floor is built and peopled.
function R.floor(monsters, items)
    stats.floors = stats.floors + 1
    pcall(function()
        local player = C_GetPlayer()
        local d = C_GetDungeon()
        local objects = C_GetObjectManager()
        if not (player and d and objects) then return end
        local floorTile, wallTile, stairsTile = tiles()
        floor = (type(floor) == "number" and floor or 0) + 1
        d:setTag("floor" .. floor)
        d:setLevel(floor)
        player:setKeep(true)
        objects:clearExceptKeep()
        d:setDefRoom(floorTile)
        d:setDefPass(floorTile)
        d:setDefWall(wallTile)
        C.CreateDungeon(d, 3, 4):create()
        player:setPos(d:getRoomRandomPos())
        d:setTile(d:getRoomRandomPos(), stairsTile)
        local maker = C_GetEnemyMaker()
        if maker and maker:loadFile("data/enemy.dat") then
            for _ = 1, monsters do
                local npc = maker:createNormal(floor, C.Point(-1, -1))
                if not npc then break end
                local p = d:getRoomRandomPos()
                if C_CheckMove(npc, p._x, p._y) then npc:setPos(p) else npc:kill() end
            end
        end
        objects:exeRemove()
        if PlaceItems then PlaceItems(items) end
        d:initLightState()
        C_Redraw()
    end)
end

-- Back to the opening, where the next frame starts a new adventure.
function R.opening()
    pcall(C_GotoOpening)
end

-- The game saved and its slot loaded back at once: every save the game
-- answered true for must load, and bring back what the world held as it
-- was written (its objects, by class); one that does not is a finding.
local SaveDataClass = C.SaveData
local function saveAndLoadBack(where)
    -- The hooks the save runs may make or kill objects while it is written:
    -- the world as it was before the save or as it is after it will do.
    local unsaved = census()
    scriptPartTaken = false
    local ok, saved = pcall(function() return SaveGameNow and SaveGameNow() end)
    if not ok or saved ~= true then return end
    local id = C.CURRENT_PLAYER_ID
    if type(id) ~= "number" or id == 0 then return end
    local before = census()
    local read, loaded = pcall(function() return SaveDataClass:new_local(id):loadGame() end)
    if scriptPartTaken then
        stats.load_checks_skipped = stats.load_checks_skipped + 1
    else
        stats.load_checks = stats.load_checks + 1
    end
    if not loadFault and not scriptPartTaken then
        if not read or loaded ~= true then
            loadFault = string.format("%s: a save the game wrote was refused (%s)", where,
                                      tostring(loaded))
        else
            local after = census()
            if after ~= before and after ~= unsaved then
                loadFault = string.format("%s: the load brought back [%s], the save held [%s]",
                                          where, after, before)
            end
        end
    end
    checkHolders(where, true)
end

function R.save()
    stats.saves = stats.saves + 1
    saveAndLoadBack("after a save " .. stats.saves)
end

function R.reload()
    stats.reloads = stats.reloads + 1
    saveAndLoadBack("after a reload " .. stats.reloads)
end

-- What a script makes with a plain constructor, put where a save goes: the
-- call takes it or refuses it with an error (an item with no kind).
local PLAIN = {"ObjectItem", "ObjectAnim", "ObjectBase", "ObjectChara"}
local PLACES = {"floor", "manager", "player", "bag", "keep"}
function R.plain(kind, place, x, y)
    local made
    local ok = pcall(function()
        made = C[PLAIN[kind]]:new()
        local where = PLACES[place]
        if where == "floor" then
            if made.put then
                made:put(x, y)
            else
                C_GetObjectManager():add(made)
                made:setPos(x, y)
            end
        elseif where == "manager" then
            C_GetObjectManager():add(made)
        elseif where == "player" then
            C_GetPlayer():addItem(made, false)
        elseif where == "bag" then
            local bag = C_GetItemFactory():createId(3)
            if bag then bag:putInventory(made) end
        end
        -- "keep": left in a slot, to join later (R.rejoin), perhaps in another adventure
    end)
    if ok then stats.plain_placed = stats.plain_placed + 1 else stats.plain_refused = stats.plain_refused + 1 end
    return made
end

-- An object a slot kept joins the game's manager (made at the title, in an
-- earlier adventure, or a moment ago).
function R.rejoin(x)
    if type(x) ~= "userdata" then return end
    if pcall(function() C_GetObjectManager():add(x) end) then stats.rejoined = stats.rejoined + 1 end
end

-- The id counter set to an id an object of the world holds (the player's,
-- one of its items', or one just past them), then an item made and given to
-- the player, as content that numbers its own objects does.
function R.nextId(which)
    pcall(function()
        local player = C_GetPlayer()
        if not player then return end
        local id = player:getId()
        local n = player:getItemLink()
        local steps = which
        while n and steps > 1 do
            local it = n:getObj()
            if it then id = it:getId() end
            n = n:next()
            steps = steps - 1
        end
        C.ObjectBase:SetNextId(id)
        idsSetByProgram = true
        stats.ids_set = stats.ids_set + 1
        local item = C_GetItemFactory():createId(2)
        if item then player:addItem(item, false) end
    end)
end

-- A new adventurer from the opening's parameters, as the opening makes one.
function R.adventure(param, race, class, sex)
    stats.adventures = stats.adventures + 1
    pcall(function()
        local player = param:createPlayer("fuzz", sex, race, class)
        if not player then return end
        if NewGameStarts then NewGameStarts() end
        param:beginNewGame(player)
        if NewSlot then NewSlot("fuzz") end
    end)
end

-- ---- The transcript -------------------------------------------------------

local out
local recorded = {}   -- replay: "hook#n" -> {statement texts}
local decisions = {}  -- replay: "hook#n" -> {kind, ...}

local function write(line)
    if out then
        out:write(line, "\n")
        out:flush()
    end
end

-- Runs one statement from its text; `a` holds the hook's arguments.
local function runStatement(text, args)
    stats.statements = stats.statements + 1
    local chunk = loadstring("local a = ... " .. text, "=statement")
    if chunk then pcall(chunk, args) end
end

-- Set while a statement is written to run on a coroutine (R.co): "now" or
-- "later".
local onCoroutine

local function emit(key, n, text, args)
    if onCoroutine then
        text = string.format("R.co(function() %s end%s)", text,
                             onCoroutine == "later" and ", true" or "")
    end
    write(string.format("S(%q, %d, %q)", key, n, text))
    runStatement(text, args)
end

-- ---- Writing statements ----------------------------------------------------

local function anyValue()
    local r = rand(10)
    if r <= 4 then
        local slots = objectSlots()
        if #slots > 0 then return "v[" .. pick(slots) .. "]" end
    end
    if r <= 6 then return literal(pick(numbers)) end
    if r <= 7 and #constants > 0 then return literal(pick(constants)) end
    if r <= 8 then return literal(pick(strings)) end
    if r <= 9 then return chance(0.5) and "true" or "false" end
    return "nil"
end

local generateStatement, handOff, recordMember, debugCall
-- The hooks the game calls every frame, whose answers play the turns.
local TICK_HOOKS = {InputPlayer = true, ProgressTurn = true, InputOpening = true}

-- An expression for an argument of the wanted kind; may first write a
-- statement that makes one.
local function valueOf(wanted, key, n, args, depth)
    if wanted == "number" then
        if chance(0.2) and #constants > 0 then return literal(pick(constants)) end
        return literal(pick(numbers))
    elseif wanted == "string" then
        return literal(pick(strings))
    elseif wanted == "boolean" then
        return chance(0.5) and "true" or "false"
    elseif wanted == "[no object]" then
        return "nil"
    elseif classes[wanted] then
        local slots = slotsOf(wanted)
        if #slots > 0 and chance(0.85) then return "v[" .. pick(slots) .. "]" end
        if depth < 2 and chance(0.6) then
            -- make one first: a constructor or something that returned one
            local made
            local class = classes[wanted]
            local list = producers[wanted]
            if list and #list > 0 and chance(0.6) then
                made = pick(list)
            elseif class.constructor then
                made = wanted .. "()"
            elseif rawget(class.table, "new") then
                made = wanted .. ".new"
            end
            if made then
                local slot = generateStatement(key, n, args, depth + 1, made)
                if slot and v[slot] ~= nil and isA(kindOf(v[slot]), wanted) then
                    return "v[" .. slot .. "]"
                end
            end
        end
        if #slots > 0 then return "v[" .. pick(slots) .. "]" end
        return "nil"
    end
    return anyValue()
end

-- The argument list for a function: learnt kinds where known, else
-- anything; `first` fills argument #1 (self, or a class table).
local function argumentsFor(key, count, first, hookKey, n, args, depth)
    local parts = {}
    local known = expected[key] or {}
    local from = 1
    if first then
        parts[1] = first
        from = 2
    end
    for i = from, count do
        local kinds = known[i]
        if kinds and chance(0.9) then
            local kind = pick(kinds)
            if kind == "[no object]" and #kinds > 1 then kind = pick(kinds) end
            parts[i] = valueOf(kind, hookKey, n, args, depth)
        else
            parts[i] = anyValue()
        end
    end
    return parts
end

-- How many arguments to pass (self included): as many as the errors showed
-- the function reads, up to the first that must be left out; now and then
-- any number, to learn more.
local function argumentCount(key, withSelf)
    local known = expected[key]
    if known and chance(0.85) then
        local stop, most = nil, 0
        for i, kinds in pairs(known) do
            if i > most then most = i end
            if #kinds == 1 and kinds[1] == "[no object]" and (not stop or i < stop) then stop = i end
        end
        if stop then return stop - 1 end
        return most + (chance(0.3) and 1 or 0)
    end
    return rand(4) - 1 + (withSelf and 1 or 0)
end

-- Functions called on the class table rather than on an object: the
-- constructors, the capitalised statics, and any that once worked so.
local function isStatic(class, name)
    return name == "new" or name == "new_local" or name:match("^%u") ~= nil or
               statics[class .. "." .. name]
end

local DESTRUCTIVE = {"kill", "remove", "delete", "clear", "release", "exeRemove", "clearAll",
                     "clearExceptKeep", "removeItem", "drop", "close", "unlink", "setKeep"}
local function destructive(name)
    for _, d in ipairs(DESTRUCTIVE) do
        if name:find(d, 1, true) then return true end
    end
    return false
end

-- Every function of a class and its ancestors, as {class, name}.
local methodCache = {}
local function methodsOf(kind)
    if methodCache[kind] then return methodCache[kind] end
    local list = {}
    for _, c in ipairs(lineage(kind)) do
        for _, m in ipairs(classes[c].methods) do list[#list + 1] = {c, m} end
    end
    methodCache[kind] = list
    return list
end

local function fieldsOf(kind, setters)
    local list = {}
    for _, c in ipairs(lineage(kind)) do
        for _, f in ipairs(setters and classes[c].setters or classes[c].fields) do
            list[#list + 1] = f
        end
    end
    return list
end

-- The functions that were seen to take an object of class `kind` (or a base
-- of it), as {key, argument number}.
local function takersOf(kind)
    local out = {}
    for key, positions in pairs(expected) do
        for i, kinds in pairs(positions) do
            for _, wanted in ipairs(kinds) do
                if classes[wanted] and isA(kind, wanted) then out[#out + 1] = {key, i} end
            end
        end
    end
    table.sort(out, function(a, b) return a[1] < b[1] or (a[1] == b[1] and a[2] < b[2]) end)
    return out
end

-- Hands an object to a function that takes one, then lets it go (R.letgo).
-- Returns the slot of the call's result.
handOff = function(hookKey, n, args, depth)
    local slots = objectSlots()
    if #slots == 0 then return nil end
    local s = pick(slots)
    local takers = takersOf(kindOf(v[s]))
    if #takers == 0 then return nil end
    local taker = pick(takers)
    local key, at = taker[1], taker[2]
    local slot = newSlot()
    local class, name = key:match("^(.-)%.([^.]+)$")
    local text
    if key:sub(1, 2) == "C_" then
        local parts = argumentsFor(key, math.max(at, argumentCount(key)), nil, hookKey, n, args,
                                   depth + 1)
        parts[at] = "v[" .. s .. "]"
        text = string.format("R.g(%d, %q, %s)", slot, key, table.concat(parts, ", "))
    elseif key:sub(-2) == "()" then
        -- the call form's argument #1 is the class table
        local made = key:sub(1, -3)
        if not classes[made] or at < 2 then return nil end
        local parts = argumentsFor(key, math.max(at - 1, argumentCount(key)), nil, hookKey, n,
                                   args, depth + 1)
        parts[at - 1] = "v[" .. s .. "]"
        text = string.format("R.new(%d, %q, %s)", slot, made, table.concat(parts, ", "))
    elseif class and classes[class] and at >= 2 then
        local self
        if isStatic(class, name) then
            self = string.format("R.class(%q)", class)
        else
            local holders = slotsOf(class)
            if #holders == 0 then return nil end
            self = "v[" .. pick(holders) .. "]"
        end
        local parts = argumentsFor(key, math.max(at, argumentCount(key, true)), self, hookKey, n,
                                   args, depth + 1)
        parts[at] = "v[" .. s .. "]"
        text = string.format("R.m(%d, %q, %q, %s)", slot, class, name, table.concat(parts, ", "))
    else
        return nil
    end
    if skipped[key] then return nil end
    emit(hookKey, n, text, args)
    local ways = {"delete", "collect", "kill", "floor"}
    emit(hookKey, n, string.format("R.letgo(%d, %q)", s, pick(ways)), args)
    return slot
end

-- Deletes a member or an element of a record a slot holds.
recordMember = function(slot)
    local slots = objectSlots()
    if #slots == 0 then return nil end
    local s = pick(slots)
    local fields = fieldsOf(kindOf(v[s]), false)
    if #fields > 0 then return string.format("R.delfield(%d, v[%d], %q)", slot, s, pick(fields)) end
    if classes[kindOf(v[s])].indexed then
        return string.format("R.delfield(%d, v[%d], %d)", slot, s, rand(4) - 1)
    end
    return nil
end

-- A call of what the debug library had: the reading ones with arguments that
-- make sense, the changing ones with objects and their classes' metatables.
debugCall = function()
    local names = {"traceback", "getinfo", "setmetatable", "getmetatable", "getregistry",
                   "setfenv", "getfenv", "setupvalue", "getupvalue", "getlocal", "setlocal",
                   "sethook", "loadlib"}
    local name = pick(names)
    local a, b = anyValue(), anyValue()
    local slots = objectSlots()
    if name == "setmetatable" and #slots > 1 then
        a = "v[" .. pick(slots) .. "]"
        b = "getmetatable(v[" .. pick(slots) .. "])"
    elseif name == "getinfo" or name == "getlocal" then
        a = literal(rand(3))
        b = literal(pick({"n", "S", "l", "f", "nSl"}))
    elseif name == "loadlib" then
        a, b = literal("libc.so.6"), literal("abort")
    elseif name == "setupvalue" or name == "getupvalue" then
        a = "C_GetPlayer"
        b = "1"
    end
    return string.format("R.debug(%q, %s, %s)", name, a, b)
end

-- Writes and runs one statement; returns the slot it filled, if any.
-- `made` asks for a call of that function key (a producer).
generateStatement = function(hookKey, n, args, depth, made, focus)
    depth = depth or 0
    local slot = newSlot()
    local text
    local function methodCall(self, kind, preferDestructive)
        local list = methodsOf(kind)
        if #list == 0 then return nil end
        local m = pick(list)
        if preferDestructive then
            local d = {}
            for _, e in ipairs(list) do
                if destructive(e[2]) then d[#d + 1] = e end
            end
            if #d > 0 then m = pick(d) end
        end
        local key = m[1] .. "." .. m[2]
        if isStatic(m[1], m[2]) and chance(0.9) then self = string.format("R.class(%q)", m[1]) end
        local parts = argumentsFor(key, argumentCount(key, true), self, hookKey, n, args, depth)
        return string.format("R.m(%d, %q, %q%s)", slot, m[1], m[2],
                             #parts > 0 and ", " .. table.concat(parts, ", ") or "")
    end
    if made then
        if made:sub(-2) == "()" then
            local class = made:sub(1, -3)
            local key = class .. "()"
            local parts = argumentsFor(key, argumentCount(key), nil, hookKey, n, args, depth)
            text = string.format("R.new(%d, %q%s)", slot, class,
                                 #parts > 0 and ", " .. table.concat(parts, ", ") or "")
        elseif made:sub(1, 2) == "C_" then
            local parts = argumentsFor(made, argumentCount(made), nil, hookKey, n, args, depth)
            text = string.format("R.g(%d, %q%s)", slot, made,
                                 #parts > 0 and ", " .. table.concat(parts, ", ") or "")
        else
            local class, name = made:match("^(.-)%.([^.]+)$")
            if not class or not classes[class] then return nil end
            local self = name == "new" and "C." .. class or nil
            if name == "new" then
                self = string.format("R.class(%q)", class)
            else
                local slots = slotsOf(class)
                if #slots == 0 then return nil end
                self = "v[" .. pick(slots) .. "]"
            end
            local parts = argumentsFor(made, argumentCount(made, true), self, hookKey, n, args, depth)
            text = string.format("R.m(%d, %q, %q, %s)", slot, class, name, table.concat(parts, ", "))
        end
    else
        local r = rand(100)
        if focus and r <= 60 then
            -- something the hook was handed
            local x = v[focus]
            if type(x) == "userdata" and classes[kindOf(x)] then
                text = methodCall("v[" .. focus .. "]", kindOf(x), chance(0.4))
            end
        end
        if not text and depth == 0 and hookKey and chance(0.004) then
            text = string.format("R.exhaust(%q)", pick({"table", "string", "rep", "kept", "escape"}))
        elseif not text and depth == 0 and hookKey and R.hog and chance(0.05) then
            text = "R.unhog()"
        elseif not text and depth == 0 and hookKey and not TICK_HOOKS[hookKey] and chance(0.01) then
            text = "R.fail()"
        end
        if not text and depth == 0 and chance(0.08) then
            -- one of the families of letting go
            local family = rand(3)
            if family == 1 then
                local handed = handOff(hookKey, n, args, depth)
                if handed then return handed end
            elseif family == 2 then
                text = recordMember(slot)
            else
                text = debugCall()
            end
        end
        if text then
            -- chosen above
        elseif r <= 35 then
            local slots = objectSlots()
            if #slots > 0 then
                local s = pick(slots)
                text = methodCall("v[" .. s .. "]", kindOf(v[s]), chance(0.15))
            end
        elseif r <= 52 then
            local name = pick(globalNames)
            if name ~= "C_EndGame" then
                local parts = argumentsFor(name, argumentCount(name), nil, hookKey, n, args, depth)
                text = string.format("R.g(%d, %q%s)", slot, name,
                                     #parts > 0 and ", " .. table.concat(parts, ", ") or "")
            end
        elseif r <= 62 then
            local class = classes[pick(classNames)]
            if class.constructor then
                return generateStatement(hookKey, n, args, depth, class.name .. "()")
            elseif rawget(class.table, "new") then
                return generateStatement(hookKey, n, args, depth, class.name .. ".new")
            end
        elseif r <= 67 then
            -- a class's own functions called on its table (the statics)
            local class = classes[pick(classNames)]
            if #class.methods > 0 then
                local name = pick(class.methods)
                local key = class.name .. "." .. name
                local parts = argumentsFor(key, argumentCount(key, true),
                                           string.format("R.class(%q)", class.name), hookKey, n,
                                           args, depth)
                text = string.format("R.m(%d, %q, %q, %s)", slot, class.name, name,
                                     table.concat(parts, ", "))
            end
        elseif r <= 74 then
            local slots = objectSlots()
            if #slots > 0 then
                local s = pick(slots)
                local fields = fieldsOf(kindOf(v[s]), false)
                if #fields > 0 then
                    text = string.format("R.get(%d, v[%d], %q)", slot, s, pick(fields))
                elseif classes[kindOf(v[s])].indexed then
                    text = string.format("R.get(%d, v[%d], %s)", slot, s, literal(pick(numbers)))
                end
            end
        elseif r <= 78 then
            local slots = objectSlots()
            if #slots > 0 then
                local s = pick(slots)
                local fields = fieldsOf(kindOf(v[s]), true)
                if #fields > 0 then
                    text = string.format("R.set(v[%d], %q, %s)", s, pick(fields), anyValue())
                end
            end
        elseif r <= 84 then
            -- a deletion or a destructive call on any object
            local slots = objectSlots()
            if #slots > 0 then
                local s = pick(slots)
                text = methodCall("v[" .. s .. "]", kindOf(v[s]), true)
            end
        elseif r <= 87 then
            if #moduleVars > 0 then
                local name = pick(moduleVars)
                if chance(0.7) then
                    text = string.format("R.cget(%d, %q)", slot, name)
                else
                    text = string.format("R.cset(%q, %s)", name, anyValue())
                end
            end
        elseif r <= 90 then
            local ops = {"+", "-", "*", "/", "==", "<", "<="}
            text = string.format("R.op(%d, %q, %s, %s)", slot, pick(ops), anyValue(), anyValue())
        elseif r <= 92 then
            text = "R.gc()"
        elseif r <= 95 and hookKey and args then
            -- what the hook was handed, kept for later statements
            local i = rand(math.max(1, #args))
            if keepable(args[i]) then text = string.format("v[%d] = a[%d]", slot, i) end
        else
            text = string.format("v[%d] = %s", slot, anyValue())
        end
    end
    if not text then return nil end
    -- a function the options leave out
    local class, name = text:match('^R%.m%(%d+, "([^"]*)", "([^"]*)"')
    local key = class and class .. "." .. name or text:match('^R%.g%(%d+, "([^"]*)"')
    if not key then
        local made = text:match('^R%.new%(%d+, "([^"]*)"')
        key = made and made .. "()"
    end
    if key and skipped[key] then return nil end
    emit(hookKey, n, text, args)
    return slot
end

-- ---- Hooks and frames --------------------------------------------------------

-- Every script function the program calls, with what it reads back.
local HOOKS = {
    InputPlayer = "boolean", ProgressTurn = "boolean", ProgressTurnChange = "boolean",
    CallDecoratorFunc = "any", BeginTurn = "none", BeginAction = "boolean", EndAction = "none",
    EndTurn = "none", GetDamageDice = "none", ReceiveDamage = "number", ProcHealLife = "number",
    ProcDeath = "number", AfterDead = "number", RemoveAllDecorator = "none",
    SerializeDecorator = "boolean", AddDecorator = "none", RemoveDecorator = "none",
    IsFrozenWalk = "boolean", RegisterItemLib = "none", GetNpcName = "string",
    GetNpcRealName = "string", SetNpcExp = "none", SetEnemyNpc = "none", GetItemName = "string",
    StrFmt = "string", InputOpening = "none", DrawStatusView = "none", SerializeGame = "boolean",
    SerializeGlobal = "boolean", SetSaveFileName = "none", LoadItemGroupPer = "none",
}
local hookNames = sortedKeys(HOOKS)

local calls = {}  -- hook name -> calls so far
-- Where this program calls os.exit, if it does (generating only).
local exitPlan
local depth = 0
local budget = cfg.statements or 4000
local finished = false

finish = function(exitStatus)
    if finished then return end
    finished = true
    local f = cfg.summary and io.open(cfg.summary, "w")
    if f then
        local reachedList, triedList = {}, {}
        for k in pairs(reached) do reachedList[#reachedList + 1] = k end
        for k in pairs(tried) do triedList[#triedList + 1] = k end
        table.sort(reachedList)
        table.sort(triedList)
        local classesReached = {}
        for _, k in ipairs(reachedList) do
            local class = k:match("^(.-)%.[^.]+$") or k:match("^(.-)%(%)$")
            if class and classes[class] then classesReached[class] = true end
        end
        local functions = #globalNames
        for _, name in ipairs(classNames) do functions = functions + #classes[name].methods end
        f:write("complete 1\n")
        if exitStatus then f:write("exit_status ", exitStatus, "\n") end
        for _, k in ipairs(sortedKeys(stats)) do f:write(k, " ", stats[k], "\n") end
        f:write("interface_classes ", #classNames, "\n")
        f:write("interface_functions ", functions, "\n")
        f:write("classes_reached ", #sortedKeys(classesReached), "\n")
        if driverError then f:write("driver_error ", (driverError:gsub("\n", " ")), "\n") end
        if holderFault then f:write("holder_fault ", (holderFault:gsub("\n", " ")), "\n") end
        if idFault then f:write("id_fault ", (idFault:gsub("\n", " ")), "\n") end
        if loadFault then f:write("load_fault ", (loadFault:gsub("\n", " ")), "\n") end
        for _, name in ipairs(sortedKeys(calls)) do f:write("hook ", name, " ", calls[name], "\n") end
        for _, k in ipairs(reachedList) do f:write("reached ", k, "\n") end
        for _, k in ipairs(triedList) do
            if not reached[k] then f:write("failed_only ", k, "\n") end
        end
        f:close()
    end
    if out then out:close() end
    out = nil
    if exitStatus then return end
    if header.collectAtEnd then
        for i = 1, SLOTS do v[i] = nil end
        collectgarbage("collect")
    end
    C_EndGame()
end

-- Statements and decisions for one hook call.
local function play(name, args)
    local n = (calls[name] or 0) + 1
    calls[name] = n
    stats.hooks = stats.hooks + 1
    local isTick = TICK_HOOKS[name]
    if isTick then
        stats.ticks = stats.ticks + 1
        if stats.ticks > header.ticks then
            finish()
            return nil
        end
        checkHolders("tick " .. stats.ticks)
    end
    local id = name .. "#" .. n
    if replaying then
        if name:sub(1, 9) == "Serialize" and (recorded[id] or decisions[id]) then
            scriptPartTaken = true
        end
        for _, text in ipairs(recorded[id] or {}) do runStatement(text, args) end
        return decisions[id]
    end
    if finished then return nil end
    if isTick and budget <= 0 then
        finish()
        return nil
    end
    if name == "InputPlayer" and n == 1 then
        -- the game starts without an adventurer: the opening makes one first
        emit(name, n, "R.opening()", args)
        return nil
    end
    if exitPlan and stats.ticks >= exitPlan.tick and (exitPlan.where == "any" or
        (exitPlan.where == "tick" and isTick) or exitPlan.where == name) then
        emit(name, n, exitStatement(exitPlan), args)
        return nil
    end
    local focus
    local count = 0
    if depth > 1 then
        -- a hook inside a hook's statements: no statements, the game's answer
    elseif isTick then
        if chance(0.6) then count = rand(6) end
    elseif cfg.hooks ~= false and
        chance(name == "StrFmt" and 0.02 or 0.15) then
        count = rand(4)
        -- the hook's objects into slots first
        for i = 1, #args do
            if type(args[i]) == "userdata" and keepable(args[i]) and chance(0.7) then
                local slot = newSlot()
                emit(name, n, string.format("v[%d] = a[%d]", slot, i), args)
                focus = focus or slot
            end
        end
    end
    for _ = 1, count do
        budget = budget - 1
        if chance(0.1) then onCoroutine = chance(0.5) and "later" or "now" end
        generateStatement(name, n, args, 0, nil, focus)
        onCoroutine = nil
    end
    if #paused > 0 and chance(0.2) then emit(name, n, "R.resume()", args) end
    local event = false
    if isTick then
        -- the game goes on: floors, adventures, saves, a save loaded back
        local r = rand(200)
        event = r <= 8
        if r > 190 then
            -- the plain constructors, objects kept to join later, ids set by the program
            local e = rand(10)
            if e <= 5 then
                emit(name, n, string.format("v[%d] = R.plain(%d, %d, %d, %d)", newSlot(), rand(4),
                                            rand(5), rand(48), rand(28)), args)
            elseif e <= 8 then
                emit(name, n, string.format("R.rejoin(v[%d])", rand(SLOTS)), args)
            else
                emit(name, n, string.format("R.nextId(%d)", rand(4)), args)
            end
        elseif r <= 3 then
            emit(name, n, string.format("R.floor(%d, %d)", rand(12), rand(6)), args)
        elseif r <= 5 then
            emit(name, n, "R.opening()", args)
        elseif r <= 7 then
            emit(name, n, "R.save()", args)
        elseif r <= 8 then
            emit(name, n, "R.reload()", args)
        end
    end
    -- the answer: the game's own mostly
    local decision
    if name == "InputPlayer" then
        local r = rand(10)
        if r <= 5 then
            local dirs = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}
            local d = pick(dirs)
            decision = {"move", d[1], d[2]}
        elseif r <= 7 then
            decision = {"wait"}
        elseif r <= 8 then
            decision = {"get"}
        end
    elseif name == "InputOpening" then
        decision = {"adventure", rand(3) - 1, rand(3) - 1, rand(2) - 1}
    elseif chance(0.1) then
        local kind = HOOKS[name]
        local answers = {
            boolean = {true, false},
            number = {0, 1, -1, 100, 1e9},
            string = {"", "x", string.rep("y", 300)},
        }
        if answers[kind] then decision = {"answer", pick(answers[kind])} end
    end
    if name:sub(1, 9) == "Serialize" and (decision or count > 0) then scriptPartTaken = true end
    if decision then
        local parts = {}
        for i, x in ipairs(decision) do parts[i] = literal(x) end
        write(string.format("D(%q, %d, %s)", name, n, table.concat(parts, ", ")))
    end
    return decision
end

local function installHook(name)
    local original = _G[name]
    _G[name] = function(...)
        local args = {...}
        depth = depth + 1
        -- The driver's own run keeps the collector stopped; the host's
        -- collection after a memory error restarts it.
        collectgarbage("stop")
        if R.hog then
            R.hogCalls = R.hogCalls - 1
            if R.hogCalls <= 0 then R.hog = nil end
        end
        local ok, decision = pcall(play, name, args)
        if not ok then
            stats.driver_errors = stats.driver_errors + 1
            driverError = driverError or tostring(decision)
            decision = nil
        end
        depth = depth - 1
        if R.pendingRunaway then
            R.pendingRunaway = nil
            stats.hook_errors = stats.hook_errors + 1
            runaway("table")
        end
        if R.pendingError then
            R.pendingError = nil
            stats.hook_errors = stats.hook_errors + 1
            error("a hook's own error")
        end
        if finished then return false end
        if decision then
            local kind = decision[1]
            if kind == "answer" then return decision[2] end
            if name == "InputPlayer" then
                local command = args[1]
                -- the content's own answer first (its error, after a statement
                -- deleted what it reads, leaves the decision to the driver)
                local read, answered = pcall(original or function() end, ...)
                if read and answered then return answered end
                local filled = pcall(function()
                    if kind == "move" then
                        command:setType(C.Command.MOVE)
                        command:setDir(C.Point(decision[2], decision[3]))
                    elseif kind == "wait" then
                        command:setType(C.Command.WAIT)
                    else
                        command:setType(C.Command.GET)
                    end
                end)
                return filled
            end
            if name == "InputOpening" and kind == "adventure" then
                local param = args[1]
                R.adventure(param, decision[2], decision[3], decision[4])
                return
            end
        end
        if name == "InputOpening" then return end  -- the opening waits for the decision
        if original then return original(...) end
        if HOOKS[name] == "boolean" then return false end
    end
end

-- ---- The run -------------------------------------------------------------------

function S(key, n, text)
    local id = key .. "#" .. n
    recorded[id] = recorded[id] or {}
    table.insert(recorded[id], text)
end
function D(key, n, ...)
    decisions[key .. "#" .. n] = {...}
end
function T(h)
    header = h
end

-- The class table for statics and `new`.
function R.class(name)
    return classes[name] and classes[name].table
end

scanInterface()
if replaying then
    local chunk = assert(loadfile(cfg.transcript))
    chunk()
    seedRandom(header.seed or 1)
else
    header = {seed = cfg.seed or 1, ticks = cfg.ticks or 300, collectAtEnd = cfg.collectAtEnd,
              avoid = cfg.avoid}
    seedRandom(header.seed)
    for _ = 1, 5 do nextRandom() end
    if cfg.exits ~= false and chance(0.4) then
        exitPlan = {tick = rand(header.ticks), where = pick({"tick", "DrawStatusView", "any"}),
                    status = pick({0, 0, 1, 3, 77}), caught = chance(0.3)}
    end
    out = io.open(cfg.transcript or "transcript.lua", "w")
    write("-- A program over the script interface; replay it with tests/fuzz/script_interface/run.sh.")
    local avoid = {}
    for i, name in ipairs(header.avoid or {}) do avoid[i] = string.format("%q", name) end
    write(string.format("T{seed = %d, ticks = %d%s%s}", header.seed, header.ticks,
                        header.collectAtEnd and ", collectAtEnd = true" or "",
                        #avoid > 0 and ", avoid = {" .. table.concat(avoid, ", ") .. "}" or ""))
end
for _, name in ipairs(header.avoid or {}) do avoided[name] = true end
for _, name in ipairs(hookNames) do installHook(name) end
