// The sound subsystem on the software mixer stepped by hand: each step
// mixes 100 ms of output and then runs one refill round of every player,
// so what the players do is checked against the decoded PCM sample for
// sample, without wall time.
#include "engine/sound/sys_sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/thread.h"
#include "engine/file/file.h"
#include "engine/file/forwarding_file_system.h"
#include "engine/resource/loader_base.h"
#include "engine/resource/res_file_memory.h"
#include "engine/resource/sys_resource.h"
#include "engine/sound/audio_device.h"
#include "engine/sound/snd_ogg_decoder.h"
#include "engine/sound/snd_ogg_judge.h"
#include "engine/sound/snd_ogg_res_memory.h"
#include "engine/sound/snd_player.h"
#include "software/audio/software_mixer.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kStepFrames = SoftwareMixer::kOutputRate / 10;

struct Fixture {
    const char* name;
    double seconds;
    int rate;
    int channels;
};

constexpr Fixture kFixtures[] = {
    {"s04.ogg", 0.4, 44100, 2}, {"m04.ogg", 0.4, 22050, 1}, {"s12.ogg", 1.2, 44100, 2},
    {"m12.ogg", 1.2, 22050, 1}, {"n04.ogg", 0.4, 44100, 1},
};

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Fixture& f : kFixtures) {
            ASSERT_TRUE(
                test::writeBytes(path(f.name), test::encodeSine(f.seconds, f.rate, f.channels)));
        }
        std::vector<unsigned char> garbage(5000);
        for (std::size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<unsigned char>(i * 37 + 11);
        ASSERT_TRUE(test::writeBytes(path("garbage.ogg"), garbage));
        auto whole = test::encodeSine(1.2, 44100, 2);
        whole.resize(whole.size() / 2);
        ASSERT_TRUE(test::writeBytes(path("cut.ogg"), whole));
        ASSERT_TRUE(resources_.init());
        sound_.setAudioDevice(&mixer_);
        sound_.setResources(&resources_);
        sound_.pacer().setManual(true);
        ASSERT_TRUE(sound_.init());
    }
    void TearDown() override {
        sound_.term();
        resources_.term();
        EXPECT_EQ(mixer_.bufferCount(), 0u);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Mixes `ms` of output (whole 100 ms steps), a refill round after each step.
    void run(int ms) {
        for (int t = 0; t < ms; t += 100) {
            const std::size_t at = out_.size();
            out_.resize(at + 2 * kStepFrames);
            mixer_.mix(out_.data() + at, kStepFrames);
            sound_.pacer().step();
        }
    }

    // The output a sound should give from output frame `from`: its PCM read
    // at its rate with linear steps, silence after it.
    static std::vector<float> expected(const std::vector<std::int16_t>& pcm, int rate, int channels,
                                       std::size_t frames) {
        std::vector<float> out(2 * frames, 0.0f);
        const std::size_t count = pcm.size() / channels;
        auto at = [&](std::size_t i, int c) -> float {
            return i < count ? pcm[i * channels + (channels == 2 ? c : 0)] : 0.0f;
        };
        const double step = static_cast<double>(rate) / SoftwareMixer::kOutputRate;
        double pos = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto index = static_cast<std::size_t>(pos);
            const double frac = pos - index;
            for (int c = 0; c < 2; ++c) {
                out[2 * i + c] =
                    static_cast<float>(at(index, c) + (at(index + 1, c) - at(index, c)) * frac);
            }
            pos += step;
        }
        return out;
    }

    // How many output samples from frame `from` differ from `want` (scaled by
    // `gain`) by more than `tolerance`.
    std::size_t mismatches(std::size_t from, const std::vector<float>& want, float gain = 1.0f,
                           float tolerance = 0.0f, int channel = -1) const {
        std::size_t bad = 0;
        for (std::size_t i = 0; i < want.size() && 2 * from + i < out_.size(); ++i) {
            if (channel >= 0 && static_cast<int>(i % 2) != channel) continue;
            if (std::fabs(out_[2 * from + i] - want[i] * gain) > tolerance + 0.5f) ++bad;
        }
        return bad;
    }

    bool silentFrom(std::size_t frame) const {
        for (std::size_t i = 2 * frame; i < out_.size(); ++i) {
            if (out_[i] != 0) return false;
        }
        return true;
    }

    test::ScratchFolder scratch_;
    const fs::path& dir_ = scratch_.path();
    SysResource resources_;
    SoftwareMixer mixer_;
    SysSound sound_;
    std::vector<std::int16_t> out_;
};

// The stream callbacks over the file in memory.
TEST_F(Sound, StreamCallbacksStayInsideTheFile) {
    SndOggResMemory source;
    ResFileMemory* file = resources_.getFileMemory(path("s04.ogg"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(source.open(*file, "s04.ogg"));
    file->release();  // the source holds its own reference
    const auto size = static_cast<std::int64_t>(fs::file_size(path("s04.ogg")));
    void* src = &source;
    char buffer[64];
    struct Step {
        const char* what;
        std::function<std::int64_t()> call;
        std::int64_t result;
        std::int64_t position;
    };
    const Step steps[] = {
        {"seek to 0", [&] { return SndOggResMemory::seekCallback(src, 0, SEEK_SET); }, 0, 0},
        {"read 10 bytes",
         [&] { return std::int64_t(SndOggResMemory::readCallback(buffer, 1, 10, src)); }, 10, 10},
        {"element size 0 reads nothing",
         [&] { return std::int64_t(SndOggResMemory::readCallback(buffer, 0, 10, src)); }, 0, 10},
        {"no buffer reads nothing",
         [&] { return std::int64_t(SndOggResMemory::readCallback(nullptr, 1, 10, src)); }, 0, 10},
        {"seek on by 3", [&] { return SndOggResMemory::seekCallback(src, 3, SEEK_CUR); }, 0, 13},
        {"seek before the start", [&] { return SndOggResMemory::seekCallback(src, -1, SEEK_SET); },
         -1, 0},
        {"seek 4 before the end", [&] { return SndOggResMemory::seekCallback(src, -4, SEEK_END); },
         0, size - 4},
        {"whole elements only",
         [&] { return std::int64_t(SndOggResMemory::readCallback(buffer, 3, 20, src)); }, 1,
         size - 1},
        {"seek to the very end", [&] { return SndOggResMemory::seekCallback(src, 0, SEEK_END); }, 0,
         size},
        {"read at the end",
         [&] { return std::int64_t(SndOggResMemory::readCallback(buffer, 1, 8, src)); }, 0, size},
        {"seek past the end",
         [&] { return SndOggResMemory::seekCallback(src, size + 5, SEEK_SET); }, -1, size},
        {"seek overflowing",
         [&] {
             return SndOggResMemory::seekCallback(src, std::numeric_limits<std::int64_t>::max(),
                                                  SEEK_CUR);
         },
         -1, size},
        {"unknown origin", [&] { return SndOggResMemory::seekCallback(src, 0, 7); }, -1, size},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), s.result);
        EXPECT_EQ(SndOggResMemory::tellCallback(src), s.position);
    }
}

