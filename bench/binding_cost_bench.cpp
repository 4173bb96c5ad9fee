// The cost of the bindings' safety: the same scripts over our bindings (the
// guard, the identity record, the forgetting, the type and self tests of
// binding_support.h) and over plain tolua++ bindings of the same packages
// (bench/plain_bindings_prelude.h: the generator's output without the
// build's rewrite, overrides or view hooks), each in its own Lua state on
// one booted game, in alternating blocks timed by the thread's CPU clock.
//
// The plain state runs the content's script package like the boot does,
// with the standard libraries and the script pool's allocator. While it
// runs, the forget and claim hooks are off (the plain set forgets nothing,
// and nothing of the bound state is freed meanwhile: the crowd is placed
// and taken off by the bound state's scripts, between the blocks).
//
// What the two sides still share: the glue functions the packages name
// (bindings/*_glue.h; a search result's giveToScript finds no record in the
// plain state and records nothing), the hand-written replacements of
// script_prelude.h (flag words, AcquireSkill's index, ObjectBase.INFO's
// bits) and the settings' and flag bits' registration, which keep their
// helpers, and the program's calls into the scripts (a name asked for when
// a monster strikes), which run in the bound state. The plain set reads
// members through tolua++'s own __index, which tests every key as a number
// and builds its ".get" key at every class on the way: slower than the
// bound state's (BoundStates::objectIndex), so the member script runs
// faster over our bindings than over the plain ones.
//
// BM_BindingCostMonsterTurn/<count>: every monster of a hall holding count
// monsters plays the content's MonsterTurn, three times a block.
// BM_BindingCostMembers/<count>: a script that reads members and calls
// small methods of every monster (a position by reference, its fields, the
// life and act points).
// Each reports safe_us and plain_us (each side's median block, per round) and
// safe_over_plain (the median ratio of neighbouring blocks; the goal is at
// most 1.3), and fastest_ratio, the ratio of each side's quickest block.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "bench/monster_hall.h"
#include "bench/run_range.h"
#include "bindings/binding_support.h"
#include "engine/core/critical_section.h"
#include "engine/core/object_operation.h"
#include "engine/core/script_object.h"
#include "engine/core/sys_rand.h"
#include "engine/file/file_system.h"
#include "engine/script/script_object_hook.h"
#include "engine/script/sys_lua.h"
#include "game/data/package_reader.h"
#include "game/world/game_data.h"
#include "game/world/object_player.h"
#include "platform/os/posix_file_system.h"
#include "tests/support/sample_content.h"

// The plain set's open function (bench/CMakeLists.txt renames it).
int tolua_plain_script_open(lua_State* tolua_S);

namespace {

// A player who waits on an open hall (the floor's walls inside knocked
// down, bench/monster_hall.h), as bench/turn_bench.cpp sets it up.
constexpr const char* kFloor = R"lua(
    floor = 2
    local opening = C.OpeningParam()
    opening:loadRaceFile()
    opening:loadClassFile()
    local player = opening:createPlayer("bench", 1, 0, 0)
    player:setBaseStatus(C.STATUS.LIFE, 1000000)
    local d = C_GetDungeon()
    d:setDefRoom(C.Tile("floor", 1, 0, C.Color.WHITE, 25))
    d:setDefPass(C.Tile("floor", 1, 0, C.Color.WHITE, 25))
    d:setDefWall(C.Tile("wall", 0, 0, C.Color.WHITE, 26))
    C.CreateDungeon(d, 3, 4):create()
    MakeHall(d:getDefRoom())
    player:setPos(d:getRoomRandomPos())
)lua";

