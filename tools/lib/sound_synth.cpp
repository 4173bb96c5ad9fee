/*
 * Turns a line-based note description into mono float samples, and then into Ogg Vorbis bytes.
 * synthesize appends each tone, noise burst or rest to `samples`, with the sample rate that is in
 * force at the time. encodeOgg feeds those samples through libvorbis in chunks and gathers the
 * pages. encodeOggAtPeak then encodes, decodes, and scales again until the decoded peak sits just
 * under the target. No random seed or clock is read, so the same description yields the same
 * bytes.
 */
#include "tools/lib/sound_synth.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <utility>

namespace qel::tools {
namespace {

constexpr double kMaxSeconds = 10.0;
constexpr double kFadeIn = 0.002;

// `phase` counts cycles, and only its fraction is used. For the triangle, p = 0, 0.25, 0.5 and
// 0.75 give -1, 0, 1 and 0.
double wave(const std::string& shape, double phase) {
    const double p = phase - std::floor(phase);  // 0..1
    if (shape == "sine") return std::sin(2.0 * std::numbers::pi * p);
    if (shape == "square") return p < 0.5 ? 1.0 : -1.0;
    if (shape == "triangle") return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    return 2.0 * p - 1.0;  // saw
}

// Example with length 1 s: at t = 0.001 the fade-in is 0.5. The fade-out starts at 0.8 s, and at t
// = 0.9 it is 0.1 / 0.2 = 0.5.
double envelope(double t, double length) {
    const double in = std::min(1.0, t / kFadeIn);
    const double outStart = length * 0.8;
    const double out = t < outStart ? 1.0 : std::max(0.0, (length - t) / (length - outStart));
    return in * out;
}

}  // namespace

bool synthesize(const std::string& description, SynthSound& out, std::string* error) {
    out = SynthSound{};
    // The noise state lives for one call only and carries across noise lines. The same description
    // therefore always repeats the same noise.
    std::uint32_t noise = 0x2545F491u;
    std::istringstream in(description);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (const std::size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        std::string command;
        if (!(words >> command)) continue;
        auto bad = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        auto seconds = [&](double s) { return s > 0.0 && s <= kMaxSeconds; };
        auto volume = [](double v) { return v >= 0.0 && v <= 1.0; };
        std::string extra;
        if (command == "rate") {
            int rate = 0;
            // Note lengths are turned into sample counts with the rate in force, so a rate is
            // refused once any note or rest has been added.
            if (!(words >> rate) || rate < 8000 || rate > 48000 || !out.samples.empty())
                return bad("rate takes 8000..48000 samples a second, before any note");
            out.rate = rate;
        } else if (command == "tone") {
            std::string shape;
            double hz = 0, length = 0, level = 0;
            if (!(words >> shape >> hz >> length >> level))
                return bad("tone takes a wave, a pitch, a length and a volume");
            double endHz = hz;
            words >> endHz;
            if (shape != "sine" && shape != "square" && shape != "triangle" && shape != "saw")
                return bad("no wave named " + shape);
            // Pitches above half the rate (the Nyquist limit) are refused. At 22050 that means
            // anything over 11025 Hz.
            if (hz <= 0 || endHz <= 0 || hz > out.rate / 2.0 || endHz > out.rate / 2.0 ||
                !seconds(length) || !volume(level))
                return bad("a pitch, length or volume out of range");
            // Example: 0.5 s at 22050 gives 11025 samples. The frequency glides in a straight line
            // from hz to endHz.
            const auto count = static_cast<std::size_t>(length * out.rate);
            double phase = 0.0;
            for (std::size_t i = 0; i < count; ++i) {
                const double t = static_cast<double>(i) / out.rate;
                const double f = hz + (endHz - hz) * (t / length);
                out.samples.push_back(
                    static_cast<float>(level * envelope(t, length) * wave(shape, phase)));
                // The phase is accumulated instead of computing t * f. This keeps the wave
                // continuous while the pitch glides.
                phase += f / out.rate;
            }
        } else if (command == "noise") {
            double length = 0, level = 0;
            if (!(words >> length >> level) || !seconds(length) || !volume(level))
                return bad("noise takes a length and a volume");
            const auto count = static_cast<std::size_t>(length * out.rate);
            for (std::size_t i = 0; i < count; ++i) {
                // A 32-bit xorshift step. The state is then mapped from 0..2^32-1 onto -1..1.
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const double white = static_cast<double>(noise) / 4294967295.0 * 2.0 - 1.0;
                const double t = static_cast<double>(i) / out.rate;
                out.samples.push_back(static_cast<float>(level * envelope(t, length) * white));
            }
        } else if (command == "peak") {
            double dbfs = 1;
            if (!(words >> dbfs) || dbfs < -40.0 || dbfs > 0.0)
                return bad("peak takes a level from -40 to 0 dBFS");
            // Converts dBFS to a linear amplitude. Example: -12 gives 10^(-0.6), which is about
            // 0.251.
            out.peak = static_cast<float>(std::pow(10.0, dbfs / 20.0));
        } else if (command == "rest") {
            double length = 0;
            if (!(words >> length) || !seconds(length)) return bad("rest takes a length");
            out.samples.resize(out.samples.size() + static_cast<std::size_t>(length * out.rate));
        } else {
            return bad("unknown command " + command);
        }
        // Anything left on the line after the command's arguments refuses the whole description.
        if (words >> extra) return bad("more than the command takes: " + extra);
    }
    // Only rests count as samples here, so a description made only of rests passes this check.
    if (out.samples.empty()) {
        if (error) *error = "no sound: the description has no note";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> encodeOgg(const SynthSound& sound) {
    std::vector<std::uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    // One channel, VBR quality 0.4. If the encoder cannot be set up, an empty vector is returned.
    if (vorbis_encode_init_vbr(&info, 1, sound.rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51E1);  // fixed: the same sound gives the same bytes
    auto append = [&bytes](const ogg_page& page) {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    // The three header packets are flushed onto their own pages before any audio, as an Ogg Vorbis
    // stream requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    auto drain = [&] {
        ogg_packet packet;
        // Each finished block is analysed and its packets queued. Complete pages are appended as
        // soon as the stream has them.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) append(page);
            }
        }
    };
    constexpr std::size_t kChunk = 1024;
    for (std::size_t at = 0; at < sound.samples.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, sound.samples.size() - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        std::copy_n(sound.samples.data() + at, n, buffer[0]);
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Writing zero samples tells the encoder the stream has ended. The last drain and flush then
    // emit its final pages.
    vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

namespace {

struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// Stands in for fread: it returns whole items copied and advances `at`. At the end of the bytes it
// returns 0.
std::size_t readMemory(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    const std::size_t n = std::min(size * count, m->bytes->size() - m->at) / size;
    std::memcpy(out, m->bytes->data() + m->at, n * size);
    m->at += n * size;
    return n;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (const float s : samples) peak = std::max(peak, std::abs(s));
    return peak;
}

}  // namespace

float decodedPeak(const std::vector<std::uint8_t>& bytes) {
    MemoryReader memory{&bytes};
    OggVorbis_File file;
    const ov_callbacks callbacks{&readMemory, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return -1.0f;
    float peak = 0.0f;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns samples per channel, 0 at the end of the stream, and a negative value on a
        // decode error. An error makes the result -1.
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n < 0) {
            peak = -1.0f;
            break;
        }
        if (n == 0) break;
        const int channels = ov_info(&file, -1)->channels;
        for (int c = 0; c < channels; ++c)
            for (long i = 0; i < n; ++i) peak = std::max(peak, std::abs(pcm[c][i]));
    }
    ov_clear(&file);
    return peak;
}

std::vector<std::uint8_t> encodeOggAtPeak(const SynthSound& sound, float peak) {
    const float made = peakOf(sound.samples);
    // A silent sound is encoded as it is, since no gain can bring it to `peak`.
    if (made <= 0.0f) return encodeOgg(sound);
    SynthSound scaled = sound;
    float gain = peak / made;
    // The encoder is near linear: a correction or two lands the decoded
    // peak within 1 % under `peak`. Of the rounds' results the loudest that
    // stays at most `peak` is kept.
    std::vector<std::uint8_t> best;
    float bestPeak = -1.0f;
    for (int round = 0; round < 8; ++round) {
        for (std::size_t i = 0; i < sound.samples.size(); ++i)
            scaled.samples[i] = sound.samples[i] * gain;
        std::vector<std::uint8_t> bytes = encodeOgg(scaled);
        const float decoded = decodedPeak(bytes);
        // A failed encode or decode, or a decoded result that is silent, gives up with empty
        // bytes.
        if (bytes.empty() || decoded <= 0.0f) return {};
        if (decoded <= peak && decoded > bestPeak) {
            best = std::move(bytes);
            bestPeak = decoded;
        }
        // The loop stops once the kept result is within 1 % under `peak`. Example with peak 0.251:
        // it stops at 0.2485 or above.
        if (bestPeak >= peak * 0.99f) break;
        // The new gain aims 0.5 % under `peak`. Example: a decoded peak of 0.27 against 0.251
        // multiplies the gain by about 0.925. If no round lands at or under `peak`, `best` stays
        // empty.
        gain *= peak * 0.995f / decoded;
    }
    return best;
}

}  // namespace qel::tools
