-- Hooks for the tolua++ generator when it makes the plain bindings of
-- binding_cost_bench: only what the generator needs to read our packages
-- (their `settings` and `flag_bits` statements, as
-- bindings/generator_hooks.lua reads them). The views of `self`, the Lua
-- names in the accessor errors and everything the build's rewrite adds are
-- left out, so the output is what tolua++ itself makes of the packages.
dofile((string.match(debug.getinfo(1, "S").source, "^@(.*/)") or "./") ..
       "../bindings/generator_statements.lua")