TEST_F(Sound, DecoderGivesThePcmThenZeros) {
    for (const char* name : {"s04.ogg", "m04.ogg"}) {
        SCOPED_TRACE(name);
        const std::vector<std::int16_t> pcm = test::decodePcm(path(name));
        ASSERT_FALSE(pcm.empty());
        SndOggDecoder* decoder = sound_.GetDecoder(path(name));
        ASSERT_NE(decoder, nullptr);
        std::vector<std::int16_t> buffer(44100 * 2, 0x5555);
        std::uint32_t written = 0;
        bool ended = false;
        ASSERT_TRUE(decoder->read(buffer.data(), 44100 * 4, &written, &ended));
        EXPECT_TRUE(ended);
        ASSERT_EQ(written, pcm.size() * 2);
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), buffer.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + pcm.size(), buffer.end(),
                                [](std::int16_t s) { return s == 0; }));
        // Past the end: all zeros, ended at once.
        ASSERT_TRUE(decoder->read(buffer.data(), 1000, &written, &ended));
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 500,
                                [](std::int16_t s) { return s == 0; }));
        decoder->rewind();
    }
}

TEST_F(Sound, BadFilesAreNotCached) {
    // A file cut short has its last page cut: refused like garbage.
    for (const char* name : {"garbage.ogg", "missing.ogg", "cut.ogg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sound_.play(path(name)), nullptr);
        EXPECT_TRUE(sound_.isRefused(path(name)));
    }
    EXPECT_EQ(sound_.cachedDecoders(), 0u);
    for (int i = 0; i < SysSound::kPlayerCount; ++i) {
        EXPECT_EQ(sound_.player(i)->state(), SndPlayer::kIdle);
    }
    // The missing file appears: refused until the subsystem starts again,
    // then it plays.
    ASSERT_TRUE(test::writeBytes(path("missing.ogg"), test::encodeSine(0.4, 44100, 2)));
    EXPECT_EQ(sound_.play(path("missing.ogg")), nullptr);
    sound_.term();
    ASSERT_TRUE(sound_.init());
    EXPECT_NE(sound_.play(path("missing.ogg")), nullptr);
}

TEST_F(Sound, FoldedPathsShareADecoder) {
    const std::string upper = (dir_ / "S04.OGG").string();
    SndOggDecoder* a = sound_.GetDecoder(path("s04.ogg"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(sound_.findDecoder(upper), a);
    EXPECT_EQ(sound_.GetDecoder(upper), a);
    EXPECT_EQ(sound_.cachedDecoders(), 1u);
}

struct PlayCase {
    const char* name;
    int stoppedByMs;  // playing before it, stopped from it on
};

TEST_F(Sound, ASoundPlaysOnceThenSilence) {
    // Shorter than a second: stopped once the cursor wrapped; 1.2 s: once it
    // passed 0.2 s after the wrap.
    const PlayCase cases[] = {{"s04.ogg", 1000},
                              {"m04.ogg", 1000},
                              {"n04.ogg", 1000},
                              {"s12.ogg", 1200},
                              {"m12.ogg", 1200}};
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture& f =
            *std::find_if(std::begin(kFixtures), std::end(kFixtures),
                          [&](const Fixture& x) { return std::string(x.name) == c.name; });
        const std::vector<std::int16_t> pcm = test::decodePcm(path(c.name));
        out_.clear();
        SndPlayer* player = sound_.play(path(c.name));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->state(), SndPlayer::kPlaying);
        run(c.stoppedByMs - 100);
        EXPECT_EQ(player->state(), SndPlayer::kPlaying);
        run(100);
        EXPECT_EQ(player->state(), SndPlayer::kStopped);
        run(500);
        const float tolerance = f.rate == 44100 ? 0.0f : 1.0f;
        EXPECT_EQ(
            mismatches(0, expected(pcm, f.rate, f.channels, out_.size() / 2), 1.0f, tolerance), 0u);
        const std::size_t soundFrames =
            pcm.size() / f.channels * SoftwareMixer::kOutputRate / f.rate;
        EXPECT_TRUE(silentFrom(soundFrames + 2));
    }
}

TEST_F(Sound, AReplayRightAfterTheEndPlaysWhole) {
    for (const char* name : {"s12.ogg", "s04.ogg"}) {
        SCOPED_TRACE(name);
        const std::vector<std::int16_t> pcm = test::decodePcm(path(name));
        SndPlayer* first = sound_.play(path(name));
        ASSERT_NE(first, nullptr);
        while (first->state() == SndPlayer::kPlaying) run(100);
        out_.clear();
        // The same player (score 4), its buffer already filled again.
        EXPECT_EQ(sound_.play(path(name)), first);
        run(2000);
        EXPECT_EQ(first->state(), SndPlayer::kStopped);
        EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, out_.size() / 2)), 0u);
    }
}

