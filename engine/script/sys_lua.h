// The Lua host: owns the program's single Lua 5.1 state and is the only road
// from the program into the scripts.
//
// What it keeps true:
//   - Nothing it does raises a Lua error outside a protected call. Every
//     push, look-up and load runs inside one, so a script error, a failing
//     metamethod or an exhausted pool reaches the caller as false.
//   - Every operation leaves the Lua stack exactly as it found it.
//   - A run starts with no allocation (a function kept in the registry, called
//     with lua_pcall), and so does the question whether a global is a
//     function: a heap with no block left still answers which script parts
//     exist.
//   - The state's memory comes from the script pool and nowhere else.
//   - Only script text is loaded, never a precompiled chunk (LuaTextLoader).
//   - Script errors are never shown or logged; the text of the last one is
//     kept for the scripts to read back (C_GetLuaError).
//   - After a run that met a memory error (its own, or one a script's pcall
//     caught: the allocation function notes every refusal), a full
//     collection runs before anything else touches the state. A heap still
//     full after it is logged once ("script memory exhausted", naming the
//     run), and every later run starts with a full collection until one
//     finds room again: a heap that has room once collected fails no run.
//   - os.exit never ends the process from inside a script: it unwinds every
//     script under way on every thread (the main thread and each coroutine
//     a resume has under way meet it again at their next instruction; a
//     pcall, xpcall, resume or wrap that returns meanwhile raises it again in
//     its caller; the collector, whose finalizers Lua runs with hooks off,
//     stands still), notes the status and hands it to the exit handler (the
//     game ends as its quit flag ends it). Runs after the unwinding, such as
//     the saves on the way out, run as usual.
// The state is used by one thread at a time (the boot loader, then the game
// thread). While it runs the state (every call, load and the close) the
// host holds scriptStateLock(), so that objects freed on another thread
// edit the state only through the edits it defers (script_object_hook.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <optional>
#include <set>
#include <string>

#include "engine/core/core.h"
#include "engine/script/lua_param.h"

namespace qel {

class SysLua : public Core {
public:
    static constexpr std::size_t kLastErrorSize = 4096;

    // The game's host. Tests and tools may make their own hosts; each owns
    // its own state, all share the script pool.
    static SysLua& instance();

    SysLua() = default;
    ~SysLua() override;
    SysLua(const SysLua&) = delete;
    SysLua& operator=(const SysLua&) = delete;

    QEL_CLASS(SysLua, Core, Pool::Script);

    // Creates the state with the standard libraries, a silent print, loaders
    // that take text only and the traceback message handler. False (and no state) when the pool
    // cannot hold it. A second call keeps the existing state.
    bool init();
    // Closes the state (its collectors run; nothing runs scripts
    // meanwhile) and forgets the last error; the next init starts a fresh
    // one. The game closes it while the objects its collectors reach are
    // still alive.
    void close();

    // Calls the global function `name` with `args` (may be null) asking for
    // `resultCount` results, read into `results` (may be null; cleared
    // first). True when the global is a function and ran without error. A
    // global that is missing or not a function is not called: false, no
    // error kept. May be called from inside a binding that a script called.
    bool call(const char* name, int resultCount, const LuaParam* args, LuaParam* results);

    // Loads a chunk and runs it with no arguments and no results. The path
    // is found as the file layer finds every game file ('\\' separators,
    // case ignored when the name does not exist as written); a first line
    // starting with '#' is skipped, as Lua's own file loader does.
    bool runFile(const char* path);
    // `length` 0 means the text's string length; `chunkName` is the name Lua
    // reports the chunk under.
    bool runBuffer(const char* text, std::int32_t length, const char* chunkName);

    // Runs fn(L) with `userData` as its only argument (a light user data at
    // index 1) inside a protected call; for work such as registering
    // bindings that raises Lua errors on failure. Values fn leaves are
    // dropped; on error the text is kept and the answer is false. `what`
    // names the run in a report of an exhausted heap.
    bool runProtected(lua_CFunction fn, void* userData, const char* what = "protected call");

    // Whether the global `name` is a function, asked inside a protected call
    // that allocates nothing unless the globals have a metatable (a name
    // not yet interned would allocate: it is compared in place instead). No
    // answer without a state or when the question itself fails.
    std::optional<bool> isFunction(const char* name);

    // Room kept aside in the script pool from init for the scripts' part of
    // the saves on the way out: the game lets it go before it writes them,
    // so a heap the scripts filled with what they keep still lets them run.
    static constexpr std::size_t kEndReserve = std::size_t{256} << 10;
    void releaseEndReserve();

    // The text a script's os.exit unwinds the scripts with.
    static constexpr const char* kExitMessage = "os.exit";
    // Told the status of the first os.exit (any thread that runs scripts).
    using ExitHandler = void (*)(int status);
    void setExitHandler(ExitHandler handler) { exitHandler_ = handler; }
    bool exitRequested() const { return exitRequested_; }
    int exitStatus() const { return exitStatus_; }
    // os.exit is unwinding the scripts: until the outermost run has ended,
    // no script line runs on any thread.
    bool exitUnwinding() const { return exitUnwinding_; }
    // For a function the scripts call that may have run scripts (a binding):
    // raises the exit again in its caller when L's host is unwinding one.
    static void raiseExitIfUnwinding(lua_State* L) {
        if (unwindingHosts_.load(std::memory_order_relaxed) != 0) raiseExitOf(L);
    }
    // Free room a full collection must leave in the script pool, or the heap
    // counts as still full.
    static constexpr std::size_t kExhaustedBelow = std::size_t{256} << 10;

