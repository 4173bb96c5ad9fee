// Reading a floor's objects back: 500, 1,000 and 2,000 characters, each
// with a script decorator, read from a file the object writer wrote. In the
// "made on read" form the decorator's script part (SerializeDecorator) makes
// an object as each character is read, as content that rebuilds something
// at a load does; the reader must then still grow linearly with the
// characters (the ids the world holds are kept as they change, never
// gathered again). The plain form is the same floor with a script part that
// makes nothing: the difference is what the objects made on read cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bindings/script_bindings.h"
#include "engine/file/file_system.h"
#include "engine/script/sys_lua.h"
#include "game/world/common/version_file.h"
#include "game/world/deco_lua.h"
#include "game/world/game_data.h"
#include "game/world/object_chara.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/object_manager.h"
#include "platform/os/posix_file_system.h"

namespace {

constexpr std::uint32_t kVersion = 109;

bool startScripts() {
    qel::FileSystem::install(&qel::PosixFileSystem::instance());
    qel::SysLua& lua = qel::SysLua::instance();
    if (!lua.init() || openScriptBindings(lua.state()) != 1) return false;
    // Each read of a character's decorator makes one object when `make` is
    // set; every write and read answers true.
    return lua.runBuffer(
        "make = false "
        "function SerializeDecorator(chara, deco, s) "
        "  if make and not s:isWrite() then "
        "    C.ObjectBase:new('made', C.Point(0, 0), C.Color(0), 7, C.ObjectBase.INFO(0), "
        "                     C.Point(1, 1), true, false) "
        "  end "
        "  return true "
        "end",
        0, "bench");
}

void BM_ReadCharacters(benchmark::State& state, bool madeOnRead) {
    static const bool started = startScripts();
    if (!started) {
        state.SkipWithError("the script host did not start");
        return;
    }
    ObjectManager* manager = GameData::instance().getObjectManager();
    manager->clearAll();
    ObjectBase::SetNextId(1);
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto* chara = new ObjectChara();
        manager->add(chara);
        chara->setPos(i % 50, (i / 50) % 30);
        chara->addDecorator(new DecoLua());
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("object_read_bench." + std::to_string(::getpid()) + ".dat"))
                                 .string();
    {
        VersionFile out(path, qel::File::MODE_WRITE);
        out.setVersion(kVersion);
        if (!manager->writeObjects(out, false) || !out.close()) {
            state.SkipWithError("the objects could not be written");
            return;
        }
    }
    qel::SysLua::instance().runBuffer(madeOnRead ? "make = true" : "make = false", 0, "bench");
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        manager->clearAll();
        ObjectLinker::instance().clear();
        ObjectBase::SetNextId(1);
        VersionFile in(path, qel::File::MODE_READ);
        in.setVersion(kVersion);
        state.ResumeTiming();
        const bool read = manager->readObjects(in);
        state.PauseTiming();
        if (!read) {
            state.ResumeTiming();
            failed = true;
            break;
        }
        ObjectLinker::instance().resolve(*manager);
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError("the objects did not read back");
    manager->clearAll();
    ObjectLinker::instance().clear();
    qel::SysLua::instance().runBuffer("make = false", 0, "bench");
    std::filesystem::remove(path);
}

BENCHMARK_CAPTURE(BM_ReadCharacters, plain, false)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadCharacters, made_on_read, true)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
