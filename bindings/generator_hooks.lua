-- Hooks for the tolua++ generator (run with -L before it reads a package).
--
-- A member variable declared as `int x @ _x` must report its Lua name in
-- the null-self error ("invalid 'self' in accessing variable '_x'"), since
-- that is the name scripts wrote; the generator would use the C++ name.
local variableLuaName
local variableSupcode = classVariable.supcode
function classVariable:supcode()
    variableLuaName = self.lname
    variableSupcode(self)
    variableLuaName = nil
end

-- (No vararg here: the generator's loader rewrites every "...)" it sees.)
function output_error_hook(format, argument)
    if variableLuaName and string.find(format, "accessing variable", 1, true) then
        argument = variableLuaName
    end
    if argument == nil then
        return string.format(format)
    end
    return string.format(format, argument)
end

-- Our own package statements (settings, flag_bits): generator_statements.lua
-- beside this file, which the binding cost benchmark's plain bindings read too.
-- (flags.L is this file, as the generator was given it.)
dofile((string.match(flags.L, "^(.*/)") or "./") .. "generator_statements.lua")

-- What a method called on an object returns by reference or pointer, and a
-- member variable or array element of class type, may be a view into the
-- object. binding::pushReference and binding::pushPointer register each
-- address that lies inside the object (`self`) with it, so it is forgotten
-- with it; a reference to anything else is handed over as a copy the
-- script owns (binding_support.h). Static functions and plain functions
-- have no object and push as they are.
local methodOfObject = false
local functionSupcode = classFunction.supcode
function classFunction:supcode(local_constructor)
    local static = strfind(self.mod, "^%s*static")
    local saved = methodOfObject
    methodOfObject = self:inclass() ~= nil and self.name ~= "new" and static == nil
    functionSupcode(self, local_constructor)
    methodOfObject = saved
end

-- The push function and the start of its arguments for a view of `self`,
-- or nil for anything else.
local function viewOfSelf(first)
    if methodOfObject and first == "(tolua_S,(void*)&tolua_ret,\"" then
        return "binding::pushReference", "(tolua_S,self,&tolua_ret,\""
    end
    if methodOfObject and (first == "(tolua_S,(void*)tolua_ret,\"" or
                           first == "(tolua_S,(void *)tolua_ret,\"") then
        return "binding::pushPointer", "(tolua_S,self,tolua_ret,\""
    end
    local b, e = strfind(first, "^%(tolua_S,%(void%*%)&self%->")
    if b then
        return "binding::pushReference", "(tolua_S,self,&self->" .. strsub(first, e + 1)
    end
    b, e = strfind(first, "^%(tolua_S,%(void%*%)self%->")
    if b then
        return "binding::pushPointer", "(tolua_S,self,self->" .. strsub(first, e + 1)
    end
    return nil
end

local plainOutput = output
function output(a, b, c, d, e, f, g, h, i, j)
    if b == "tolua_pushusertype" and type(c) == "string" then
        local push, first = viewOfSelf(c)
        if push then
            b, c = push, first
        end
    end
    if j ~= nil then return plainOutput(a, b, c, d, e, f, g, h, i, j) end
    if i ~= nil then return plainOutput(a, b, c, d, e, f, g, h, i) end
    if h ~= nil then return plainOutput(a, b, c, d, e, f, g, h) end
    if g ~= nil then return plainOutput(a, b, c, d, e, f, g) end
    if f ~= nil then return plainOutput(a, b, c, d, e, f) end
    if e ~= nil then return plainOutput(a, b, c, d, e) end
    if d ~= nil then return plainOutput(a, b, c, d) end
    if c ~= nil then return plainOutput(a, b, c) end
    if b ~= nil then return plainOutput(a, b) end
    return plainOutput(a)
end
