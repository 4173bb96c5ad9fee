// Sounds from descriptions: their length and loudness follow the notes, the
// same description gives the same bytes, the bytes decode as Ogg Vorbis of
// that length, and lines that are not commands are refused by number.
#include "tools/lib/sound_synth.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qel::tools {
namespace {

// A read cursor over an encoded byte vector, handed to libvorbisfile as its data source.
struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// Behaves like fread: it copies at most size*count bytes from the cursor and returns the number of
// whole items copied. At the end it returns 0, which libvorbisfile reads as end of stream. A size
// of 0 returns 0 rather than dividing by zero.
std::size_t readMemory(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    const std::size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size == 0 ? 0 : n / size;
}

// Samples decoded by libvorbisfile; -1 when the bytes are not Ogg Vorbis.
long decodedSamples(const std::vector<std::uint8_t>& bytes, long& rate) {
    Memory memory{&bytes};
    OggVorbis_File file;
    // With no seek, close or tell callbacks, libvorbisfile treats the data as unseekable and reads
    // it straight through.
    const ov_callbacks callbacks{&readMemory, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return -1;
    // Index -1 asks for the rate of the current logical stream.
    rate = ov_info(&file, -1)->rate;
    long total = 0;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // ov_read_float returns samples per channel. It returns 0 at the end and a negative value
        // on an error, and the loop stops on either.
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n <= 0) break;
        total += n;
    }
    ov_clear(&file);
    return total;
}

// At rate 16000 the notes give 0.1 s = 1600, 0.05 s = 800, 1600 and 1600 samples. Text after # is
// ignored, including a comment at the end of a line.
TEST(SoundSynth, NotesMakeTheSoundAndItsBytesRepeat) {
    const std::string text =
        "# a test\nrate 16000\ntone square 440 0.1 0.5\nrest 0.05\nnoise 0.1 0.25 # hiss\n"
        "tone sine 300 0.1 1 600\n";
    SynthSound sound;
    std::string error;
    ASSERT_TRUE(synthesize(text, sound, &error)) << error;
    EXPECT_EQ(sound.rate, 16000);
    EXPECT_EQ(sound.samples.size(), 1600u + 800u + 1600u + 1600u);
    float peak = 0;
    for (float s : sound.samples) peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.9f) << "the last note is at full volume";
    // Samples 1600 to 2399 are the rest and must be exactly zero.
    for (std::size_t i = 1600; i < 2400; ++i) ASSERT_EQ(sound.samples[i], 0.0f) << "the rest";
    EXPECT_EQ(sound.samples.front(), 0.0f) << "a note fades in";

    const std::vector<std::uint8_t> bytes = encodeOgg(sound);
    // Encoding the same sound twice, and encoding a sound made again from the same text, gives the
    // same bytes, noise included.
    EXPECT_EQ(encodeOgg(sound), bytes);
    SynthSound again;
    ASSERT_TRUE(synthesize(text, again, &error));
    EXPECT_EQ(encodeOgg(again), bytes) << "same description, same bytes";
    long rate = 0;
    // The decoded length must equal the synthesized one, so the encoding adds no samples and drops
    // none.
    EXPECT_EQ(decodedSamples(bytes, rate), static_cast<long>(sound.samples.size()));
    EXPECT_EQ(rate, 16000);
}

TEST(SoundSynth, AnEffectIsWrittenAtItsPeakWithoutPassingIt) {
    // A quiet blip and a noise burst, whose peak the encoder raises by half
    // again: each decodes at the peak its description gives (the effects'
    // -12 dBFS when it gives none), a hair under it at most.
    const struct {
        const char* text;
        float peak;
    } cases[] = {
        {"tone square 880 0.05 0.25\ntone square 1320 0.07 0.25\n", kEffectPeak},
        {"peak -10\nnoise 0.06 0.5\ntone saw 180 0.08 0.35 90\n", 0.3162f},
        {"tone triangle 1200 0.03 0.2\npeak -1\n", 0.8913f},
        {"peak 0\ntone sine 440 0.05 0.1\n", 1.0f},
    };
    // -12 dBFS is 10^(-12/20) ≈ 0.2512. The same rule gives -10 → 0.3162 and -1 → 0.8913, and a
    // peak line may come after the notes.
    EXPECT_NEAR(kEffectPeak, 0.2512f, 0.0005f) << "-12 dBFS";
    for (const auto& c : cases) {
        SynthSound sound;
        std::string error;
        ASSERT_TRUE(synthesize(c.text, sound, &error)) << error;
        EXPECT_NEAR(sound.peak, c.peak, 0.0001f) << c.text;
        const std::vector<std::uint8_t> bytes = encodeOggAtPeak(sound, sound.peak);
        const float peak = decodedPeak(bytes);
        // The decoded peak must lie between 97% and 100% of the requested peak.
        EXPECT_LE(peak, sound.peak) << c.text;
        EXPECT_GE(peak, sound.peak * 0.97f) << c.text;
        long rate = 0;
        EXPECT_EQ(decodedSamples(bytes, rate), static_cast<long>(sound.samples.size())) << c.text;
        EXPECT_EQ(encodeOggAtPeak(sound, sound.peak), bytes) << "the same bytes again";
    }
    // decodedPeak returns a negative value for bytes that are not Ogg Vorbis.
    EXPECT_LT(decodedPeak({1, 2, 3}), 0.0f) << "bytes that are not Ogg Vorbis";
}

// Each error names the line that caused it. A rate line after a note is refused even when 8000 is
// within range, a level of -50 or 3 dBFS is outside -40..0, and a text holding only comments has
// no note at all.
TEST(SoundSynth, BadLinesAreRefusedByNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"tone sine 440 0.1 0.5\nbeep\n", "line 2: unknown command beep"},
        {"tone sine 440 0.1\n", "line 1: tone takes a wave, a pitch, a length and a volume"},
        {"tone organ 440 0.1 0.5\n", "line 1: no wave named organ"},
        {"tone sine 440 0.1 1.5\n", "line 1: a pitch, length or volume out of range"},
        {"rate 22050\ntone sine 20000 0.1 0.5\n", "line 2: a pitch, length or volume out of range"},
        {"tone sine 440 99 0.5\n", "line 1: a pitch, length or volume out of range"},
        {"tone sine 440 0.1 0.5\nrate 8000\n",
         "line 2: rate takes 8000..48000 samples a second, before any note"},
        {"rest 0.1 0.2\n", "line 1: more than the command takes: 0.2"},
        {"peak 3\ntone sine 440 0.1 0.5\n", "line 1: peak takes a level from -40 to 0 dBFS"},
        {"tone sine 440 0.1 0.5\npeak -50\n", "line 2: peak takes a level from -40 to 0 dBFS"},
        {"peak loud\n", "line 1: peak takes a level from -40 to 0 dBFS"},
        {"# nothing\n", "no sound: the description has no note"},
    };
    for (const auto& c : cases) {
        SynthSound sound;
        std::string error;
        EXPECT_FALSE(synthesize(c.text, sound, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace qel::tools
