-- The sample game's settings: every value the program leaves for the game
-- to choose. Top-level code here only sets settings; it runs on the loader
-- thread during the boot, before any table is loaded.

C.FILE_VERSION = 109
-- The window title reads "Vornhaldeen - Ver" and this.
C.VERSION = "1.0"
-- config.txt, beside data/, is the player's: run before C exists, on a
-- state of its own, it may set the globals below (README.md lists them) to
-- plain values, and the boot notes each name's line in CONFIG_LINES ({line
-- = n, text = the line as written, all = every assignment of it, each {line
-- = n, text = ..., value = v} or {..., kind = its type} when it was no
-- plain value}) and each line it could not read or run in CONFIG_MISTAKES
-- ({line = n, kind = ..., text = ..., name = ..., hint = ..., reason =
-- Lua's words}). The last assignment of a setting applies when the game can
-- use its value; each value the game cannot use, earlier ones too, is named
-- with its line (CheckConfig, once the language is in); every other line
-- applies.
local configMistakes = {}
local function configLine(name)
    local at = type(CONFIG_LINES) == "table" and CONFIG_LINES[name]
    return type(at) == "table" and at or nil
end
-- Whether config.txt set the name (to anything, nil too).
local function configSet(name)
    return rawget(_G, name) ~= nil or configLine(name) ~= nil
end
-- Every assignment of the name, in the order they ran: {line, text, value}
-- (value nil for one that was no plain value).
local function configAssignments(name)
    local at = configLine(name)
    if at and type(at.all) == "table" and #at.all > 0 then return at.all end
    return {{line = at and tonumber(at.line) or 0, text = at and at.text, value = rawget(_G, name)}}
end
local function configWrongAt(assignment, name, what, ...)
    table.insert(configMistakes, {line = tonumber(assignment.line) or 0, name = name, what = what,
        values = {...}})
end
-- Judges each assignment of `name` with `judge` (a value and its
-- assignment: what to keep, or nil after naming the mistake) and calls
-- `apply` with what the last one kept.
local function configJudge(name, judge, apply)
    if not configSet(name) then return end
    local all = configAssignments(name)
    local kept
    for i, assignment in ipairs(all) do
        local value = judge(assignment.value, assignment)
        if i == #all then kept = value end
    end
    if kept ~= nil then apply(kept) end
end

-- LOCALE = "en" chooses a language; "ja" (or none) is the game's own.
local LANGUAGES = {{"ja", ""}, {"en", "en"}}
configJudge("LOCALE", function(value, at)
    for _, language in ipairs(LANGUAGES) do
        if value == language[1] then return language[2] end
    end
    local names = {}
    for _, language in ipairs(LANGUAGES) do table.insert(names, '"' .. language[1] .. '"') end
    configWrongAt(at, "LOCALE", "config.locale", table.concat(names, ", "))
end, function(chosen) C.LOCALE = chosen end)

C.SE_OK = "data/se/ok.ogg"
C.SE_CANCEL = "data/se/cancel.ogg"
-- How loud: VOLUME = 0.5 in config.txt is a player's 0 (silent) to 1 (the
-- default), each halving sounding half as loud: 10 dB less. The engine's
-- volume v takes 10000 v - 10000 hundredths of a decibel, so a halving is
-- 0.1 of v; from about 0.001 on it is silent. The opening sets it.
function EngineVolume(volume)
    if volume <= 0 then return 0 end
    return math.max(0, math.min(1, 1 + math.log(volume) / math.log(2) / 10))
end
SOUND_VOLUME = 1.0
configJudge("VOLUME", function(value, at)
    -- "VOLUME = 0,5" runs as VOLUME = 0: the comma is a mistake to name.
    if type(value) == "number" and type(at.text) == "string"
        and at.text:find("VOLUME%s*=%s*%-?[%d%.]+%s*,%s*%d") then
        configWrongAt(at, "VOLUME", "config.decimal_comma", "VOLUME")
    elseif type(value) == "number" and value >= 0 and value <= 1 then
        return value
    else
        configWrongAt(at, "VOLUME", "config.volume")
    end
end, function(volume) SOUND_VOLUME = EngineVolume(volume) end)

-- The message server, switched on by config.txt naming it:
-- MESSAGE_SERVER = "host" (and, when they are not 50001 and 50002,
-- MESSAGE_SEND_PORT = n, MESSAGE_RECEIVE_PORT = n).
local function isPort(n)
    return type(n) == "number" and n >= 1 and n <= 65535 and n == math.floor(n)
end
configJudge("MESSAGE_SERVER", function(value, at)
    -- "host:port" is a name no server has: the port has its own line (the
    -- example's port is one the game takes).
    local port = type(value) == "string" and value:match("^[^:]*:(%d*)$")
    if type(value) ~= "string" then
        configWrongAt(at, "MESSAGE_SERVER", "config.server")
    elseif port then
        configWrongAt(at, "MESSAGE_SERVER", "config.server_port",
            isPort(tonumber(port)) and port or "50001")
    else
        return value
    end
end, function(server)
    if server ~= "" then
        C.NETWORK_ENABLE = true
        C.NETWORK_SERVER = server
    end
end)
for _, port in ipairs({{"MESSAGE_SEND_PORT", "NETWORK_PORT_SEND"}, {"MESSAGE_RECEIVE_PORT", "NETWORK_PORT_RECV"}}) do
    configJudge(port[1], function(n, at)
        if isPort(n) then return n end
        configWrongAt(at, port[1], "config.port", port[1])
    end, function(n) C[port[2]] = n end)
end

-- A name config.txt sets that is no setting (a misspelt one, "volume") is
-- named too; a function or a table it defines is its own affair, but not a
-- name the scripts hold ("string", "type": `held`, which the boot left
-- them; "C", "tolua": set before the interface took them, a plain value
-- then).
local CONFIG_NAMES = {
    LOCALE = true, VOLUME = true, MESSAGE_SERVER = true, MESSAGE_SEND_PORT = true,
    MESSAGE_RECEIVE_PORT = true,
}
if type(CONFIG_LINES) == "table" then
    for name, at in pairs(CONFIG_LINES) do
        local kind = type(at) == "table" and at.kind
        local held = type(at) == "table" and at.held
        if not CONFIG_NAMES[name] and (held or (kind ~= "function" and kind ~= "table")) then
            configWrongAt(at, name, "config.unknown", name)
        end
    end
end

-- The lines config.txt could not read or run, by their kind: the text's
-- name and whether it takes the line's setting name or Lua's words.
local UNREAD_LINES = {
    heading = {"config.heading"}, comment = {"config.comment", "hint"},
    comment_after = {"config.comment_after", "hint"},
    no_value = {"config.no_value", "name"}, extra = {"config.extra", "name"},
    syntax = {"config.syntax", "reason"}, error = {"config.error", "reason"},
    utf16 = {"config.utf16"}, not_text = {"config.not_text"}, unread = {"config.unread"},
}

-- Called by the boot once the package and its language are in, with
-- whether config.txt failed to run, the line it failed at (0 when
-- unknown) and the lines the box shows: what the player is told, a line
-- each, or "" when nothing. Past `shown` lines a last one tells how many
-- more there are (the box shows it after the first `shown`).
function CheckConfig(failed, failedAt, shown)
    local lines = {}
    local mistakes = {}
    for _, m in ipairs(configMistakes) do table.insert(mistakes, m) end
    if type(CONFIG_MISTAKES) == "table" then
        for _, m in ipairs(CONFIG_MISTAKES) do
            local kind = UNREAD_LINES[m.kind] or UNREAD_LINES.syntax
            table.insert(mistakes, {line = tonumber(m.line) or 0, name = m.name or "",
                what = kind[1], values = {kind[2] and tostring(m[kind[2]]) or nil}})
        end
    end
    if failed and #mistakes == 0 then
        failedAt = tonumber(failedAt) or 0
        table.insert(lines, failedAt > 0 and Text("config.read_error_line", failedAt)
            or Text("config.read_error"))
    end
    table.sort(mistakes, function(a, b)
        if a.line ~= b.line then return a.line < b.line end
        return a.name < b.name
    end)
    for _, mistake in ipairs(mistakes) do
        local what = Text(mistake.what, unpack(mistake.values))
        if mistake.line > 0 then
            table.insert(lines, Text("config.line", mistake.line, what))
        elseif mistake.what == "config.utf16" or mistake.what == "config.not_text" then
            table.insert(lines, Text("config.file", what))
        else
            table.insert(lines, Text("config.somewhere", what))
        end
    end
    shown = tonumber(shown)
    if shown and #lines > shown then table.insert(lines, Text("config.more", #lines - shown)) end
    return table.concat(lines, "\n")
end
C.RES_TEX_CHIP = "data/chip.png"

-- Map drawing and sight.
C.CHIP_OPEN_COLOR = 0.5
C.CHIP_VIEW_COLOR = 0.8
C.WATER_COLOR = C.Color(0x604080FF)
C.FREEZE_COLOR = C.Color(0x60C0F0FF)
C.NO_TORCH_COLOR = C.Color(0xA0000000)
C.AI_MEMORY_TIME = 8

-- Text, log and colours. The log's box (6 lines of 16 + 2 pixels and its
-- spaces) runs from y 484 to 597, below the map and above the screen's
-- last line.
C.LOG_VIEW_X = 8
C.LOG_VIEW_Y = 484
C.LOG_VIEW_TEX_NUM = 6
C.LOG_BUFFER_TEX_NUM = 48
C.LOG_MAX_LENGTH = 96
C.LOG_SPACE_TOP = 4
C.LOG_SPACE_BOTTOM = 4
C.LOG_SPACE_LEFT = 6
C.LOG_SPACE_RIGHT = 6
C.LOG_SPACE_LINE = 2
C.LOG_BACKCOLOR = C.Color(0xC0000018)
C.COLOR_DEFAULT = C.Color(0xFFFFFFFF)
C.COLOR_DAMAGE = C.Color(0xFFFF6060)
C.COLOR_HEAL = C.Color(0xFF60FF60)
C.COLOR_CURSE = C.Color(0xFFC060FF)
C.COLOR_BLESS = C.Color(0xFF80E0FF)
C.COLOR_UNKNOWN = C.Color(0xFFC0C0C0)
C.COLOR_ITEM = C.Color(0xFFFFFF80)
C.COLOR_EQUIP = C.Color(0xFF80FFFF)
C.COLOR_MAGIC = C.Color(0xFF8080FF)
C.COLOR_GRUDGE = C.Color(0xFFFF40A0)
C.COLOR_NETWORK = C.Color(0xFFFFC040)

-- Cursors, blinking and sub-icons.
C.CURSOR_WIDTH = 16
C.CURSOR_HEIGHT = 16
C.CURSOR_BLINK_ON = 20
C.CURSOR_BLINK_OFF = 10
-- The direction ring: 2 x 2 chips from (12, 13).
C.DIRECTION_CHIP_X = 12
C.DIRECTION_CHIP_Y = 13
C.DIRECTION_BLINK_FRAME = 15
C.SUB_ICON_BLINK_ON = 30
C.SUB_ICON_BLINK_OFF = 30
C.FRIEND_CHIP = C.Point(0, 15)
C.FRIEND_CHIP_COLOR = C.Color(0xFF60FF60)
C.SUMMON_CHIP = C.Point(1, 15)
C.SUMMON_CHIP_COLOR = C.Color(0xFF60C0FF)
C.ELITE_CHIP = C.Point(2, 15)
C.ELITE_CHIP_COLOR = C.Color(0xFFFFC040)
C.UNIQUE_CHIP = C.Point(3, 15)
C.UNIQUE_CHIP_COLOR = C.Color(0xFFFF4040)
C.PETRIFY_COLOR = C.Color(0xFF808080)

-- Characters and items.
-- Bare hands.
C.BASE_DAMAGE_DICE = C.Dice(1, 3)
C.SATIETY_BASE = 100
C.SATIETY_IDENTITY = 10
C.STATUS_LEVEL_RATIO = 10
C.ST_WEIGHT_BASE = 200
C.ST_WEIGHT_STR = 10
C.ST_WEIGHT_VIT = 5
C.ST_DEFENSE_VIT_RATIO = 0.2
C.CORPSE_ROTTING = 200
C.BAG_LIGHT_RATIO = 0.5
C.BAG_WEIGHT_RATIO = 0.5
C.ITEM_WEIGHT_RATIO = 0.1
C.ITEM_WEIGHT_FORMAT = "%.1f"
C.WEAPON_LEVEL_MIN = -3
C.ARMOR_LEVEL_MIN = -3

-- The settings that hold texts take them from the text tables (text.lua),
-- once a chosen language's texts are in: language.lua calls this last.
-- The status figures' names, in the order of C.STATUS.
local STATUS_TEXTS = {
    "status.life", "status.str", "status.vit", "status.dex", "status.per", "status.agi",
    "status.wis", "status.int", "status.cha", "status.mana", "status.action", "status.offense",
    "status.offense_sub", "status.fire", "status.magic", "status.defense", "status.hit",
    "status.hit_sub", "status.hit_fire", "status.hit_magic", "status.avoid", "status.resist",
    "status.weight", "status.control", "status.torch", "status.vision", "status.invisi_vision",
    "status.telepathy", "status.land", "status.water", "status.float", "status.through",
    "status.invisible", "status.res_physic", "status.res_magic", "status.res_fire",
    "status.res_freeze", "status.res_thunder", "status.res_ground", "status.res_wind",
    "status.res_holy", "status.res_evil", "status.res_poison", "status.res_neural",
    "status.res_mind", "status.res_stone", "status.action_ratio", "status.success_magic",
    "status.luck", "status.res_death", "status.attack_speed", "status.fire_speed",
    "status.move_speed", "status.auto_heal_ratio", "status.auto_heal", "status.auto_mana_ratio",
    "status.auto_mana", "status.satiety",
}
-- Gauge states: satiety, the field under the character, the carried load
-- (the state, its ratio and turns, its text and its colour).
local GAUGES = {
    {"SATIETY_OVER", 1.5, 10, "gauge.satiety_over", C.Color(0xFFFFC040)},
    {"SATIETY_FULL", 1.0, 10, "gauge.satiety_full", C.Color(0xFF80FF80)},
    {"SATIETY_EMPTY", 0.2, 10, "gauge.satiety_empty", C.Color(0xFFFFFF40)},
    {"SATIETY_HUNGER", 0.05, 20, "gauge.satiety_hunger", C.Color(0xFFFF8040)},
    {"SATIETY_DEAD", 0.0, 30, "gauge.satiety_dead", C.Color(0xFFFF4040)},
    {"FIELD_STRAND", 0, 10, "gauge.field_strand", C.Color(0xFFFFFF40)},
    {"FIELD_WATER", 0, 5, "gauge.field_water", C.Color(0xFF80C0FF)},
    {"FIELD_SWIM", 0, 10, "gauge.field_swim", C.Color(0xFF80C0FF)},
    {"FIELD_DROWN", 0, 30, "gauge.field_drown", C.Color(0xFFFF4040)},
    {"WEIGHT_OVER", 1.0, 10, "gauge.weight_over", C.Color(0xFFFFFF40)},
    {"WEIGHT_PRESS", 1.5, 20, "gauge.weight_press", C.Color(0xFFFF8040)},
    {"WEIGHT_DEAD", 2.0, 30, "gauge.weight_dead", C.Color(0xFFFF4040)},
}

function SetTextSettings()
    C.EQUIP_COUNT = Text("setting.equip_count")
    C.FRIEND_FORMAT = Text("setting.friend")
    C.SUMMONED_FORMAT = Text("setting.summoned")
    C.UNKNOWN_CHARA_NAME = Text("setting.unknown_chara")
    C.PETRIFY_FORMAT = Text("setting.petrified")
    C.ITEMLIST_TAG = Text("setting.item_list")
    C.ANIMALIST_TAG = Text("setting.anima_list")
    C.NETWORK_UNREACHABLE_FORMAT = Text("setting.net_unreachable")
    for i, name in ipairs(STATUS_TEXTS) do C.STATUS_NAME[i - 1] = Text(name) end
    for _, g in ipairs(GAUGES) do C.FullTimeEffect[g[1]]:set(g[2], g[3], Text(g[4]), g[5]) end
end

-- Lists, menus and windows. The anima list lies over the map (x 16 to
-- 536, y 16 to 400: a caption line and 20 rows of 18 pixels); each row
-- reads, left to right: the cursor chip (4 to 20), the row's letter (24),
-- the selection mark (34), the chip (44 to 60), the name (64, up to 32
-- bytes: 256 pixels) and the rarity (440); the page ("1 / 2") stands at
-- the caption line's right end.
-- The item list (the inventory) is narrower, leaving the map's right part
-- in sight: its rows the same up to the name (64, 20 bytes: 160 pixels; a
-- longer name in the small font, MINI_FONT, up to 32 bytes of 5 pixels),
-- then the weight (228); the page at 212 of its 272 pixels.
C.ITEMLIST_X = 16
C.ITEMLIST_Y = 16
C.ITEMLIST_WIDTH = 272
C.ITEMLIST_ITEM_MAX = 20
C.ITEMLIST_CURSOR_X = 4
C.ITEMLIST_CODE_X = 24
C.ITEMLIST_SELECT_X = 34
C.ITEMLIST_ICON_X = 44
C.ITEMLIST_NAME_X = 64
C.ITEMLIST_NAME_LENGTH = 20
C.ITEMLIST_MINI_NAME_LENGTH = 32
C.ITEMLIST_WEIGHT_X = 228
C.ITEMLIST_PAGE_X = 212
C.ITEMLIST_PAGE_Y = 4
C.ITEMLIST_CURSOR = C.Point(13, 15)
C.ITEMLIST_BLINK_ON = 20
C.ITEMLIST_BLINK_OFF = 10
C.ANIMALIST_X = 16
C.ANIMALIST_Y = 16
C.ANIMALIST_WIDTH = 520
C.ANIMALIST_MAX = 20
C.ANIMALIST_CURSOR_X = 4
C.ANIMALIST_CODE_X = 24
C.ANIMALIST_SELECT_X = 34
C.ANIMALIST_ICON_X = 44
C.ANIMALIST_NAME_X = 64
C.ANIMALIST_RARITY_X = 440
C.ANIMALIST_PAGE_X = 456
C.ANIMALIST_PAGE_Y = 4
C.ANIMALIST_OFF_NAME = "???"
C.ANIMALIST_RARITY_MAX = 5
C.ANIMALIST_RARITY_CHAR = "*"
C.ANIMALIST_RARITY_BLANK = "."
C.ANIMALIST_CURSOR = C.Point(13, 15)
C.ANIMALIST_BLINK_ON = 20
C.ANIMALIST_BLINK_OFF = 10
C.COLOR_ANIMA_ON = C.Color(0xFFFFFFFF)
C.COLOR_ANIMA_OFF = C.Color(0xFF808080)
C.COLOR_ANIMA_RARITY = C.Color(0xFFFFD040)
C.COLOR_ANIMA_BLANK = C.Color(0xFF606060)
-- The map fills the left of the screen above the log, the status panel the
-- right.
C.DUNGEON_DRAW_WIDTH = 552
C.DUNGEON_DRAW_HEIGHT = 480
C.STATUS_VIEW_X = 560
C.STATUS_VIEW_Y = 8
C.STATUS_VIEW_WIDTH = 232
C.STATUS_VIEW_HEIGHT = 472
C.MENU_TEXT_Y = 6
C.MENU_TEXT_SPACE = 4
C.MENU_END_SPACE = 6
C.MENU_CURSOR_X = 6
C.MENU_NAME_X = 24
C.MENU_PAGE_X_RIGHT = 46  -- the page number ("1 / 2", 40 pixels) ends 6 pixels inside the frame
C.MENU_BACKCOLOR = C.Color(0xD0000030)
C.MENU_TEX_WIDTH = 256
C.MENU_TEX_HEIGHT = 256
C.WINDOW_TEX_WIDTH = 512
C.WINDOW_TEX_HEIGHT = 256
C.WINDOW_TOP_SPACE = 6
C.WINDOW_BOTTOM_SPACE = 6
C.WINDOW_RIGHT_SPACE = 8
C.WINDOW_LEFT_SPACE = 8
C.WINDOW_LINE_SPACE = 4
C.WINDOW_BACKCOLOR = C.Color(0xD0000030)
for i = 0, 3 do C.WINDOW_TEX_SIZE[i] = C.Point(512, 256) end
C.IMEWND_TEX_WIDTH = 512
C.IMEWND_TEX_HEIGHT = 64
C.IMEWND_TOP_SPACE = 6
C.IMEWND_BOTTOM_SPACE = 6
C.IMEWND_TAG_X = 8
C.IMEWND_IME_X = 8
C.IMEWND_RIGHT_SPACE = 24
C.IMEWND_LINE_SPACE = 4
C.IMEWND_BACKCOLOR = C.Color(0xD0000030)
