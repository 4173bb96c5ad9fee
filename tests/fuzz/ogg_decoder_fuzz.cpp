// Ogg Vorbis over any bytes, by the path a sound's first play takes: the
// first look takes exactly the files that begin with the capture pattern;
// the judging, at once (a small file) or on the loader (its start first,
// then the whole), says why when it refuses, and both give one verdict
// for a file either may read (and one reason for a short one); what is judged a sound opens, and
// its decoder gives a one- or two-channel stream at a rate the mixer takes; every read fills its
// whole buffer (sound, then silence), claims whole frames no longer than the buffer, and the sound
// ends; no call into the decoder library is handed more than its budget of bytes; nothing is left
// in the pools.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/loader_sound_file.h"
#include "engine/sound/res_sound_file.h"
#include "engine/sound/snd_ogg_decoder.h"
#include "engine/sound/snd_ogg_judge.h"
#include "engine/sound/snd_ogg_res_memory.h"
#include "engine/sound/sys_sound.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using qel::SndOggResMemory;
using qel::fuzz::require;

// Runs one call (or `calls` calls) into the decoder library and demands it
// stayed within the budget.
template <class Call>
auto withinBudget(Call call, int calls = 1) {
    const std::uint64_t before = SndOggResMemory::bytesHandedOver();
    auto result = call();
    require(SndOggResMemory::bytesHandedOver() - before <=
                static_cast<std::uint64_t>(calls) * SndOggResMemory::kCallBudget,
            "each call within its budget");
    return result;
}

// Decodes the opened stream for a while, checking every read.
void decode(qel::SndOggDecoder& decoder) {
    const qel::WaveFormat format = decoder.format();
    require(format.channels == 1 || format.channels == 2, "one or two channels");
    require(format.samplesPerSecond >= 1000 && format.samplesPerSecond <= 192000,
            "a rate the mixer takes");
    // An odd length: the tail that is no whole frame stays silent.
    std::vector<unsigned char> buffer(8191, 0xAA);
    bool ended = false;
    // A bound on the work, not on the stream: long sounds stop here.
    for (int round = 0; round < 64 && !ended; ++round) {
        std::fill(buffer.begin(), buffer.end(), 0xAA);
        std::uint32_t written = 0;
        require(withinBudget([&] {
                    return decoder.read(buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                        &written, &ended);
                }),
                "an open decoder reads");
        require(written <= buffer.size() && written % format.blockAlign() == 0,
                "whole frames within the buffer");
        require(std::all_of(buffer.begin() + written, buffer.end(),
                            [](unsigned char b) { return b == 0; }),
                "silence after the sound");
    }
    withinBudget([&] {
        decoder.rewind();
        return true;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qel::fuzz::ScratchFile scratch("ogg");
    scratch.write({data, size});
    const qel::fuzz::PoolBalance balance;
    {
        std::uint64_t length = 0;
        std::string fault;
        const bool looked = qel::lookAtSoundFile(scratch.path(), &length, &fault);
        require(looked == (size >= 4 && std::memcmp(data, "OggS", 4) == 0),
                "the first look takes what begins with \"OggS\"");
        require(looked ? length == size : !fault.empty(), "the size, or why not");
        if (looked) {
            // On the loader thread: the start, then the whole.
            qel::ResSoundFile file;
            qel::LoaderSoundFile loader(scratch.path(), &file);
            const bool sound = loader.load();
            require(sound == file.fault().empty(), "a refusal says why");
            if (size <= qel::SysSound::kReadAtOnce) {
                qel::ResSoundFile atOnce;
                qel::LoaderSoundFile reader(scratch.path(), &atOnce, qel::SysSound::kReadAtOnce);
                require(reader.load() == sound, "read at once, the same verdict");
                // A start judged alone may name another of its faults.
                require(size <= qel::kStartPiece ? atOnce.fault() == file.fault() : true,
                        "and, for a file within the start's first piece, the same reason");
            }
            if (sound) {
                SndOggResMemory judged;
                // The decoder's open is its source's clone: two calls, the
                // first pages and the rest.
                require(withinBudget([&] { return judged.open(file, "fuzz.ogg"); }, 2),
                        "what is judged a sound opens");
                qel::SndOggDecoder decoder(2);
                require(withinBudget([&] { return decoder.open(judged); }, 2),
                        "and its decoder opens");
                decode(decoder);
            }
        }
    }
    balance.check();
    return 0;
}