// What both states run: the crowd gathered into a list, then the timed work.
constexpr const char* kDriver = R"lua(
    function BenchCollect()
        BENCH_NPCS = {}
        local node = C_GetObjectLinkType(1)
        while node do
            local npc = C_CastObjectNpc(node:getObj())
            if npc then BENCH_NPCS[#BENCH_NPCS + 1] = npc end
            node = node:next()
        end
    end
    function BenchMonsterTurns(rounds)
        local npcs = BENCH_NPCS
        for _ = 1, rounds do
            for i = 1, #npcs do
                local npc = npcs[i]
                if npc:isLive() then MonsterTurn(npc) end
            end
        end
    end
    function BenchMembers(rounds)
        local npcs, sum = BENCH_NPCS, 0
        for _ = 1, rounds do
            for i = 1, #npcs do
                local npc = npcs[i]
                local p = npc:getPos()
                sum = sum + p._x + p._y + p._x * p._y
                if npc:isLive() then sum = sum + npc:getLife() + npc:getActPoint() end
            end
        end
        return sum
    end
)lua";

double cpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e6 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_nsec);
}

// Runs `chunk` in L; the error text, empty when it ran.
std::string run(lua_State* L, const char* chunk, const char* name) {
    if (luaL_loadbuffer(L, chunk, std::strlen(chunk), name) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_pop(L, 1);
        return error;
    }
    return {};
}

// Calls the global `name` with one number; the error text, empty when it ran.
std::string call(lua_State* L, const char* name, double argument) {
    lua_getglobal(L, name);
    lua_pushnumber(L, argument);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_pop(L, 1);
        return error;
    }
    return {};
}

int openPlain(lua_State* L) {
    tolua_open(L);
    tolua_plain_script_open(L);
    return 0;
}

class BindingCost {
public:
    BindingCost() {
        qel::FileSystem::install(&qel::PosixFileSystem::instance());
        content_ = std::make_unique<qel::test::SampleContent>();
        if (!content_->boot()) {
            error_ = content_->failure();
            return;
        }
        qel::SysRand::instance().seed(11);
        safe_ = qel::SysLua::instance().state();
        const std::string floor = std::string(bench::kMonsterHall) + kFloor;
        if (!fail(runSafe(floor.c_str(), "floor"))) return;
        if (!fail(runSafe(kDriver, "driver"))) return;
        player_ = GameData::instance().getPlayer();
        if (!player_) {
            error_ = "no player";
            return;
        }
        plain_ = lua_newstate(&qel::SysLua::allocate, nullptr);
        if (!plain_) {
            error_ = "no plain state";
            return;
        }
        const qel::ObjectOperation operation;
        const qel::ScopedLock running(qel::scriptStateLock());
        luaL_openlibs(plain_);
        if (lua_cpcall(plain_, &openPlain, nullptr) != 0) {
            error_ = "the plain bindings did not open";
            return;
        }
        PackageReader package;
        std::string why;
        if (!package.load(kScriptPackageFile, &why)) {
            error_ = why;
            return;
        }
        for (const PackageReader::Entry& entry : package.getEntries()) {
            if (luaL_loadbuffer(plain_, entry.text(), entry.size, entry.name.c_str()) != 0 ||
                lua_pcall(plain_, 0, 0, 0) != 0) {
                error_ = entry.name + ": " + lua_tostring(plain_, -1);
                return;
            }
        }
        if (!fail(run(plain_, bench::kMonsterHall, "hall"))) return;
        fail(run(plain_, kDriver, "driver"));
    }
    ~BindingCost() {
        if (plain_) {
            const qel::ScopedLock running(qel::scriptStateLock());
            qel::setForgetScriptObjectHook(nullptr);
            lua_close(plain_);
            qel::setForgetScriptObjectHook(&binding::forgetScriptObject);
        }
    }
    const std::string& error() const { return error_; }
    // The monster turns the content has played in each state.
    double turns(bool plain) const { return turns_[plain]; }

