-- Hooks for the tolua++ generator when it makes the plain bindings of
-- binding_cost_bench: only what the generator needs to read our packages
-- (their `settings` and `flag_bits` statements, as
-- bindings/generator_hooks.lua reads them). The views of `self`, the Lua
-- names in the accessor errors and everything the build's rewrite adds are
-- left out, so the output is what tolua++ itself makes of the packages.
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
