#include "engine/script/sys_lua.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/memory_allocator.h"
#include "engine/core/object_operation.h"
#include "engine/file/file.h"
#include "engine/file/scramble_bytes.h"
#include "engine/file/string_util.h"
#include "engine/script/lua_file_guard.h"
#include "engine/script/lua_stack_guard.h"
#include "engine/script/lua_text_loader.h"
#include "engine/script/script_object_hook.h"

namespace qel {

struct SysLua::CallContext {
    SysLua* host;
    const char* name;
    int resultCount;
    const LuaParam* args;
    LuaParam* results;
    bool succeeded = false;
};

struct SysLua::RunContext {
    SysLua* host;
    const char* text;
    std::size_t length;
    const char* chunkName;
    bool succeeded = false;
};

// What protectedBody runs: `body` with `context` where lua_cpcall would put it.
struct SysLua::ProtectedRun {
    lua_CFunction body;
    void* context;
};

// A coroutine under way for as long as a script's resume of it runs: an exit
// meanwhile hooks it with the main thread.
class SysLua::ResumingScope {
public:
    ResumingScope(SysLua& host, lua_State* thread) : host_(host), node_{thread, host.resuming_} {
        host_.resuming_ = &node_;
    }
    ~ResumingScope() { host_.resuming_ = node_.outer; }
    ResumingScope(const ResumingScope&) = delete;
    ResumingScope& operator=(const ResumingScope&) = delete;

private:
    SysLua& host_;
    Resuming node_;
};

SysLua& SysLua::instance() {
    static SysLua lua;
    return lua;
}

SysLua::~SysLua() {
    close();
}

void SysLua::close() {
    if (!state_) return;
    // The collectors at the close run as usual.
    if (exitUnwinding_) unwindingHosts_.fetch_sub(1, std::memory_order_relaxed);
    exitUnwinding_ = false;
    {
        ScopedLock running(scriptStateLock());
        // What the collectors delete may try to call scripts: nothing runs.
        lua_State* closing = state_;
        state_ = nullptr;
        lua_close(closing);  // its collectors forget objects: no other thread may edit it meanwhile
    }
    traceback_ = nullptr;
    tracebackRef_ = LUA_NOREF;
    collectionOwed_ = false;
    refused_ = false;
    heapLeftFull_ = false;
    exitRequested_ = false;
    exitStatus_ = 0;
    savedHook_ = nullptr;
    resuming_ = nullptr;
    releaseEndReserve();
    hasLastError_ = false;
    lastError_[0] = '\0';
}

void SysLua::releaseEndReserve() {
    if (endReserve_) poolFree(endReserve_);
    endReserve_ = nullptr;
}

void* SysLua::allocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
    if (newSize == 0) {
        poolFree(block);
        return nullptr;
    }
    void* given = block ? poolReallocate(block, newSize) : poolAllocate(Pool::Script, newSize);
    // The pool shrinks in place; should it ever refuse, the old block is
    // still large enough, and Lua cannot handle a failed shrink.
    if (!given && block && newSize <= oldSize) return block;
    // Lua raises its memory error now; a script's pcall may catch it, so the
    // host learns of it here rather than from the run's result.
    if (!given && userData) static_cast<SysLua*>(userData)->refused_ = true;
    return given;
}

int SysLua::silentPrint(lua_State* L) {
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");  // +1 tostring
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);  // +1 tostring
        lua_pushvalue(L, i);   // +1 argument
        lua_call(L, 1, 1);     // -2 +1 its text
        lua_pop(L, 1);         // -1 the text, unseen
    }
    return 0;
}

// Reached only by an error outside every protected call, which the host never
// lets happen. It must not raise again (that would re-enter the panic), so it
// touches nothing; Lua then ends the process with exit code 1.
int SysLua::panic(lua_State*) {
    return 0;
}

int SysLua::pushHandler(lua_State* L) const {
    if (tracebackRef_ == LUA_NOREF || tracebackRef_ == LUA_REFNIL) return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackRef_);  // +1 handler
    return lua_gettop(L);
}