    // A fresh crowd of `count` (seeded alike for both sides), gathered by the
    // side's state, and one untimed round of `work` that wakes it; then the
    // CPU time of `rounds` rounds, per round.
    double block(bool plain, const char* work, int count, int rounds) {
        qel::SysRand::instance().seed(17);
        const std::string place = "PlaceMonsters(" + std::to_string(count) + ")";
        if (!fail(runSafe(place.c_str(), "place"))) return 0;
        player_->setLife(player_->getStatus(Status::LIFE));
        lua_State* L = plain ? plain_ : safe_;
        const qel::ObjectOperation operation;
        const qel::ScopedLock running(qel::scriptStateLock());
        if (plain) {
            qel::setForgetScriptObjectHook(nullptr);
            qel::setClaimScriptObjectHook(nullptr);
        }
        double time = 0;
        if (fail(call(L, "BenchCollect", 0)) && fail(call(L, work, 1))) {
            const double start = cpuMicros();
            fail(call(L, work, rounds));
            time = (cpuMicros() - start) / rounds;
        }
        lua_getglobal(L, "MONSTER_TURNS");
        turns_[plain] = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (plain) {
            // Its collectable garbage goes while the plain set is the only
            // one that saw it.
            lua_gc(L, LUA_GCCOLLECT, 0);
            qel::setForgetScriptObjectHook(&binding::forgetScriptObject);
            qel::setClaimScriptObjectHook(&binding::claimScriptObject);
        }
        return time;
    }

private:
    bool fail(const std::string& why) {
        if (!why.empty() && error_.empty()) error_ = why;
        return why.empty();
    }
    std::string runSafe(const char* chunk, const char* name) {
        qel::SysLua& lua = qel::SysLua::instance();
        if (lua.runBuffer(chunk, 0, name)) return {};
        return lua.lastError() ? lua.lastError() : std::string(name) + " failed";
    }

    std::unique_ptr<qel::test::SampleContent> content_;
    lua_State* safe_ = nullptr;
    lua_State* plain_ = nullptr;
    ObjectPlayer* player_ = nullptr;
    std::string error_;
    double turns_[2] = {0, 0};
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Blocks of both sides alternating, the side that goes first alternating
// too. The ratio is the median of the ratios of each pair of blocks (run
// next to each other, so under much the same load of a shared machine);
// safe_us and plain_us are each side's median block.
void timeBothSides(benchmark::State& state, const char* work, int rounds) {
    constexpr int kBlocks = 21;
    const int count = static_cast<int>(state.range(0));
    BindingCost cost;
    std::vector<double> safe;
    std::vector<double> plain;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks && cost.error().empty(); ++b) {
            const bool plainFirst = b % 2 == 1;
            const double first = cost.block(plainFirst, work, count, rounds);
            const double second = cost.block(!plainFirst, work, count, rounds);
            safe.push_back(plainFirst ? second : first);
            plain.push_back(plainFirst ? first : second);
            ratios.push_back(safe.back() / plain.back());
        }
        if (!cost.error().empty()) {
            state.SkipWithError(cost.error().c_str());
            return;
        }
        state.SetIterationTime(1e-6 * (safe.back() + plain.back()));
    }
    // Both sides play the same turns (the block's turns are seeded alike).
    state.counters["safe_turns"] = cost.turns(false);
    state.counters["plain_turns"] = cost.turns(true);
    const double s = median(safe);
    const double p = median(plain);
    state.counters["safe_us"] = s;
    state.counters["plain_us"] = p;
    state.counters["safe_over_plain"] = median(ratios);
    // The quickest block of each side: the one a busy machine disturbed
    // least.
    state.counters["fastest_ratio"] =
        *std::min_element(safe.begin(), safe.end()) / *std::min_element(plain.begin(), plain.end());
}

void BM_BindingCostMonsterTurn(benchmark::State& state) {
    timeBothSides(state, "BenchMonsterTurns", 3);
}
BENCHMARK(BM_BindingCostMonsterTurn)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::withRange);

void BM_BindingCostMembers(benchmark::State& state) {
    timeBothSides(state, "BenchMembers", 10);
}
BENCHMARK(BM_BindingCostMembers)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::withRange);

}  // namespace