TEST_F(Sound, AStoppedPlayersThreadSleepsUntilItPlaysAgain) {
    const std::vector<std::int16_t> pcm = test::decodePcm(path("s04.ogg"));
    SndPlayer* player = sound_.play(path("s04.ogg"));
    ASSERT_NE(player, nullptr);
    run(100);
    EXPECT_FALSE(player->isRefillThreadParked()) << "playing";
    while (player->state() == SndPlayer::kPlaying) run(100);
    // Stopped, and its buffer filled again: the thread has nothing to do
    // and no round runs it.
    EXPECT_TRUE(player->isRefillThreadParked());
    run(3000);
    EXPECT_TRUE(player->isRefillThreadParked());
    // Played again, it refills and finds the end as ever.
    out_.clear();
    EXPECT_EQ(sound_.play(path("s04.ogg")), player);
    EXPECT_FALSE(player->isRefillThreadParked());
    run(1000);
    EXPECT_EQ(player->state(), SndPlayer::kStopped);
    EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, out_.size() / 2)), 0u);
    EXPECT_TRUE(player->isRefillThreadParked());
}

TEST_F(Sound, ASoundsEndIsFoundHoweverFarTheClockLeapsBetweenRounds) {
    // The clock leaps `step` output frames between two refill rounds, as a
    // frame clock run without a limit does; the ring holds one second. A
    // leap of a lap or more used to leave the end unseen and the ring's
    // last second looping. Each case: after which leap the player is found
    // stopped, the output frame from which all is silence, and whether the
    // sound played whole (a leap past what was filled loses what the ring
    // sounded meanwhile, an earlier lap of the sound).
    constexpr std::size_t kSecond = SoftwareMixer::kOutputRate;
    const struct {
        const char* name;
        std::size_t step;
        int stoppedAfter;
        std::size_t silentFrom;
        bool whole;
    } cases[] = {
        // 0.4 s: the ring holds it whole, silence after it; it counts as
        // ended at the wrap and the buffer stops there by itself.
        {"s04.ogg", kSecond * 3 / 10, 4, kSecond * 4 / 10, true},
        {"s04.ogg", kSecond, 1, kSecond * 4 / 10, true},
        {"s04.ogg", kSecond * 13 / 10, 1, kSecond * 4 / 10, true},
        {"s04.ogg", kSecond * 7 / 2, 1, kSecond * 4 / 10, true},
        // 1.2 s: its last 0.2 s are filled once the ring has played a lap.
        {"s12.ogg", kSecond * 3 / 10, 4, kSecond * 12 / 10, true},
        {"s12.ogg", kSecond, 2, kSecond * 12 / 10, true},
        {"s12.ogg", kSecond * 13 / 10, 2, kSecond * 15 / 10, false},
        {"s12.ogg", kSecond * 7 / 2, 2, kSecond * 37 / 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(c.step) + " frames");
        const std::vector<std::int16_t> pcm = test::decodePcm(path(c.name));
        out_.clear();
        SndPlayer* player = sound_.play(path(c.name));
        ASSERT_NE(player, nullptr);
        int stoppedAfter = 0;
        for (int leap = 1; out_.size() < 2 * 6 * kSecond; ++leap) {
            const std::size_t at = out_.size();
            out_.resize(at + 2 * c.step);
            mixer_.mix(out_.data() + at, c.step);
            sound_.pacer().step();
            if (!stoppedAfter && player->state() == SndPlayer::kStopped) stoppedAfter = leap;
        }
        EXPECT_EQ(stoppedAfter, c.stoppedAfter);
        EXPECT_TRUE(silentFrom(c.silentFrom));
        if (c.whole) {
            EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, c.silentFrom)), 0u);
        } else {
            // The sound's start, and its last 0.2 s just before the silence.
            EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, kSecond)), 0u);
            const std::size_t tail = kSecond / 5;
            const std::vector<float> whole = expected(pcm, 44100, 2, kSecond + tail);
            const std::vector<float> last(whole.end() - 2 * tail, whole.end());
            EXPECT_EQ(mismatches(c.silentFrom - tail, last), 0u);
        }
    }
}

TEST_F(Sound, PlayersAreScoredAndShared) {
    const std::vector<std::int16_t> pcm = test::decodePcm(path("s04.ogg"));
    SndPlayer* a = sound_.play(path("s04.ogg"));
    SndPlayer* b = sound_.play(path("s04.ogg"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);  // the first is busy
    EXPECT_EQ(a, sound_.player(SysSound::kFirstPlayer));
    EXPECT_EQ(b, sound_.player(SysSound::kFirstPlayer + 1));
    run(1500);
    // Both sound at once: the output is the sum.
    EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, out_.size() / 2), 2.0f), 0u);
    // Both ended: the first that scores 4 is taken.
    EXPECT_EQ(sound_.play(path("s04.ogg")), a);
    run(1500);
    // Mono after stereo at one rate: the same player (score 3), a new
    // buffer for the new channel count, so the sound keeps its speed.
    const std::vector<std::int16_t> mono = test::decodePcm(path("n04.ogg"));
    out_.clear();
    EXPECT_EQ(sound_.play(path("n04.ogg")), a);
    run(1500);
    EXPECT_EQ(mismatches(0, expected(mono, 44100, 1, out_.size() / 2)), 0u);
    // And stereo after the mono one: another sound at that rate, taken by
    // the first player scoring 3 (the second still holds s04, score 4).
    const std::vector<std::int16_t> longer = test::decodePcm(path("s12.ogg"));
    out_.clear();
    EXPECT_EQ(sound_.play(path("s12.ogg")), a);
    run(1500);
    EXPECT_EQ(mismatches(0, expected(longer, 44100, 2, out_.size() / 2)), 0u);
    EXPECT_EQ(sound_.play(path("s04.ogg")), b);
}

