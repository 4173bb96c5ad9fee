// One full turn of play through the real boot and the sample content's
// scripts: monsters that each search for the player and step or strike
// (the content's ProgressTurn), the turn change, and one cast of the
// player's sight. The player only waits and never falls (a turn that does
// not move on, the game having ended, is an error, not a time).
//
// BM_Turn: a generated floor with 50 monsters. Goal: under 2 ms a turn in a
// release build on one core.
//
// BM_ScriptTurnMonsters/<count>: the same turn on an open hall (the generated
// floor with its walls inside knocked down, 48 x 28 cells) holding 0 to
// 1000 monsters. BM_ScriptTurnMonstersRatio times turns of 100 and of 1000
// monsters on the hall in alternating blocks and prints
// thousand_over_hundred, and with blocks of no monsters beside them the
// slope per_monster_1000_over_100 (bench/turn_ratio.h: the CPU per monster
// per turn at 1000 over that at 100, the turn without monsters taken off
// first; these turns draw nothing, so the whole turn counts; goal: at most
// 1.15). monster_turns counts the monster turns the content
// plays in a turn. These are the scripts' part of the turn the program
// plays (bench/program_turn_bench.cpp): every monster plays a turn of
// script, so this part grows with the monsters, and its slope is the one to
// keep straight.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <memory>
#include <string>

#include "bench/monster_hall.h"
#include "bench/run_range.h"
#include "bench/turn_ratio.h"
#include "engine/core/sys_rand.h"
#include "engine/file/file_system.h"
#include "engine/script/sys_lua.h"
#include "game/shell/turn_manager.h"
#include "game/world/game_data.h"
#include "game/world/object_player.h"
#include "game/world/objects/field_view.h"
#include "game/world/world.h"
#include "platform/os/posix_file_system.h"
#include "tests/support/sample_content.h"

namespace {

constexpr int kMonsters = 50;

// After the boot: a player who waits, on a generated floor (opened into a
// hall when HALL is true), and PlaceMonsters(count), which takes the
// monsters and the items off the floor and places count new monsters one
// to a cell where they may stand (bench/monster_hall.h).
constexpr const char* kFloor = R"lua(
    floor = 2
    function InputPlayer(command, player)
        command:setType(C.Command.WAIT)
        return true
    end
    local opening = C.OpeningParam()
    opening:loadRaceFile()
    opening:loadClassFile()
    local player = opening:createPlayer("bench", 1, 0, 0)
    -- Sturdy enough that no turn's blows, a thousand monsters' included,
    -- end the game (the life is also filled before each frame).
    player:setBaseStatus(C.STATUS.LIFE, 1000000)
    local d = C_GetDungeon()
    d:setDefRoom(C.Tile("floor", 1, 0, C.Color.WHITE, 25))
    d:setDefPass(C.Tile("floor", 1, 0, C.Color.WHITE, 25))
    d:setDefWall(C.Tile("wall", 0, 0, C.Color.WHITE, 26))
    -- A generated floor roomy enough for the crowd (the generator makes
    -- floors of a few rooms; the bench takes the first of 300 cells or more).
    local probe = C_CreateNpc(1)
    local function openCells()
        local n = 0
        for x = 0, 49 do for y = 0, 29 do if C_CheckMove(probe, x, y) then n = n + 1 end end end
        return n
    end
    for attempt = 1, 200 do
        C.CreateDungeon(d, 3, 4):create()
        if openCells() >= 300 then break end
    end
    probe:kill()
    C_GetObjectManager():exeRemove()
    if HALL then MakeHall(d:getDefRoom()) end
    player:setPos(d:getRoomRandomPos())
)lua";

class TurnFrame {
public:
    explicit TurnFrame(int monsters, bool hall = false) {
        qel::FileSystem::install(&qel::PosixFileSystem::instance());
        content_ = std::make_unique<qel::test::SampleContent>();
        if (!content_->boot()) {
            error_ = content_->failure();
            return;
        }
        qel::SysRand::instance().seed(11);
        qel::SysLua& lua = qel::SysLua::instance();
        const std::string chunk = std::string(bench::kMonsterHall) +
                                  "\nHALL = " + (hall ? "true" : "false") + "\n" + kFloor;
        if (!lua.runBuffer(chunk.c_str(), 0, "floor")) {
            error_ = lua.lastError() ? lua.lastError() : "the floor script failed";
            return;
        }
        player_ = GameData::instance().getPlayer();
        if (!player_) {
            error_ = "no player";
            return;
        }
        turns_ = new TurnManager(GameData::instance().getObjectManager(), nullptr);
        place(monsters);
    }
    // Takes the monsters off the floor and places count new ones.
    void place(int count) {
        if (!error_.empty()) return;
        qel::SysLua& lua = qel::SysLua::instance();
        const std::string chunk = "PlaceMonsters(" + std::to_string(count) + ")";
        if (!lua.runBuffer(chunk.c_str(), 0, "place")) {
            error_ = lua.lastError() ? lua.lastError() : "placing the monsters failed";
        }
    }
    ~TurnFrame() { delete turns_; }
    const std::string& error() const { return error_; }
    // How many monster turns the content has played.
    double monsterTurns() const {
        lua_State* L = qel::SysLua::instance().state();
        lua_getglobal(L, "MONSTER_TURNS");
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    }

    // Frames until the world's turn moves on, then the player's sight; false
    // when it did not move on (the game ended: nothing left to time).
    bool turn() {
        World* world = GameData::instance().getWorld();
        const auto start = world->getTurn();
        for (int frame = 0; frame < 1000 && world->getTurn() == start; ++frame) {
            player_->setLife(player_->getStatus(Status::LIFE));  // never falls
            turns_->update();
        }
        const Point p = player_->getPos();
        GameData::instance().getFieldView()->putLight(p.x, p.y, 2, 10);
        return world->getTurn() != start;
    }

private:
    std::unique_ptr<qel::test::SampleContent> content_;
    std::string error_;
    ObjectPlayer* player_ = nullptr;
    TurnManager* turns_ = nullptr;
};

void BM_Turn(benchmark::State& state) {
    TurnFrame frame(kMonsters);
    if (!frame.error().empty()) {
        state.SkipWithError(frame.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (!frame.turn()) {
            state.SkipWithError("the turn did not move on");
            break;
        }
    }
}
BENCHMARK(BM_Turn)->Unit(benchmark::kMicrosecond);

void BM_ScriptTurnMonsters(benchmark::State& state) {
    TurnFrame frame(static_cast<int>(state.range(0)), true);
    if (!frame.error().empty()) {
        state.SkipWithError(frame.error().c_str());
        return;
    }
    const double before = frame.monsterTurns();
    for (auto _ : state) {
        if (!frame.turn()) {
            state.SkipWithError("the turn did not move on");
            break;
        }
    }
    state.counters["monster_turns"] =
        benchmark::Counter(frame.monsterTurns() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScriptTurnMonsters)
    ->Arg(0)
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// Turns of 100 and of 1000 monsters in alternating blocks (bench/turn_ratio.h).
void BM_ScriptTurnMonstersRatio(benchmark::State& state) {
    TurnFrame frame(100, true);
    bench::timeHundredAndThousand(state, frame);
}
BENCHMARK(BM_ScriptTurnMonstersRatio)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::withRange);

}  // namespace