void SysLua::keepError(lua_State* L, int index) {
    char scratch[64];
    const char* text = scratch;
    std::size_t length = 0;
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
            text = lua_tolstring(L, index, &length);  // a string: no conversion
            break;
        case LUA_TNUMBER:
            length = static_cast<std::size_t>(
                std::snprintf(scratch, sizeof scratch, "%.14g", lua_tonumber(L, index)));
            break;
        default:
            length = static_cast<std::size_t>(std::snprintf(
                scratch, sizeof scratch, "(error object is a %s value)", luaL_typename(L, index)));
            break;
    }
    keepText(text, length);
}

void SysLua::keepText(const char* text, std::size_t length) {
    length = sjisPrefixLength(std::string_view(text, length), kLastErrorSize - 1);
    std::memcpy(lastError_, text, length);
    lastError_[length] = '\0';
    hasLastError_ = true;
}

namespace {

// Registry keys of collectBody and protectedBody, kept there at init (light
// keys: never hidden by a registry growth that failed).
char collectKey;
char protectKey;

// The run protect() is starting on this thread, until protectedBody takes
// it: a script finds protectedBody on its call stack (debug.getinfo reads a
// call's function) and may call it with a value of its own.
thread_local const void* t_runStarting = nullptr;

bool scriptHeapHasRoom() {
    void* room = poolAllocate(Pool::Script, SysLua::kExhaustedBelow);
    if (room) poolFree(room);
    return room != nullptr;
}

}  // namespace

bool SysLua::protect(lua_CFunction body, void* context, const char* what) {
    // Every run of a script is an operation on objects: what it deletes
    // waits for the outermost one (the caller may go on with it), and goes
    // after the state is released.
    const ObjectOperation operation;
    lua_State* L = state_;
    ScopedLock running(scriptStateLock());
    applyDeferredScriptEdits();  // objects freed elsewhere since the last run
    const LuaStackGuard guard(L);
    // A memory error a script caught with its own pcall: Lua 5.1 never
    // collects after one, so the heap would stay as full as the runaway
    // left it for every later run. And a heap the last collection left
    // full: what filled it may have been let go since (a script's
    // `keep = nil`, an object deleted), and Lua's own collector would not
    // run before this run's first block is refused.
    // (Not while an exit unwinds: the collection would run finalizers.)
    if ((refused_ || heapLeftFull_) && !exitUnwinding_) recoverMemory(L, what);
    ++runDepth_;
    // lua_cpcall makes a closure for every call, which a heap with no block
    // left refuses; the function kept in the registry needs none.
    ProtectedRun run{body, context};
    lua_pushlightuserdata(L, &protectKey);  // +1 (in the slots every boundary leaves)
    lua_rawget(L, LUA_REGISTRYINDEX);       // protectedBody, or nil before init ends
    int status = 0;
    if (lua_iscfunction(L, -1)) {
        lua_pushlightuserdata(L, &run);  // +1
        const void* const outer = std::exchange(t_runStarting, &run);
        status = lua_pcall(L, 1, 0, 0);  // -2, +1 error object on failure
        t_runStarting = outer;
    } else {
        lua_pop(L, 1);                          // -1
        status = lua_cpcall(L, body, context);  // +1 error object on failure
    }
    --runDepth_;
    if (status != 0) {
        keepError(L, -1);
        collectionOwed_ = true;
    }
    // No script runs in a state that os.exit is unwinding once the
    // outermost run has ended: the saves on the way out run as usual.
    if (runDepth_ == 0 && exitUnwinding_) endExitUnwinding();
    if (exitUnwinding_) {
        // The collection waits for the outermost run (its finalizers would
        // run scripts): refused_ still says it is due.
    } else if ((refused_ || status == LUA_ERRMEM) && !(runDepth_ == 0 && heapLeftFull_)) {
        // At any depth: the script around a nested run goes on at once.
        // (Under a heap already full the outermost run leaves it to the
        // next run's start: one collection a run, not two.)
        recoverMemory(L, what);
    } else if (runDepth_ == 0 && collectionOwed_ && !heapLeftFull_) {
        // A failed run may have lost a finalizer on its way: Lua 5.1 drops
        // one whose call cannot start (at the C call limit of a runaway
        // recursion) and the object it would have freed stays. Once the
        // outermost run ends, far from that limit, a full collection and the
        // bindings' sweep free it. Only after a failure: runs of sound
        // scripts never pay for it.
        collectionOwed_ = false;
        collect(L);
    }
    applyDeferredScriptEdits();
    return status == 0;
}

