/*
 * Checks a Lua script by compiling it in a fresh, separate Lua state and closing that state again.
 * When compiling fails, Lua's ":N: message" is turned into "line N: message".
 */
#include "tools/lib/script_compile.h"

#include <lua.hpp>
#include <memory>

#include "engine/script/lua_text_loader.h"

namespace qel::tools {

bool compileScript(std::string_view text, std::string& error) {
    // The unique_ptr calls lua_close on every return path, including the error paths.
    const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    if (!state) {
        error = "no memory for a Lua state";
        return false;
    }
    lua_State* L = state.get();
    // "=" names the chunk with nothing, so Lua's message reads ":N: ...".
    if (LuaTextLoader::load(L, text.data(), text.size(), "=") == 0) return true;
    // The message is read from the top of the stack. If that object is not a string, a fixed text
    // is used instead.
    const char* message = lua_tostring(L, -1);
    std::string_view said = message ? message : "the script does not compile";
    if (said.starts_with(':')) {
        const std::size_t colon = said.find(':', 1);
        if (colon != std::string_view::npos) {
            error = "line " + std::string(said.substr(1, colon - 1)) + ":" +
                    std::string(said.substr(colon + 1));
            return false;
        }
    }
    error = std::string(said);
    return false;
}

}  // namespace qel::tools
