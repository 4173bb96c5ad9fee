-- Read by the tolua++ generator's hooks (generator_hooks.lua, and the plain
-- bindings' of bench/plain_generator_hooks.lua) before it reads a package.
--
-- Two statements of our own, each standing where its registrations belong:
--   settings FIRST .. LAST;   (or: settings NAME;)
--       the rows FIRST to LAST of the settings table (game/shell/settings.cpp)
--       as variables of the current module, registered from the table at
--       run time, so the table stays the one list of settings;
--   flag_bits RECORD;
--       the bit variables of a 32-bit flag record, named by RECORD::NAMES.
-- Each becomes one call in the open function, at its place.
-- It counts as a variable, so that its module is declared with variable
-- access.
local function registerCall(line)
    local call = _Verbatim({line = line .. "\n", cond = "r"})
    call.isvariable = function() return true end
end

function parser_hook(s)
    local b, e, first, last = string.find(s, "^%s*settings%s+([%w_]+)%s*%.%.%s*([%w_]+)%s*;")
    if not b then
        b, e, first = string.find(s, "^%s*settings%s+([%w_]+)%s*;")
        last = first
    end
    if b then
        registerCall(string.format('   binding::registerSettings(tolua_S, "%s", "%s");', first, last))
        return string.sub(s, e + 1)
    end
    local record
    b, e, record = string.find(s, "^%s*flag_bits%s+([%w_:]+)%s*;")
    if b then
        registerCall(string.format('   binding::registerFlagBits<%s>(tolua_S, "%s");', record, record))
        return string.sub(s, e + 1)
    end
    return nil
end