void SysLua::recoverMemory(lua_State* L, const char* what) {
    if (runDepth_ == 0) collectionOwed_ = false;
    collect(L);
    refused_ = false;
    if (scriptHeapHasRoom()) {
        heapLeftFull_ = false;  // the next exhaustion is news
        return;
    }
    if (heapLeftFull_) return;
    heapLeftFull_ = true;
    logMessage("script memory exhausted: %s", what ? what : "(a run)");
}

int SysLua::protectedBody(lua_State* L) {
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA || lua_touserdata(L, 1) != t_runStarting)
        return luaL_error(L, "the host's run is not for scripts to call");
    t_runStarting = nullptr;
    const auto* run = static_cast<const ProtectedRun*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, run->context);  // +1
    lua_replace(L, 1);                       // -1 in the run's place, as lua_cpcall puts it
    return run->body(L);
}

void SysLua::collect(lua_State* L) {
    // lua_cpcall makes a closure for every call: in a heap filled to its last
    // block the collection that would empty it could never start. The
    // function kept in the registry, called with lua_pcall, needs no block (a
    // host boundary leaves the stack and the call records room).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int top = lua_gettop(L);
        lua_pushlightuserdata(L, &collectKey);  // +1 (in the slots every boundary leaves)
        lua_rawget(L, LUA_REGISTRYINDEX);       // collectBody, or nil before init ends
        const int status = lua_iscfunction(L, -1)
                               ? lua_pcall(L, 0, 0, 0)  // -1, +1 error object on failure
                               : lua_cpcall(L, &SysLua::collectBody, nullptr);
        lua_settop(L, top);
        // The sweep's end shrinks the string table, which takes a new block;
        // the sweep before it freed the garbage: once more.
        if (status != LUA_ERRMEM) return;
    }
}

int SysLua::collectBody(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    afterFullCollection(L);
    return 0;
}

namespace {

struct IsFunctionContext {
    const char* name;
    bool answer = false;
};

}  // namespace

int SysLua::isFunctionBody(lua_State* L) {
    auto* c = static_cast<IsFunctionContext*>(lua_touserdata(L, 1));
    // Asking by name would make the name a string first (a block a full heap
    // refuses): the globals' own names are compared in place.
    const std::string_view name(c->name);
    lua_pushnil(L);                          // +1 first key
    while (lua_next(L, LUA_GLOBALSINDEX)) {  // -1 +2 key value
        std::size_t length = 0;
        const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
        if (key && std::string_view(key, length) == name) {
            c->answer = lua_isfunction(L, -1);
            return 0;
        }
        lua_pop(L, 1);  // -1 the value
    }
    // Not a global of its own: only a metatable of the globals may still
    // give one.
    if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) return 0;  // +1 when it has one
    lua_getglobal(L, c->name);                             // +1
    c->answer = lua_isfunction(L, -1);
    return 0;
}

std::optional<bool> SysLua::isFunction(const char* name) {
    if (!state_ || !name) return std::nullopt;
    IsFunctionContext context{name};
    if (!protect(&SysLua::isFunctionBody, &context, name)) return std::nullopt;
    return context.answer;
}

