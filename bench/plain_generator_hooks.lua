-- Hooks for the tolua++ generator when it makes the plain bindings of
-- binding_cost_bench: only what the generator needs to read our packages
-- (their `settings` and `flag_bits` statements, as
-- bindings/generator_hooks.lua reads them). The views of `self`, the Lua
-- names in the accessor errors and everything the build's rewrite adds are
-- left out, so the output is what tolua++ itself makes of the packages.
-- (flags.L is this file, as the generator was given it.)
dofile((string.match(flags.L, "^(.*/)") or "./") .. "../bindings/generator_statements.lua")
