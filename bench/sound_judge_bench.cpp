// What a sound's judging costs the resource loader, the thread the game's own
// loads share: a small damaged file (the cost every refused effect may
// take), the two files of the sound bound's size that begin as a sound does
// and hold none (a first page then zeros; streams of headers alone, chained),
// and a small file of headers alone. One iteration judges one file from the
// disc (its pages in the page cache), as the loader does for a large file;
// the small files also as the game thread judges them, read at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/file_system.h"
#include "engine/sound/loader_sound_file.h"
#include "engine/sound/res_sound_file.h"
#include "engine/sound/sys_sound.h"
#include "platform/os/posix_file_system.h"
#include "tests/support/ogg_fixture.h"

namespace {

constexpr std::size_t kBound = std::size_t{32} << 20;

// The files, written once into a folder of their own.
const std::string& file(int which) {
    static const std::vector<std::string> paths = [] {
        qel::FileSystem::install(&qel::PosixFileSystem::instance());
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / "qel_sound_judge_bench";
        std::filesystem::create_directories(dir);
        std::vector<unsigned char> cut = qel::test::encodeSine(1.2, 44100, 2);
        cut.resize(cut.size() - 100);
        const std::vector<std::vector<unsigned char>> bytes = {
            cut,
            qel::test::firstPageThenZeros(kBound),
            qel::test::chainedHeaderStreams(kBound),
            qel::test::headerPages(qel::test::encodeSine(0.4, 44100, 2)),
        };
        std::vector<std::string> made;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            made.push_back((dir / ("judged" + std::to_string(i) + ".ogg")).string());
            qel::test::writeBytes(made.back(), bytes[i]);
        }
        return made;
    }();
    return paths[static_cast<std::size_t>(which)];
}

void BM_JudgeOnTheLoader(benchmark::State& state) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        qel::ResSoundFile judged;
        qel::LoaderSoundFile loader(path, &judged);
        benchmark::DoNotOptimize(loader.load());
    }
}
BENCHMARK(BM_JudgeOnTheLoader)
    ->ArgName("file")  // 0 small damaged, 1 first page then zeros, 2 chained headers, 3 headers
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

void BM_JudgeAtOnce(benchmark::State& state) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        qel::ResSoundFile judged;
        qel::LoaderSoundFile loader(path, &judged, qel::SysSound::kReadAtOnce);
        benchmark::DoNotOptimize(loader.load());
    }
}
BENCHMARK(BM_JudgeAtOnce)->ArgName("file")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