// os.exit's replacement. The status is Lua 5.1's (a number, by default
// EXIT_SUCCESS), or a boolean as later Luas take it.
int SysLua::scriptExit(lua_State* L) {
    auto* host = static_cast<SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    int status = EXIT_SUCCESS;
    if (lua_isboolean(L, 1)) {
        status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    } else if (!lua_isnoneornil(L, 1)) {
        const double d = luaL_checknumber(L, 1);
        status = std::isfinite(d) ? static_cast<int>(static_cast<std::int64_t>(std::fmod(d, 256.0)))
                                  : EXIT_FAILURE;
    }
    host->beginExit(L, status);
    lua_pushstring(L, kExitMessage);  // +1
    return lua_error(L);
}

void SysLua::beginExit(lua_State* L, int status) {
    if (!exitRequested_) {
        exitRequested_ = true;
        exitStatus_ = status;
        if (exitHandler_) exitHandler_(status);
    }
    if (!state_) return;
    if (!exitUnwinding_) {
        exitUnwinding_ = true;
        unwindingHosts_.fetch_add(1, std::memory_order_relaxed);
        savedHook_ = lua_gethook(state_);
        savedHookMask_ = lua_gethookmask(state_);
        savedHookCount_ = lua_gethookcount(state_);
        // Lua runs finalizers with hooks off, so no hook could stop one: the
        // collector stands still until the outermost run has unwound.
        lua_gc(state_, LUA_GCSTOP, 0);
    }
    // Every instruction of every thread under way (the main thread, each
    // coroutine a resume has under way, the one that asked) raises the exit
    // again until the outermost run has unwound. A coroutine between them
    // (a scheduler) would otherwise run on once its resume returned.
    const auto hook = [](lua_State* thread) {
        lua_sethook(thread, &SysLua::exitHook, LUA_MASKCOUNT, 1);
    };
    hook(state_);
    hook(L);
    for (const Resuming* r = resuming_; r; r = r->outer) hook(r->thread);
}

void SysLua::raiseIfUnwinding(lua_State* L) {
    if (!exitUnwinding_) return;
    lua_sethook(L, &SysLua::exitHook, LUA_MASKCOUNT, 1);
    // A finalizer that was running as the exit came (with hooks off) and
    // ended has set the collector's threshold back.
    if (state_) lua_gc(state_, LUA_GCSTOP, 0);
    lua_pushstring(L, kExitMessage);  // +1 (or the memory error instead)
    lua_error(L);
}

SysLua* SysLua::hostOf(lua_State* L) {
    void* userData = nullptr;
    if (lua_getallocf(L, &userData) != &SysLua::allocate) return nullptr;
    return static_cast<SysLua*>(userData);
}

void SysLua::raiseExitOf(lua_State* L) {
    if (SysLua* host = hostOf(L)) host->raiseIfUnwinding(L);
}

// pcall that does not keep an exit: one that returns while os.exit unwinds
// (its function caught the exit, or it was reached where hooks are off, in a
// finalizer) raises it again.
int SysLua::scriptPcall(lua_State* L) {
    auto* host = static_cast<SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    luaL_checkany(L, 1);
    host->raiseIfUnwinding(L);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);  // -all +results or +error
    host->raiseIfUnwinding(L);
    lua_pushboolean(L, status == 0);  // +1
    lua_insert(L, 1);                 // before the results
    return lua_gettop(L);
}

// xpcall whose message handler does not run while os.exit unwinds: Lua
// calls a handler with hooks off when the error came from a hook, so the
// exit's own hook could not stop it.
int SysLua::scriptXpcall(lua_State* L) {
    auto* host = static_cast<SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    luaL_checkany(L, 2);
    host->raiseIfUnwinding(L);
    lua_settop(L, 2);                                    // f handler
    lua_pushvalue(L, lua_upvalueindex(1));               // +1 the host
    lua_insert(L, 2);                                    // f host handler
    lua_pushcclosure(L, &SysLua::guardedHandler, 2);     // f guarded
    lua_insert(L, 1);                                    // guarded f
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);  // -1 +results or +error
    host->raiseIfUnwinding(L);                           // as pcall
    lua_pushboolean(L, status == 0);                     // +1
    lua_replace(L, 1);                                   // in the guard's place
    return lua_gettop(L);
}

