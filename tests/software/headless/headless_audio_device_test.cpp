// The headless sound output on a clock that moves only when told: a sound
// played through the sound subsystem sounds for exactly its length of that
// clock's time, then ends.
#include "software/headless/headless_audio_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource/sys_resource.h"
#include "engine/sound/snd_player.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sys_sound.h"
#include "tests/support/fake_clock.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

// The least time after which the mixer has played `frames` output frames.
std::int64_t nanosecondsFor(std::int64_t frames) {
    const std::int64_t rate = SoftwareMixer::kOutputRate;
    return (frames * 1000000 + rate - 1) / rate * 1000;
}

TEST(HeadlessAudioDevice, ASoundEndsExactlyWhenTheClockPassesItsLength) {
    test::ScratchFolder scratch;
    const std::string file = (scratch.path() / "long.ogg").string();
    // Longer than the player's one-second ring, so that its end falls inside
    // the ring's second round rather than at a wrap.
    ASSERT_TRUE(test::writeBytes(file, test::encodeSine(1.2, 44100, 2)));
    const auto frames = static_cast<std::int64_t>(test::decodePcm(file).size() / 2);
    ASSERT_GT(frames, 48510);  // past the last round of the loop below
    ASSERT_LT(frames, 44100 + 22050);

    test::FakeClock clock;
    HeadlessAudioDevice device(clock);
    SysResource resources;
    ASSERT_TRUE(resources.init());
    SysSound sound;
    sound.setAudioDevice(&device);
    sound.setResources(&resources);
    sound.pacer().setManual(true);
    ASSERT_TRUE(sound.init());
    const std::int64_t start = clock.nowNanoseconds();
    SndPlayer* player = sound.play(file);
    ASSERT_NE(player, nullptr);
    // Sets the clock to `ns` after the start and runs a refill round, as the
    // players' threads would.
    const auto at = [&](std::int64_t ns) {
        clock.advanceNs(start + ns - clock.nowNanoseconds());
        sound.pacer().step();
        return player->state();
    };
    for (std::int64_t ms = 100; ms <= 1100; ms += 100)
        ASSERT_EQ(at(ms * 1000000), SndPlayer::kPlaying) << ms << " ms";
    EXPECT_EQ(at(nanosecondsFor(frames - 1)), SndPlayer::kPlaying);
    EXPECT_EQ(at(nanosecondsFor(frames)), SndPlayer::kStopped);

    sound.term();
    EXPECT_EQ(device.bufferCount(), 0u);
    resources.term();
}

TEST(HeadlessAudioDevice, ASoundEndsWhenTheClockLeapsLapsOfTheRingAtOnce) {
    // What nobody records is skipped, not mixed: the ring's laps in one
    // leap of the clock still stop at the sound's end, and the next refill
    // round finds it (0.4 s: counted ended at the ring's wrap; 1.2 s: its
    // last 0.2 s are filled at the first round).
    test::ScratchFolder scratch;
    const struct {
        double seconds;
        std::int64_t leapMs;
        int stoppedAfter;
    } cases[] = {{0.4, 3500, 1}, {1.2, 1000, 2}, {1.2, 3500, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.seconds * 1000)) + " ms by leaps of " +
                     std::to_string(c.leapMs) + " ms");
        const std::string file = (scratch.path() / "leap.ogg").string();
        ASSERT_TRUE(test::writeBytes(file, test::encodeSine(c.seconds, 44100, 2)));
        test::FakeClock clock;
        HeadlessAudioDevice device(clock);
        SysResource resources;
        ASSERT_TRUE(resources.init());
        SysSound sound;
        sound.setAudioDevice(&device);
        sound.setResources(&resources);
        sound.pacer().setManual(true);
        ASSERT_TRUE(sound.init());
        SndPlayer* player = sound.play(file);
        ASSERT_NE(player, nullptr);
        int stoppedAfter = 0;
        for (int leap = 1; leap <= 4; ++leap) {
            clock.advanceMs(c.leapMs);
            sound.pacer().step();
            if (!stoppedAfter && player->state() == SndPlayer::kStopped) stoppedAfter = leap;
        }
        EXPECT_EQ(stoppedAfter, c.stoppedAfter);
        sound.term();
        resources.term();
    }
}

// A buffer of one second holding `value` in every sample, playing.
std::unique_ptr<SoundBuffer> playingBuffer(AudioDevice& device, std::int16_t value) {
    const WaveFormat mono{1, SoftwareMixer::kOutputRate, 16};
    auto buffer = device.createBuffer(mono, mono.averageBytesPerSecond());
    if (!buffer) return buffer;
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t firstBytes = 0;
    std::uint32_t secondBytes = 0;
    if (!buffer->lock(0, 0, &first, &firstBytes, &second, &secondBytes)) return nullptr;
    auto* samples = static_cast<std::int16_t*>(first);
    std::fill(samples, samples + firstBytes / 2, value);
    buffer->unlock();
    buffer->play();
    return buffer;
}

TEST(HeadlessAudioDevice, WhatTheClockMixesIsRecordedAndLoudSoundsTogetherClampNeverWrap) {
    test::FakeClock clock;
    HeadlessAudioDevice device(clock);
    std::vector<std::int16_t> recorded;
    device.record([&](const std::int16_t* frames, std::size_t count) {
        recorded.insert(recorded.end(), frames, frames + 2 * count);
    });
    device.open();
    // Two effects near full scale at once, then two of the other sign: their
    // sums lie past what 16 bits hold.
    const struct {
        std::int16_t each;
        std::int16_t heard;
    } cases[] = {{30000, 32767}, {-30000, -32768}, {12000, 24000}};
    for (const auto& c : cases) {
        recorded.clear();
        auto one = playingBuffer(device, c.each);
        auto two = playingBuffer(device, c.each);
        ASSERT_TRUE(one && two);
        clock.advanceMs(10);
        EXPECT_TRUE(one->isPlaying());  // catches up: 441 frames
        ASSERT_EQ(recorded.size(), 2u * 441) << c.each;
        for (std::size_t i = 0; i < recorded.size(); ++i)
            ASSERT_EQ(recorded[i], c.heard) << c.each << " at " << i;
    }
    // Nothing playing: silence, still recorded, so the recording keeps time.
    recorded.clear();
    clock.advanceMs(10);
    auto quiet = device.createBuffer(WaveFormat{1, 22050, 16}, 4410);
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->isPlaying());
    EXPECT_EQ(recorded, std::vector<std::int16_t>(2 * 441, 0));
}

TEST(HeadlessAudioDevice, AnyStretchOfTheClockIsCaughtUpAtOnce) {
    // A fast clock (frames of a second each, run as fast as the machine
    // goes) passes hours between two calls of a refill thread: the call
    // that catches up must not work through every frame of them, or the
    // thread misses its quit for as long. Four thousand hours and a
    // quarter second: the cursor a quarter of the way round the ring.
    test::FakeClock clock;
    HeadlessAudioDevice device(clock);
    device.open();
    const WaveFormat stereo{2, SoftwareMixer::kOutputRate, 16};
    auto buffer = device.createBuffer(stereo, stereo.averageBytesPerSecond());
    ASSERT_NE(buffer, nullptr);
    buffer->play();
    clock.advanceMs(std::int64_t{4000} * 3600 * 1000 + 250);
    EXPECT_EQ(buffer->playCursor(), stereo.averageBytesPerSecond() / 4);
    buffer.reset();
    device.close();
}

}  // namespace
}  // namespace qel