    lua_State* state() const { return state_; }
    // The last script error (load, run or call), with its traceback when the
    // debug library provided one; null before the first error.
    const char* lastError() const { return hasLastError_ ? lastError_ : nullptr; }

    // Lua's allocation function over the script pool. A shrinking reallocation never
    // fails (Lua 5.1 relies on that). `userData` is the host (or null): a
    // refusal is noted there.
    static void* allocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize);
    // Replacement for the global print: converts each argument with the
    // global tostring (so __tostring still runs) and writes nothing.
    // Trims the standard libraries to what scripts may use (see the
    // definition).
    static void keepSafeLibraries(lua_State* L);
    static int silentPrint(lua_State* L);
    // math.random and math.randomseed: Lua 5.1's formulas over the calling
    // thread's runtime-compatible generator (crtRand), which the scrambler
    // reseeds from the clock after every file it scrambles.
    static int mathRandom(lua_State* L);
    static int mathRandomSeed(lua_State* L);

private:
    struct CallContext;
    struct RunContext;
    struct ProtectedRun;
    // A coroutine a script's resume has under way, innermost first.
    struct Resuming {
        lua_State* thread;
        Resuming* outer;
    };
    class ResumingScope;
    static int openBody(lua_State* L);
    static int collectBody(lua_State* L);
    static int callBody(lua_State* L);
    static int runBody(lua_State* L);
    static int panic(lua_State* L);
    static int isFunctionBody(lua_State* L);
    static int lookUpBody(lua_State* L);
    // Pushes the global `name` for a call (+1): a look-up that the globals'
    // metatable answers with an error pushes nil, the callback taken as
    // not defined, and says so once a name on the error output.
    void pushCallee(lua_State* L, const char* name);
    static int protectedBody(lua_State* L);
    static int scriptExit(lua_State* L);
    static int scriptPcall(lua_State* L);
    static int scriptXpcall(lua_State* L);
    static int guardedHandler(lua_State* L);
    static int scriptResume(lua_State* L);
    static int scriptWrap(lua_State* L);
    static int scriptWrapped(lua_State* L);
    static void exitHook(lua_State* L, lua_Debug* ar);
    static void raiseExitOf(lua_State* L);
    // The host whose state L is a thread of, or null.
    static SysLua* hostOf(lua_State* L);

    // coroutine.resume's work: results (or the error) moved to L, their
    // count, or -1 on error.
    int resume(lua_State* L, lua_State* co, int argCount);
    // Raises the exit in L (hooked from now on) while one unwinds.
    void raiseIfUnwinding(lua_State* L);

    // Runs `body` in a protected call (protectedBody, kept in the registry,
    // under lua_pcall; lua_cpcall before init has kept it) and restores the
    // stack; keeps the error text when the protected call itself failed.
    // `what` names the run.
    bool protect(lua_CFunction body, void* context, const char* what);
    // The full collection after a memory error, and the report of a heap it
    // leaves full.
    void recoverMemory(lua_State* L, const char* what);
    // A full collection and the bindings' sweep in a protected call that
    // allocates nothing to start; errors are dropped.
    void collect(lua_State* L);
    // os.exit: note the status, tell the handler, unwind (hook every thread
    // under way, stop the collector).
    void beginExit(lua_State* L, int status);
    // Once the outermost run has unwound: the main thread's own hook and the
    // collector back.
    void endExitUnwinding();
    // Pushes the message handler and returns its index, or 0 without one.
    int pushHandler(lua_State* L) const;
    void keepError(lua_State* L, int index);
    void keepText(const char* text, std::size_t length);

    lua_State* state_ = nullptr;
    // The native function behind debug.traceback at init; null without the
    // debug library. It is kept in the registry so a call pushes it without
    // allocating.
    lua_CFunction traceback_ = nullptr;
    int tracebackRef_ = LUA_NOREF;
    // Runs of this host under way, and whether one failed since the last
    // full collection (see protect).
    int runDepth_ = 0;
    bool collectionOwed_ = false;
    // The allocation function refused a request since the last collection.
    bool refused_ = false;
    // The last collection left the heap full (reported once): every run
    // starts with a collection until one finds room.
    bool heapLeftFull_ = false;
    ExitHandler exitHandler_ = nullptr;
    bool exitRequested_ = false;
    int exitStatus_ = 0;
    // Scripts are being unwound by os.exit; the main thread's hook before it.
    bool exitUnwinding_ = false;
    // Hosts of any thread that are unwinding an exit: the bindings' check
    // costs one load while none is.
    static inline std::atomic<int> unwindingHosts_{0};
    Resuming* resuming_ = nullptr;
    void* endReserve_ = nullptr;
    lua_Hook savedHook_ = nullptr;
    int savedHookMask_ = 0;
    int savedHookCount_ = 0;
    bool hasLastError_ = false;
    char lastError_[kLastErrorSize] = {};
    // The callbacks whose look-up failed, each said once.
    std::set<std::string> failedLookUps_;
};

}  // namespace qel