int SysLua::guardedHandler(lua_State* L) {
    const auto* host = static_cast<const SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (host->exitUnwinding_) return 1;     // the error as it is
    lua_pushvalue(L, lua_upvalueindex(2));  // +1 the script's handler
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);  // -all +1
    return 1;
}

void SysLua::exitHook(lua_State* L, lua_Debug*) {
    lua_pushstring(L, kExitMessage);  // +1 (or the memory error instead)
    lua_error(L);
}

void SysLua::endExitUnwinding() {
    exitUnwinding_ = false;
    unwindingHosts_.fetch_sub(1, std::memory_order_relaxed);
    // The coroutines hooked on the way are dead: the exit ended each.
    if (state_) {
        lua_sethook(state_, savedHook_, savedHookMask_, savedHookCount_);
        lua_gc(state_, LUA_GCRESTART, 0);
    }
    savedHook_ = nullptr;
}

namespace {

// Lua 5.1's coroutine states, as coroutine.status names them.
enum CoroutineState { kRunning, kSuspended, kNormal, kDead };
constexpr const char* kCoroutineStateNames[] = {"running", "suspended", "normal", "dead"};

CoroutineState coroutineState(lua_State* L, lua_State* co) {
    if (L == co) return kRunning;
    switch (lua_status(co)) {
        case LUA_YIELD:
            return kSuspended;
        case 0: {
            lua_Debug ar;
            if (lua_getstack(co, 0, &ar) > 0) return kNormal;  // it resumed another
            return lua_gettop(co) == 0 ? kDead : kSuspended;   // ended, or not started
        }
        default:
            return kDead;  // ended in an error
    }
}

}  // namespace

// coroutine.resume and wrap as Lua 5.1's base library has them, with the
// coroutine noted as under way while it runs and no resume that starts or
// returns while an exit unwinds.
int SysLua::resume(lua_State* L, lua_State* co, int argCount) {
    raiseIfUnwinding(L);
    const CoroutineState state = coroutineState(L, co);
    if (!lua_checkstack(co, argCount)) luaL_error(L, "too many arguments to resume");
    if (state != kSuspended) {
        lua_pushfstring(L, "cannot resume %s coroutine", kCoroutineStateNames[state]);  // +1
        return -1;
    }
    lua_xmove(L, co, argCount);  // -argCount onto the coroutine
    lua_setlevel(L, co);         // its C call depth counts from this thread's
    int status = 0;
    {
        const ResumingScope underWay(*this, co);
        status = lua_resume(co, argCount);
    }
    raiseIfUnwinding(L);
    if (status == 0 || status == LUA_YIELD) {
        const int count = lua_gettop(co);
        if (!lua_checkstack(L, count + 1)) luaL_error(L, "too many results to resume");
        lua_xmove(co, L, count);  // +count the values it returned or yielded
        return count;
    }
    lua_xmove(co, L, 1);  // +1 its error
    return -1;
}

int SysLua::scriptResume(lua_State* L) {
    auto* host = static_cast<SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    const int count = host->resume(L, co, lua_gettop(L) - 1);
    if (count < 0) {
        lua_pushboolean(L, 0);  // +1
        lua_insert(L, -2);      // false, the error
        return 2;
    }
    lua_pushboolean(L, 1);        // +1
    lua_insert(L, -(count + 1));  // true, the values
    return count + 1;
}

int SysLua::scriptWrap(lua_State* L) {
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_State* co = lua_newthread(L);                // +1
    lua_pushvalue(L, 1);                             // +1 the function
    lua_xmove(L, co, 1);                             // -1 onto the coroutine
    lua_pushvalue(L, lua_upvalueindex(1));           // +1 the host
    lua_pushcclosure(L, &SysLua::scriptWrapped, 2);  // -2 +1 over the coroutine and the host
    return 1;
}