TEST_F(Sound, PlayScoresThePlayers) {
    // Each case plays `before` (letting every sound end), then `busy`
    // (still sounding), then `path`, which must land on player `expected`.
    struct ScoreCase {
        const char* name;
        std::vector<const char*> before;
        std::vector<const char*> busy;
        const char* path;
        int expected;
    };
    const ScoreCase cases[] = {
        {"all empty: the first", {}, {}, "s04.ogg", 4},
        {"a sounding player scores 0", {}, {"s04.ogg"}, "s04.ogg", 5},
        {"the same sound scores 4", {"s04.ogg"}, {}, "s04.ogg", 4},
        {"another rate (1) loses to an empty one (2)", {"m04.ogg"}, {}, "s04.ogg", 5},
        {"the same rate (3) beats an empty one (2)", {"s12.ogg"}, {}, "s04.ogg", 4},
        {"a later 4 beats an earlier 3", {"s12.ogg", "s04.ogg"}, {}, "s04.ogg", 5},
        {"busy ones skipped for the first empty",
         {"s12.ogg", "s04.ogg"},
         {"s12.ogg", "s04.ogg"},
         "m04.ogg",
         6},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        sound_.term();
        ASSERT_TRUE(sound_.init());
        for (const char* name : c.before) ASSERT_NE(sound_.play(path(name)), nullptr);
        run(1500);
        for (const char* name : c.busy) ASSERT_NE(sound_.play(path(name)), nullptr);
        EXPECT_EQ(sound_.play(path(c.path)), sound_.player(c.expected));
    }
}

TEST_F(Sound, AllEightBusyGivesNone) {
    for (int i = 0; i < 8; ++i) EXPECT_NE(sound_.play(path("s12.ogg")), nullptr) << i;
    EXPECT_EQ(sound_.play(path("s12.ogg")), nullptr);
    EXPECT_EQ(sound_.play(path("s04.ogg")), nullptr);
    run(1300);
    EXPECT_NE(sound_.play(path("s04.ogg")), nullptr);
}

TEST_F(Sound, VolumeIsStoredClampedAndHeard) {
    struct VolumeCase {
        float volume;
        float stored;
    };
    const VolumeCase cases[] = {{0.75f, 0.75f},
                                {1.5f, 1.0f},
                                {-1.0f, 0.0f},
                                {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    const std::vector<std::int16_t> pcm = test::decodePcm(path("s04.ogg"));
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.volume);
        sound_.setVolume(c.volume);
        for (int i = SysSound::kFirstPlayer; i < SysSound::kPlayerCount; ++i) {
            EXPECT_EQ(sound_.player(i)->volume(), c.stored);
        }
        EXPECT_EQ(sound_.player(0)->volume(), -1.0f);
        out_.clear();
        ASSERT_NE(sound_.play(path("s04.ogg")), nullptr);
        run(1500);
        const int db = static_cast<int>(std::floor(10000 * c.stored)) - 10000;
        const float gain = db <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, db / 2000.0));
        EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, out_.size() / 2), gain, 1.0f), 0u);
    }
}

TEST_F(Sound, PanLowersTheOtherSide) {
    const std::vector<std::int16_t> pcm = test::decodePcm(path("s04.ogg"));
    SndPlayer* player = sound_.play(path("s04.ogg"));
    ASSERT_NE(player, nullptr);
    run(1500);
    // 0: full left (-10000), the right silent; 0.75: 5000, the left at -50 dB.
    player->setPan(0.0f);
    out_.clear();
    ASSERT_EQ(sound_.play(path("s04.ogg")), player);
    run(1500);
    const std::vector<float> want = expected(pcm, 44100, 2, out_.size() / 2);
    EXPECT_EQ(mismatches(0, want, 1.0f, 0.0f, 0), 0u);
    EXPECT_EQ(mismatches(0, want, 0.0f, 0.0f, 1), 0u);
    player->setPan(0.75f);
    out_.clear();
    ASSERT_EQ(sound_.play(path("s04.ogg")), player);
    run(1500);
    EXPECT_EQ(mismatches(0, want, std::pow(10.0f, -2.5f), 1.0f, 0), 0u);
    EXPECT_EQ(mismatches(0, want, 1.0f, 0.0f, 1), 0u);
}

TEST_F(Sound, NoDeviceStillPlaysNothingQuietly) {
    SysSound silent;
    silent.setResources(&resources_);
    ASSERT_TRUE(silent.init());
    SndPlayer* player = silent.play(path("s04.ogg"));
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->isReady());
    EXPECT_EQ(player->state(), SndPlayer::kIdle);
    silent.term();
}

// The installed file system, with what each path was asked for counted:
// streams opened (and the bytes read through them: unbuffered, so what the
// program asked for) and whole reads. Installed for its lifetime.
class CountingFiles final : public InstalledForwarding {
public:
    struct Use {
        int streams = 0;
        std::uint64_t streamBytes = 0;
        int wholeReads = 0;
        std::uint64_t wholeBytes = 0;
    };

    // Called with the path after the next stream opened, then dropped.
    std::function<void(const std::string&)> afterFirstStream;

    Use of(const std::string& path) {
        const std::lock_guard hold(lock_);
        return uses_[fs::absolute(path).lexically_normal().string()];
    }
    void forget() {
        const std::lock_guard hold(lock_);
        uses_.clear();
    }

