// Content scripts compiled at build time, never run: a syntax slip in a
// script stops the build naming its line instead of surfacing when the game
// first loads the package. The text is compiled as the game's host loads it
// (LuaTextLoader, on the Shift-JIS bytes the package holds), so what passes
// here parses there.
#pragma once

#include <string>
#include <string_view>

namespace qel::tools {

// False with "line N: <Lua's message>" (or Lua's message alone when it
// names no line) when `text` does not compile; nothing of it runs.
bool compileScript(std::string_view text, std::string& error);

}  // namespace qel::tools