int SysLua::scriptWrapped(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    auto* host = static_cast<SysLua*>(lua_touserdata(L, lua_upvalueindex(2)));
    const int count = host->resume(L, co, lua_gettop(L));
    if (count >= 0) return count;
    if (lua_isstring(L, -1)) {  // the place of the call before the text, as Lua's wrap does
        luaL_where(L, 1);       // +1
        lua_insert(L, -2);
        lua_concat(L, 2);  // -2 +1
    }
    return lua_error(L);
}

namespace {

// What scripts keep of the debug library: the functions that only read a
// call's stack and its functions. The rest would change another value's
// metatable (debug.setmetatable makes an item a monster for the bindings),
// its environment or a C function's upvalues, or reach the registry, which
// holds the binding run-time's own tables.
constexpr const char* kKeptDebugFunctions[] = {"traceback", "getinfo"};

// The package searchers that load native code: the C library and the
// all-in-one loaders, after the preload table and the Lua file searcher.
constexpr int kFirstNativeSearcher = 3;

}  // namespace

// Replaces `debug` (and what `require` answers for it) with a table of the
// kept functions, and removes package.loadlib and the native searchers: a
// script that calls one of them calls nil.
void SysLua::keepSafeLibraries(lua_State* L) {
    lua_newtable(L);            // +1 the kept debug table
    lua_getglobal(L, "debug");  // +1 the whole library
    if (lua_istable(L, -1)) {
        for (const char* name : kKeptDebugFunctions) {
            lua_getfield(L, -1, name);  // +1
            lua_setfield(L, -3, name);  // -1
        }
    }
    lua_pop(L, 1);                // -1 the whole library
    lua_pushvalue(L, -1);         // +1
    lua_setglobal(L, "debug");    // -1
    lua_getglobal(L, "package");  // +1 package
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaded");  // +1 package.loaded
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, -3);          // +1 the kept debug table
            lua_setfield(L, -2, "debug");  // -1
        }
        lua_pop(L, 1);                   // -1 package.loaded
        lua_pushnil(L);                  // +1
        lua_setfield(L, -2, "loadlib");  // -1
        lua_getfield(L, -1, "loaders");  // +1 package.loaders
        if (lua_istable(L, -1)) {
            for (int i = static_cast<int>(lua_objlen(L, -1)); i >= kFirstNativeSearcher; --i) {
                lua_pushnil(L);         // +1
                lua_rawseti(L, -2, i);  // -1
            }
        }
        lua_pop(L, 1);  // -1 package.loaders
    }
    lua_pop(L, 2);  // -2 package, the kept debug table
}

int SysLua::openBody(lua_State* L) {
    auto* host = static_cast<SysLua*>(lua_touserdata(L, 1));
    luaL_openlibs(L);           // base, package, table, io, os, string, math, debug
    lua_getglobal(L, "debug");  // +1 debug
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "traceback");  // +1 traceback
        if (lua_iscfunction(L, -1)) host->traceback_ = lua_tocfunction(L, -1);
        lua_pop(L, 1);  // -1 traceback
    }
    lua_pop(L, 1);  // -1 debug
    if (host->traceback_) {
        lua_pushcfunction(L, host->traceback_);                // +1 handler
        host->tracebackRef_ = luaL_ref(L, LUA_REGISTRYINDEX);  // -1 into the registry
    }
    lua_pushlightuserdata(L, &collectKey);  // +1
    lua_pushcfunction(L, &SysLua::collectBody);
    lua_rawset(L, LUA_REGISTRYINDEX);       // -2 called with no allocation
    lua_pushlightuserdata(L, &protectKey);  // +1
    lua_pushcfunction(L, &SysLua::protectedBody);
    lua_rawset(L, LUA_REGISTRYINDEX);  // -2 every later run starts with it
    keepSafeLibraries(L);
    lua_register(L, "print", &SysLua::silentPrint);
    // The scripts draw from the calling thread's runtime generator, the one
    // the scrambler reseeds from the clock, so runs differ from each other.
    lua_getglobal(L, "math");  // +1 math
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &SysLua::mathRandom);
        lua_setfield(L, -2, "random");
        lua_pushcfunction(L, &SysLua::mathRandomSeed);
        lua_setfield(L, -2, "randomseed");
    }
    lua_pop(L, 1);           // -1 math
    lua_getglobal(L, "os");  // +1 os
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, host);               // +1
        lua_pushcclosure(L, &SysLua::scriptExit, 1);  // -1 +1
        lua_setfield(L, -2, "exit");                  // -1
    }
    lua_pop(L, 1);                                  // -1 os
    lua_pushlightuserdata(L, host);                 // +1
    lua_pushcclosure(L, &SysLua::scriptXpcall, 1);  // -1 +1
    lua_setglobal(L, "xpcall");                     // -1
    lua_pushlightuserdata(L, host);                 // +1
    lua_pushcclosure(L, &SysLua::scriptPcall, 1);   // -1 +1
    lua_setglobal(L, "pcall");                      // -1
    lua_getglobal(L, "coroutine");                  // +1 coroutine
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, host);                 // +1
        lua_pushcclosure(L, &SysLua::scriptResume, 1);  // -1 +1
        lua_setfield(L, -2, "resume");                  // -1
        lua_pushlightuserdata(L, host);                 // +1
        lua_pushcclosure(L, &SysLua::scriptWrap, 1);    // -1 +1
        lua_setfield(L, -2, "wrap");                    // -1
    }
    lua_pop(L, 1);  // -1 coroutine
    LuaTextLoader::install(L);
    LuaFileGuard::install(L);
    return 0;
}

