// Turns of play as the real program plays them, headless: the program booted
// to its first floor (bench/booted_game.h), the floor opened into a hall of
// 48 x 28 cells and count monsters placed on it (bench/monster_hall.h), and
// a player who waits at once whenever asked and never falls. A turn is every
// frame of the game thread (update, draw, hand-over) until the world's turn
// moves on: the turn manager's steps, the content's scripts for the player
// and every monster, the animation frames of the monsters' steps and blows,
// the map, the log and the status panel drawn on the software device.
//
// BM_TurnMonsters/<count>: CPU per turn with 0 to 1000 monsters;
// frames and monster_turns count the frames and the content's monster turns
// a turn takes, work_us the part of its CPU that is not drawing.
// BM_TurnMonstersRatio: turns of 100 and of 1000 monsters in alternating
// blocks, printing thousand_over_hundred (thread CPU time of whole turns)
// and the slope per_monster_1000_over_100 (bench/turn_ratio.h; goal: at most
// 1.15). The slope leaves drawing out: a turn's work is the game thread's
// CPU in its frames' updates (SysMain::update: the input, the task tree's
// updates with the turn manager, the content's scripts and the field's
// sight), and each frame's draw, the render queue, the device and the
// hand-over (SysMain::renderFrame) are not counted, so a slow frame cannot
// flatter the slope. bench/turn_bench.cpp times the turn's scripts alone
// (BM_ScriptTurnMonsters).
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "bench/booted_game.h"
#include "bench/monster_hall.h"
#include "bench/run_range.h"
#include "bench/turn_ratio.h"
#include "engine/core/sys_rand.h"
#include "engine/script/sys_lua.h"
#include "engine/system/sys_main.h"
#include "game/world/game_data.h"
#include "game/world/object_player.h"
#include "game/world/world.h"

namespace {

// The player waits whenever asked and is sturdy enough that no turn's
// blows end the game (its life is also filled before each frame).
constexpr const char* kWaitingPlayer = R"lua(
    function InputPlayer(command, player)
        command:setType(C.Command.WAIT)
        return true
    end
    local player = C_GetPlayer()
    player:setBaseStatus(C.STATUS.LIFE, 1000000)
    local p = player:getPos()
    MakeHall(C_GetTile(p._x, p._y))
)lua";

class ProgramTurns {
public:
    ProgramTurns() {
        if (!game_.error().empty()) {
            error_ = game_.error();
            return;
        }
        const std::string chunk = std::string(bench::kMonsterHall) + kWaitingPlayer;
        run(chunk, "hall");
        player_ = GameData::instance().getPlayer();
        if (error_.empty() && !player_) error_ = "no player";
    }
    const std::string& error() const { return error_; }

    // Takes the monsters off the floor and places count new ones.
    void place(int count) { run("PlaceMonsters(" + std::to_string(count) + ")", "place"); }

    // Frames until the world's turn moves on; false when it did not (the
    // program ended, or the turn never came).
    bool turn() {
        if (!error_.empty()) return false;
        World* world = GameData::instance().getWorld();
        const auto start = world->getTurn();
        qel::SysMain& app = qel::SysMain::instance();
        for (int frame = 0; frame < 2000 && world->getTurn() == start; ++frame) {
            player_->setLife(player_->getStatus(Status::LIFE));  // never falls
            // game_.frame(), its update timed apart from its drawing.
            const double before = threadCpuMicros();
            const bool running = app.update();
            work_ += threadCpuMicros() - before;
            if (!running) return false;
            app.renderFrame();
            ++frames_;
        }
        return world->getTurn() != start;
    }

    double frames() const { return frames_; }
    // The thread CPU the turns' frames spent updating, drawing left out.
    double workMicros() const { return work_; }
    double monsterTurns() const {
        lua_State* L = qel::SysLua::instance().state();
        lua_getglobal(L, "MONSTER_TURNS");  // +1
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 1);  // -1
        return n;
    }

private:
    static double threadCpuMicros() { return 1e6 * bench::threadSeconds(); }

    void run(const std::string& chunk, const char* name) {
        if (!error_.empty()) return;
        qel::SysLua& lua = qel::SysLua::instance();
        if (!lua.runBuffer(chunk.c_str(), 0, name)) {
            error_ = lua.lastError() ? lua.lastError() : std::string(name) + " failed";
        }
    }

    bench::BootedGame game_;
    std::string error_;
    ObjectPlayer* player_ = nullptr;
    double frames_ = 0;
    double work_ = 0;
};

// One boot serves every benchmark of the process (see BootedGame); main
// ends it.
ProgramTurns* turns = nullptr;

ProgramTurns& programTurns() {
    if (!turns) turns = new ProgramTurns();
    return *turns;
}

void BM_TurnMonsters(benchmark::State& state) {
    ProgramTurns& program = programTurns();
    qel::SysRand::instance().seed(17);
    program.place(static_cast<int>(state.range(0)));
    if (!program.error().empty() || !program.turn()) {  // the first turn wakes the crowd
        state.SkipWithError(program.error().empty() ? "the turn did not move on"
                                                    : program.error().c_str());
        return;
    }
    const double frames = program.frames();
    const double work = program.workMicros();
    const double monsterTurns = program.monsterTurns();
    for (auto _ : state) {
        if (!program.turn()) {
            state.SkipWithError("the turn did not move on");
            break;
        }
    }
    state.counters["frames"] =
        benchmark::Counter(program.frames() - frames, benchmark::Counter::kAvgIterations);
    state.counters["monster_turns"] = benchmark::Counter(program.monsterTurns() - monsterTurns,
                                                         benchmark::Counter::kAvgIterations);
    state.counters["work_us"] =
        benchmark::Counter(program.workMicros() - work, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TurnMonsters)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// Turns of 100 and of 1000 monsters in alternating blocks (bench/turn_ratio.h).
void BM_TurnMonstersRatio(benchmark::State& state) {
    bench::timeHundredAndThousand(state, programTurns());
}
BENCHMARK(BM_TurnMonstersRatio)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::withRange);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete turns;
    return 0;
}