    bool readWhole(const std::string& path, std::vector<unsigned char>& out, bool followLinks,
                   std::uint64_t largest, ReadFailure& failure) override {
        const bool ok = inner().readWhole(path, out, followLinks, largest, failure);
        const std::lock_guard hold(lock_);
        ++uses_[path].wholeReads;
        uses_[path].wholeBytes += out.size();
        return ok;
    }
    std::FILE* openStream(const std::string& path, bool followLinks, std::uint64_t largest,
                          ReadFailure& failure) override {
        std::FILE* stream = inner().openStream(path, followLinks, largest, failure);
        std::uint64_t* bytes = nullptr;
        std::function<void(const std::string&)> change;
        {
            // The loader thread opens streams too.
            const std::lock_guard hold(lock_);
            ++uses_[path].streams;
            bytes = &uses_[path].streamBytes;
            if (stream) change = std::exchange(afterFirstStream, {});
        }
        if (!stream) return nullptr;
        // Once, what another program does to the file while this stream
        // holds the one it opened.
        if (change) change(path);
        auto* cookie = new Counted{stream, bytes, &lock_};
        std::FILE* counted =
            ::fopencookie(cookie, "rb", {&Counted::read, nullptr, &Counted::seek, &Counted::close});
        if (!counted) {
            Counted::close(cookie);
            return nullptr;
        }
        std::setvbuf(counted, nullptr, _IONBF, 0);
        return counted;
    }

private:
    struct Counted {
        std::FILE* inner;
        std::uint64_t* bytes;
        std::mutex* lock;

        static ssize_t read(void* self, char* into, std::size_t size) {
            auto* c = static_cast<Counted*>(self);
            const std::size_t got = std::fread(into, 1, size, c->inner);
            const std::lock_guard hold(*c->lock);
            *c->bytes += got;
            return static_cast<ssize_t>(got);
        }
        static int seek(void* self, off64_t* offset, int whence) {
            auto* c = static_cast<Counted*>(self);
            if (::fseeko(c->inner, *offset, whence) != 0) return -1;
            *offset = ::ftello(c->inner);
            return 0;
        }
        static int close(void* self) {
            auto* c = static_cast<Counted*>(self);
            const int result = std::fclose(c->inner);
            delete c;
            return result;
        }
    };

    std::mutex lock_;
    std::map<std::string, Use> uses_;
};