namespace {

// luaL_checkint with a defined result for every number: truncated toward
// zero and wrapped to 32 bits (NaN and infinities give 0).
int checkInt(lua_State* L, int narg) {
    const double d = luaL_checknumber(L, narg);
    if (!std::isfinite(d)) return 0;
    const double wrapped = std::fmod(std::trunc(d), 4294967296.0);
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped)));
}

}  // namespace

// Lua 5.1's own formulas over a generator of 15-bit draws (RAND_MAX 32767).
int SysLua::mathRandom(lua_State* L) {
    constexpr int kRandMax = 32767;
    const double r = static_cast<double>(crtRand() % kRandMax) / kRandMax;
    switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, r);
            break;
        case 1: {
            const int u = checkInt(L, 1);
            luaL_argcheck(L, 1 <= u, 1, "interval is empty");
            lua_pushnumber(L, std::floor(r * u) + 1);
            break;
        }
        case 2: {
            const int l = checkInt(L, 1);
            const int u = checkInt(L, 2);
            luaL_argcheck(L, l <= u, 2, "interval is empty");
            lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
            break;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int SysLua::mathRandomSeed(lua_State* L) {
    crtSeed(static_cast<std::uint32_t>(checkInt(L, 1)));
    return 0;
}

bool SysLua::init() {
    if (state_) return true;
    lua_State* L = lua_newstate(&SysLua::allocate, this);
    if (!L) return false;
    lua_atpanic(L, &SysLua::panic);
    state_ = L;
    if (!protect(&SysLua::openBody, this, "init")) {
        lua_close(L);
        state_ = nullptr;
        traceback_ = nullptr;
        tracebackRef_ = LUA_NOREF;
        return false;
    }
    // Without room for it the game runs on; the saves on the way out then
    // have what the scripts leave.
    if (!endReserve_) endReserve_ = poolAllocate(Pool::Script, kEndReserve);
    return true;
}

int SysLua::lookUpBody(lua_State* L) {
    lua_gettable(L, LUA_GLOBALSINDEX);  // -1 name +1 the global, through the metatable
    return 1;
}

void SysLua::pushCallee(lua_State* L, const char* name) {
    lua_pushstring(L, name);          // +1
    lua_rawget(L, LUA_GLOBALSINDEX);  // -1 +1 the global's own value
    if (!lua_isnil(L, -1) || !lua_getmetatable(L, LUA_GLOBALSINDEX)) return;
    lua_pop(L, 2);  // -2 the nil, the metatable
    // The metatable may answer any name, or raise for one it does not know
    // (a "strict globals" table): asked in a call of its own.
    lua_pushcfunction(L, &SysLua::lookUpBody);  // +1
    lua_pushstring(L, name);                    // +1
    if (lua_pcall(L, 1, 1, 0) == 0) return;     // -2 +1 the answer
    if (!exitUnwinding_ && failedLookUps_.insert(name).second) {
        const char* why = lua_tostring(L, -1);
        logMessage("%s: looking the script function up raised an error (%s): taken as not defined",
                   name, why ? why : "no message");
    }
    lua_pop(L, 1);   // -1 the error
    lua_pushnil(L);  // +1
}

int SysLua::callBody(lua_State* L) {
    auto* c = static_cast<CallContext*>(lua_touserdata(L, 1));
    const int handler = c->host->pushHandler(L);  // +1 handler, or nothing
    c->host->pushCallee(L, c->name);              // +1 the global, or nil
    if (!lua_isfunction(L, -1)) return 0;         // a callback the scripts do not define
    const int below = lua_gettop(L) - 1;
    const int argc = c->args ? c->args->push(L) : 0;  // +argc
    // Cleared only now: the results list may be the arguments list itself.
    if (c->results) c->results->clear();
    const int wanted = c->resultCount < 0 ? LUA_MULTRET : c->resultCount;
    if (lua_pcall(L, argc, wanted, handler) != 0) {  // -1-argc +results or +error
        c->host->keepError(L, -1);
        c->host->collectionOwed_ = true;
        return 0;
    }
    if (c->results) c->results->readResults(lua_gettop(L) - below, L);
    c->succeeded = true;
    return 0;
}

bool SysLua::call(const char* name, int resultCount, const LuaParam* args, LuaParam* results) {
    CallContext context{this, name, resultCount, args, results};
    const bool ran = state_ && name && protect(&SysLua::callBody, &context, name);
    if (results && !(ran && context.succeeded)) results->clear();
    return ran && context.succeeded;
}

int SysLua::runBody(lua_State* L) {
    auto* c = static_cast<RunContext*>(lua_touserdata(L, 1));
    const int handler = c->host->pushHandler(L);  // +1 handler, or nothing
    const int loaded = LuaTextLoader::load(L, c->text, c->length, c->chunkName);  // +1
    if (loaded != 0) {
        c->host->keepError(L, -1);
        return 0;
    }
    if (lua_pcall(L, 0, 0, handler) != 0) {  // -1 chunk, +1 error on failure
        c->host->keepError(L, -1);
        c->host->collectionOwed_ = true;
        return 0;
    }
    c->succeeded = true;
    return 0;
}

bool SysLua::runFile(const char* path) {
    if (!state_ || !path) return false;
    std::vector<unsigned char> text;
    ReadFailure failure = ReadFailure::None;
    if (!LuaTextLoader::readScript(path, text, failure)) {
        const std::string message = LuaTextLoader::unreadMessage(path, failure);
        keepText(message.c_str(), message.size());
        return false;
    }
    // A '#' line (a Unix interpreter line) is dropped but its newline kept,
    // so line numbers in errors stay those of the file.
    std::size_t start = 0;
    if (!text.empty() && text[0] == '#') {
        while (start < text.size() && text[start] != '\n') ++start;
    }
    const std::string chunkName = std::string("@") + path;
    RunContext context{this, reinterpret_cast<const char*>(text.data()) + start,
                       text.size() - start, chunkName.c_str()};
    return protect(&SysLua::runBody, &context, path) && context.succeeded;
}

bool SysLua::runBuffer(const char* text, std::int32_t length, const char* chunkName) {
    if (!state_ || !text || length < 0) return false;
    const std::size_t size = length == 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    RunContext context{this, text, size, chunkName};
    return protect(&SysLua::runBody, &context, chunkName) && context.succeeded;
}

bool SysLua::runProtected(lua_CFunction fn, void* userData, const char* what) {
    if (!state_ || !fn) return false;
    return protect(fn, userData, what);
}

}  // namespace qel
