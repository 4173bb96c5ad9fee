// config.txt over any bytes: the run ends within its instruction budget
// (once asked to stop, whatever the file does),
// every mistake names a line of the file (or 0, the whole file) with a kind
// the scripts know, the game's state keeps its libraries and its stack, only
// plain values cross to it, and closing both states gives back every block
// of the script pool.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/script/sys_lua.h"
#include "game/shell/config_script.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Questions to stop (one every ConfigScript::kHookCount instructions, and
// one between pieces) before the run is ended.
constexpr int kStopAfter = 200;

const char* const kKinds[] = {"heading", "comment", "comment_after", "no_value", "extra",
                              "syntax",  "error",   "utf16",         "not_text", "unread"};

// What the game's state holds afterwards: its libraries whole, and each
// global config.txt set a plain value.
const char* const kCheck =
    "assert(type(string.format) == 'function' and type(type) == 'function')\n"
    "assert(getmetatable(_G) == nil and GAME_OWN == 'kept')\n"
    "for name, at in pairs(CONFIG_LINES or {}) do\n"
    "  local v = rawget(_G, name)\n"
    "  local t = type(v)\n"
    "  assert(at.held or t == 'nil' or t == 'boolean' or t == 'number' or t == 'string')\n"
    "end\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qel;
    using qel::fuzz::require;
    const fuzz::PoolBalance balance;
    {
        SysLua game;
        require(game.init(), "the game's host starts");
        require(game.runBuffer("GAME_OWN = 'kept'", 0, "=game"), "the game's global is set");
        int asked = 0;
        const ConfigScript::Stop stop = [&asked] { return ++asked > kStopAfter; };
        const ConfigScript::Outcome outcome =
            ConfigScript::run(game, reinterpret_cast<const char*>(data), size, "config.txt", stop);
        require(lua_gettop(game.state()) == 0, "the run leaves the game's stack");
        // Whatever the file does (a pcall, a finaliser, a coroutine), the
        // stop is final: never asked again once it answered yes.
        require(asked <= kStopAfter + 1, "nothing of the file outlasts the stop");
        // Lines as an editor counts them (a last line end starts none).
        const std::string text(reinterpret_cast<const char*>(data), size);
        int lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n' && text[i] != '\r') continue;
            if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') &&
                text[i + 1] != text[i])
                ++i;
            if (i + 1 < text.size()) ++lines;
        }
        for (const ConfigScript::Mistake& m : outcome.mistakes) {
            require(m.line >= 0 && m.line <= lines, "a mistake names a line of the file");
            require(std::any_of(std::begin(kKinds), std::end(kKinds),
                                [&m](const char* k) { return m.kind == k; }),
                    "a mistake's kind is one the scripts know");
        }
        require(outcome.ran == outcome.mistakes.empty() || outcome.cancelled || outcome.exited,
                "a run without mistakes ran");
        if (!outcome.exited)
            require(game.runBuffer(kCheck, 0, "=check"), "the game's state is the game's");
    }
    balance.check(Pool::Script);
    return 0;
}