// The log's lines while it lives.
class LogLines {
public:
    LogLines() : previous_(setLogSink(&keep)) { lines().clear(); }
    ~LogLines() { setLogSink(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines holding `text`.
    static std::vector<std::string> holding(const std::string& text) {
        const std::lock_guard hold(lock());
        std::vector<std::string> found;
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static void keep(const char* line) {
        const std::lock_guard hold(lock());
        lines().emplace_back(line);
    }

    LogSink previous_;
};

// The judging of files as they are first played: the resource loader runs
// only when a test gives it its turn (loadNext), on the test's thread, so
// what the game thread reads and what the loader reads are told apart.
class SoundJudging : public Sound {
protected:
    void SetUp() override {
        sound_.setAudioDevice(&mixer_);
        sound_.setResources(&idle_);
        sound_.pacer().setManual(true);
        ASSERT_TRUE(sound_.init());
    }
    void TearDown() override {
        sound_.term();
        idle_.term();
        resources_.term();
        EXPECT_EQ(mixer_.bufferCount(), 0u);
    }

    int sounding() const {
        int n = 0;
        for (int i = SysSound::kFirstPlayer; i < SysSound::kPlayerCount; ++i)
            n += sound_.player(i)->state() == SndPlayer::kPlaying;
        return n;
    }

    // A loader that is never started: loads wait for loadNext.
    SysResource idle_;
    CountingFiles files_;
    LogLines log_;
};

std::vector<unsigned char> randomBytes(std::size_t size, std::uint32_t seed) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

TEST_F(SoundJudging, AFileThatIsNoSoundIsNamedOncePlaysSilenceAndIsNeverReadAgain) {
    const std::uint64_t bound = largestRead(ReadKind::Sound);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string why;
        bool readByTheLoader;  // past the first bytes, read on the loader thread
        // What the loader reads of it: the first piece of its start, or
        // the whole start when that piece leaves it undecided.
        std::size_t startRead = kStartPiece;
    };
    const auto sized = [](std::uint64_t size) {
        return [size](const std::string& p) {
            ASSERT_TRUE(test::writeBytes(p, {}));
            fs::resize_file(p, size);
        };
    };
    const auto random = [](std::uint64_t size, const char* head) {
        return [size, head](const std::string& p) {
            std::vector<unsigned char> bytes = randomBytes(size, 7);
            std::copy(head, head + std::strlen(head), bytes.begin());
            ASSERT_TRUE(test::writeBytes(p, bytes));
        };
    };
    const Case cases[] = {
        {"zeros at the bound", sized(bound), "not an Ogg file (it does not begin with \"OggS\")",
         false},
        {"zeros one byte over the bound", sized(bound + 1),
         "larger than " + std::to_string(bound) + " bytes, the most such a file may hold", false},
        {"random bytes at the bound", random(bound, "rand"), "not an Ogg file", false},
        {"random bytes one byte over the bound", random(bound + 1, "rand"), "larger than", false},
        {"missing", [](const std::string&) {}, "no such file", false},
        {"cut short",
         [](const std::string& p) {
             std::vector<unsigned char> whole = test::encodeSine(1.2, 44100, 2);
             whole.resize(whole.size() - 100);
             ASSERT_TRUE(test::writeBytes(p, whole));
         },
         "cut short (it ends at byte", false},
        {"Ogg's first bytes, then random bytes to the bound", random(bound, "OggS"),
         "damaged (no whole Ogg page at byte 0)", true},
        // A sound's start that holds no sound: refused by its first
        // kJudgedStart bytes, the rest never read.
        {"a sound's first page, then zeros to the bound",
         [bound](const std::string& p) {
             ASSERT_TRUE(test::writeBytes(p, test::firstPageThenZeros(bound)));
         },
         "damaged (no whole Ogg page at byte", true},
        {"streams of headers alone, chained to the bound",
         [bound](const std::string& p) {
             ASSERT_TRUE(test::writeBytes(p, test::chainedHeaderStreams(bound)));
         },
         "no sound in it (its stream ends with headers and no audio)", true},
        {"headers past its first MiB (a picture of 2 MiB in its tags)",
         [](const std::string& p) {
             ASSERT_TRUE(
                 test::writeBytes(p, test::encodeSine(0.4, 44100, 2, 440.0, 0.3, 2u << 20)));
         },
         "no sound in its first " + std::to_string(kJudgedStart) + " bytes", true,
         kJudgedStart + 1},
        {"a small file of headers alone",
         [](const std::string& p) {
             ASSERT_TRUE(test::writeBytes(p, test::headerPages(test::encodeSine(0.4, 44100, 2))));
         },
         "no sound in it", false},
    };
    int named = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each under a name of its own, as the log names it.
        const std::string file = path("bad" + std::to_string(named++) + ".ogg");
        c.make(file);
        files_.forget();
        EXPECT_EQ(sound_.play(file), nullptr);
        // The game thread looked at its first bytes, and read it whole only
        // when it is small (a second open, reading one byte past what is
        // read at once).
        const CountingFiles::Use first = files_.of(file);
        EXPECT_LE(first.streams + first.wholeReads, 2);
        EXPECT_LE(first.streamBytes + first.wholeBytes,
                  c.readByTheLoader ? 4u : 4u + SysSound::kReadAtOnce + 1);
        EXPECT_EQ(idle_.pendingRequests(), c.readByTheLoader ? 1u : 0u);
        if (c.readByTheLoader) {
            ASSERT_TRUE(idle_.loadNext());
            // Its start, and not a byte of the rest: a file whose first
            // stream says either way early, no more than that.
            const CountingFiles::Use loaded = files_.of(file);
            EXPECT_EQ(loaded.wholeReads, 0);
            EXPECT_LE(loaded.streamBytes, 4u + c.startRead);
            sound_.update();
        }
        EXPECT_TRUE(sound_.isRefused(file));
        files_.forget();
        for (int play = 0; play < 3; ++play) {
            EXPECT_EQ(sound_.play(file), nullptr);
            sound_.update();
        }
        const CountingFiles::Use later = files_.of(file);
        EXPECT_EQ(later.streams + later.wholeReads, 0) << "never opened again";
        EXPECT_EQ(sounding(), 0);
        const std::vector<std::string> lines = LogLines::holding("sound " + file + " ");
        ASSERT_EQ(lines.size(), 1u) << "named once";
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("it stays silent"), std::string::npos) << lines[0];
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

TEST_F(SoundJudging, ALargeSoundIsReadByTheLoaderAndStartsOnceJudged) {
    // A picture kept in its tags makes it larger than what is read at once.
    const std::string file = path("large.ogg");
    ASSERT_TRUE(test::writeBytes(file, test::encodeSine(0.4, 44100, 2, 440.0, 0.3, 300 * 1024)));
    ASSERT_GT(fs::file_size(file), SysSound::kReadAtOnce);
    const std::vector<std::int16_t> pcm = test::decodePcm(file);
    ASSERT_FALSE(pcm.empty());

    EXPECT_EQ(sound_.play(file), nullptr) << "not yet judged";
    EXPECT_LE(files_.of(file).streamBytes, 4u);
    EXPECT_EQ(files_.of(file).wholeReads, 0);
    sound_.update();
    EXPECT_EQ(sounding(), 0) << "still waiting for the loader";
    ASSERT_TRUE(idle_.loadNext());
    EXPECT_EQ(files_.of(file).wholeReads, 1);
    out_.clear();
    sound_.update();
    ASSERT_EQ(sounding(), 1) << "the play asked for starts once judged";
    run(1500);
    EXPECT_EQ(mismatches(0, expected(pcm, 44100, 2, out_.size() / 2)), 0u);
    // Judged once: the next play starts at once and reads nothing.
    files_.forget();
    EXPECT_NE(sound_.play(file), nullptr);
    EXPECT_EQ(files_.of(file).streams + files_.of(file).wholeReads, 0);
    EXPECT_TRUE(LogLines::holding("sound ").empty());

    // The same with the loader thread running, as in the program: frames
    // go on (update) until the verdict comes. The deadline is against a
    // hang only.
    sound_.term();
    sound_.setResources(&resources_);
    ASSERT_TRUE(resources_.init());
    ASSERT_TRUE(sound_.init());
    EXPECT_EQ(sound_.play(file), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sounding() == 0 && std::chrono::steady_clock::now() < deadline) {
        sound_.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sounding(), 1);
}

// A load of the game's own, queued before a sound is asked for.
class GameLoad final : public LoaderBase {
public:
    explicit GameLoad(bool* ran) : LoaderBase("floor"), ran_(ran) {}
    bool load() override {
        *ran_ = true;
        setState(kDone);
        return true;
    }

private:
    bool* ran_;
};

TEST_F(SoundJudging, ALargeSoundWaitsBehindTheGamesOwnLoads) {
    const std::string file = path("music.ogg");
    ASSERT_TRUE(test::writeBytes(
        file, test::encodeSine(0.4, 44100, 2, 440.0, 0.3, SysSound::kReadAtOnce + 4096)));
    bool gameLoaded = false;
    idle_.addRequest(new GameLoad(&gameLoaded), false);
    EXPECT_EQ(sound_.play(file), nullptr);
    ASSERT_EQ(idle_.pendingRequests(), 2u);
    ASSERT_TRUE(idle_.loadNext());
    EXPECT_TRUE(gameLoaded) << "the game's load first";
    EXPECT_LE(files_.of(file).streamBytes, 4u) << "the sound not yet read";
    ASSERT_TRUE(idle_.loadNext());
    sound_.update();
    EXPECT_EQ(sounding(), 1);
}

TEST_F(SoundJudging, AFileChangedAfterItsFirstLookIsJudgedAsTheLoaderReadsIt) {
    // Another program puts a new file in the sound's place (a rename over
    // it) while the first look still holds the old one open: the game thread
    // never reads more than what is read at once, whatever the new file is,
    // and the verdict is the new file's, named once.
    const std::uint64_t bound = largestRead(ReadKind::Sound);
    const std::vector<unsigned char> small = test::encodeSine(0.4, 44100, 2);
    const std::vector<unsigned char> large =
        test::encodeSine(0.4, 44100, 2, 660.0, 0.3, SysSound::kReadAtOnce + 4096);
    ASSERT_LE(small.size(), SysSound::kReadAtOnce);
    ASSERT_GT(large.size(), SysSound::kReadAtOnce);
    const auto bytes = [](std::vector<unsigned char> b) {
        return [b](const std::string& p) { ASSERT_TRUE(test::writeBytes(p, b)); };
    };
    const auto oggThenZeros = [](std::uint64_t size) {
        return [size](const std::string& p) {
            ASSERT_TRUE(test::writeBytes(p, {'O', 'g', 'g', 'S'}));
            fs::resize_file(p, size);
        };
    };
    const struct {
        const char* name;
        const std::vector<unsigned char>& atTheLook;
        std::function<void(const std::string&)> make;  // the new file, "" for none
        std::string why;                               // empty: it plays
    } cases[] = {
        {"a small sound replaced by a large one", small, bytes(large), ""},
        {"a small sound replaced by Ogg's first bytes and zeros to the bound", small,
         oggThenZeros(bound), "damaged (no whole Ogg page at byte 0)"},
        {"a small sound replaced by one past the bound", small, oggThenZeros(bound + 1),
         "larger than " + std::to_string(bound)},
        {"a large sound replaced by a small one", large, bytes(small), ""},
        {"a large sound replaced by one past the bound", large, oggThenZeros(bound + 1),
         "larger than " + std::to_string(bound)},
        {"a large sound replaced by a fifo", large,
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a plain file"},
        {"a large sound removed", large, [](const std::string&) {}, "no such file"},
    };
    int named = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("changed" + std::to_string(named++) + ".ogg");
        ASSERT_TRUE(test::writeBytes(file, c.atTheLook));
        files_.forget();
        files_.afterFirstStream = [&](const std::string&) {
            const std::string next = file + ".new";
            c.make(next);
            std::error_code gone;
            if (fs::exists(fs::symlink_status(next)))
                fs::rename(next, file);
            else
                fs::remove(file, gone);
        };
        sound_.play(file);
        const CountingFiles::Use first = files_.of(file);
        EXPECT_LE(first.streamBytes + first.wholeBytes, SysSound::kReadAtOnce + 8)
            << "what the game thread read";
        while (idle_.loadNext()) {
        }
        sound_.update();
        if (c.why.empty()) {
            EXPECT_EQ(sounding(), 1) << "the play asked for sounds";
            EXPECT_FALSE(sound_.isRefused(file));
        } else {
            EXPECT_EQ(sounding(), 0);
            EXPECT_TRUE(sound_.isRefused(file));
            const std::vector<std::string> lines = LogLines::holding("sound " + file + " ");
            ASSERT_EQ(lines.size(), 1u) << "named once";
            EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        }
        // Its voice, if any, is let go for the next case.
        sound_.term();
        ASSERT_TRUE(sound_.init());
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

TEST_F(SoundJudging, PlaysAskedWhileAFileIsJudgedSoundOnceAndATermMeanwhileLeavesNothing) {
    const std::string file = path("music.ogg");
    ASSERT_TRUE(test::writeBytes(
        file, test::encodeSine(0.4, 44100, 2, 440.0, 0.3, SysSound::kReadAtOnce + 4096)));
    // A thousand plays asked in the frames before the loader's verdict: one
    // voice, one judging, one read.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(sound_.play(file), nullptr);
    EXPECT_EQ(idle_.pendingRequests(), 1u);
    ASSERT_TRUE(idle_.loadNext());
    sound_.update();
    EXPECT_EQ(sounding(), 1);
    EXPECT_EQ(files_.of(file).wholeReads, 1);

    // A term while the loader thread reads and judges it, then the next
    // run of the subsystem asks again: judged afresh, played, nothing
    // leaked or touched after its end (the sanitizers watch). The deadline
    // is against a hang only.
    sound_.term();
    sound_.setResources(&resources_);
    ASSERT_TRUE(resources_.init());
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(sound_.init());
        EXPECT_EQ(sound_.play(file), nullptr) << "judged afresh";
        sound_.term();
    }
    ASSERT_TRUE(sound_.init());
    sound_.play(file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sounding() == 0 && std::chrono::steady_clock::now() < deadline) {
        sound_.update();
        resources_.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sounding(), 1);
    EXPECT_TRUE(LogLines::holding("sound ").empty());
}

TEST_F(SoundJudging, APlaysWorkIsBoundedWhateverTheBytes) {
    // A sound whose first audio page (0.6 s at 96000 Hz, less than the
    // player's first fill) is followed by 8 MiB of another stream's pages:
    // every page whole, so it is judged a sound, but a read past its first
    // page would scan all of them for the next of its own.
    const std::vector<std::vector<unsigned char>> pages =
        test::oggPages(test::encodeSine(6.0, 96000, 2));
    ASSERT_GT(pages.size(), 4u);
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bytes.insert(bytes.end(), pages[i].begin(), pages[i].end());
        if (i != 2) continue;
        const std::vector<unsigned char> other =
            test::oggPage(99, std::vector<unsigned char>(60000));
        for (int n = 0; n < 140; ++n) bytes.insert(bytes.end(), other.begin(), other.end());
    }
    ASSERT_GT(bytes.size(), 8u << 20);
    const std::string file = path("padded.ogg");
    ASSERT_TRUE(test::writeBytes(file, bytes));
    EXPECT_EQ(sound_.GetDecoder(file), nullptr);
    ASSERT_TRUE(idle_.loadNext());
    ASSERT_NE(sound_.GetDecoder(file), nullptr) << "judged a sound";

    const std::uint64_t before = SndOggResMemory::bytesHandedOver();
    SndPlayer* player = sound_.play(file);
    ASSERT_NE(player, nullptr);
    // The player's open, rewind and first fill: each one call.
    EXPECT_LE(SndOggResMemory::bytesHandedOver() - before, 3 * SndOggResMemory::kCallBudget);
    // It plays its first page and ends there. A refill round is a fill
    // and, once the end has sounded, a rewind and a fill from the start.
    for (int round = 0; round < 30 && player->state() == SndPlayer::kPlaying; ++round) {
        const std::uint64_t at = SndOggResMemory::bytesHandedOver();
        run(100);
        EXPECT_LE(SndOggResMemory::bytesHandedOver() - at, 3 * SndOggResMemory::kCallBudget);
    }
    EXPECT_EQ(player->state(), SndPlayer::kStopped);
}

// A device whose rings hold whoever asks for their play cursor (only a
// refill round does) at a gate once it is armed, until it opens: a refill
// round as long as the test wants, as a slow device or a starved thread
// makes one.
struct CursorGate {
    std::mutex m;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    bool open = false;
    int buffers = 0;
};

class HeldBuffer final : public SoundBuffer {
public:
    HeldBuffer(std::shared_ptr<CursorGate> gate, std::uint32_t bytes)
        : gate_(std::move(gate)), ring_(bytes) {
        const std::lock_guard hold(gate_->m);
        ++gate_->buffers;
    }
    ~HeldBuffer() override {
        const std::lock_guard hold(gate_->m);
        --gate_->buffers;
        gate_->changed.notify_all();
    }
    std::uint32_t size() const override { return static_cast<std::uint32_t>(ring_.size()); }
    bool lock(std::uint32_t offset, std::uint32_t bytes, void** first, std::uint32_t* firstBytes,
              void** second, std::uint32_t* secondBytes) override {
        if (offset >= size() || bytes > size()) return false;
        if (bytes == 0) bytes = size() - offset;
        *first = ring_.data() + offset;
        *firstBytes = std::min(bytes, size() - offset);
        *second = bytes > *firstBytes ? ring_.data() : nullptr;
        *secondBytes = bytes - *firstBytes;
        return true;
    }
    void unlock() override {}
    void play() override { playing_ = true; }
    void stop() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }
    std::uint32_t playCursor() const override {
        holdAtGate();
        return 0;
    }
    void setPlayCursor(std::uint32_t) override {}
    std::uint64_t playedBytes() const override {
        // The fill from the start asks too, on the game thread, before play.
        if (playing_) holdAtGate();
        return 0;
    }
    void stopAt(std::uint64_t) override {}
    void setVolume(std::int32_t) override {}
    void setPan(std::int32_t) override {}

private:
    // A refill round asking where the buffer is waits here while armed.
    void holdAtGate() const {
        CursorGate& gate = *gate_;
        std::unique_lock hold(gate.m);
        if (gate.armed) {
            gate.held = true;
            gate.changed.notify_all();
            gate.changed.wait(hold, [&] { return gate.open; });
        }
    }

    std::shared_ptr<CursorGate> gate_;
    std::vector<unsigned char> ring_;
    std::atomic<bool> playing_{false};
};

class HeldDevice final : public AudioDevice {
public:
    explicit HeldDevice(std::shared_ptr<CursorGate> gate) : gate_(std::move(gate)) {}
    std::unique_ptr<SoundBuffer> createBuffer(const WaveFormat&, std::uint32_t bytes) override {
        return std::make_unique<HeldBuffer>(gate_, bytes);
    }

private:
    std::shared_ptr<CursorGate> gate_;
};

TEST(SoundPlayer, ARefillThreadHeldPastItsJoinBoundTouchesNothingFreed) {
    // The sound subsystem ends while a refill round is held in the device
    // past the player's join bound: the thread is detached, the subsystem
    // and its players are freed, and the round then goes on and ends. What
    // it reads (its quit flag, the pacer, its buffer and decoder) must
    // still be there (the sanitizer watches), and it must let its buffer go.
    test::ScratchFolder scratch;
    const std::string file = (scratch.path() / "tone.ogg").string();
    ASSERT_TRUE(test::writeBytes(file, test::encodeSine(0.4, 44100, 2)));
    auto gate = std::make_shared<CursorGate>();
    HeldDevice device(gate);
    SysResource resources;
    ASSERT_TRUE(resources.init());
    auto sound = std::make_unique<SysSound>();
    sound->setAudioDevice(&device);
    sound->setResources(&resources);
    ASSERT_TRUE(sound->init());
    {
        const std::lock_guard hold(gate->m);
        gate->armed = true;
    }
    ASSERT_NE(sound->play(file), nullptr);
    {
        std::unique_lock hold(gate->m);
        gate->changed.wait(hold, [&] { return gate->held; });
    }
    const int detached = Thread::detachedCount();
    sound.reset();
    EXPECT_EQ(Thread::detachedCount(), detached + 1);
    {
        const std::lock_guard hold(gate->m);
        gate->open = true;
        gate->changed.notify_all();
    }
    // The detached round ends and lets its buffer go.
    std::unique_lock hold(gate->m);
    gate->changed.wait(hold, [&] { return gate->buffers == 0; });
}

}  // namespace
}  // namespace qel
