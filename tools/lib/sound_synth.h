// Sound effects and jingles made from small text descriptions, encoded as
// Ogg Vorbis: the game's sounds are written here as notes, not recorded.
//
// A description is one command a line ('#' starts a comment):
//   rate <samples per second>                 (default 22050)
//   tone <wave> <hz> <seconds> <volume> [<end hz>]
//                                             wave: sine, square, triangle,
//                                             saw; the pitch glides to end hz
//   noise <seconds> <volume>                  white noise from a fixed seed
//   rest <seconds>
//   peak <dBFS>                               the loudest the sound is written
//                                             at, -40..0 (default kEffectPeak)
// Every note fades in over 2 ms and out over its last fifth, so notes never
// click. Sounds are one-shot: nothing here loops.
//
// What it keeps true: the same description gives the same bytes (fixed
// stream serial number and noise seed); a line that is not a command, or a
// number out of range, is refused with its line number. The volumes of a
// description weigh its notes against each other: the sound is written out
// at its peak whatever its loudest note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::tools {

// The loudest a sound effect is written at unless its description says
// otherwise: -12 dBFS. Effects sound together (a blow, a kill and a level
// gained; confirms pressed quickly), and the mixer adds them: three at
// -12 dBFS stay under full scale at the full volume, and one alone is still
// plainly heard.
inline constexpr float kEffectPeak = 0.251f;

struct SynthSound {
    int rate = 22050;
    std::vector<float> samples;  // mono, -1..1
    float peak = kEffectPeak;    // of full scale, from `peak`
};

// False with the reason in `error` ("line N: ...").
bool synthesize(const std::string& description, SynthSound& out, std::string* error);
// Ogg Vorbis bytes of the sound; empty when encoding failed.
std::vector<std::uint8_t> encodeOgg(const SynthSound& sound);

// Ogg Vorbis bytes of the sound scaled so that what a decoder gives back
// peaks at `peak` of full scale (encoding moves peaks: a noise burst's by
// half again), never above it; empty when encoding failed.
std::vector<std::uint8_t> encodeOggAtPeak(const SynthSound& sound, float peak);
// The largest magnitude of the decoded Ogg Vorbis bytes (0 to 1 and above),
// or -1 when they do not decode.
float decodedPeak(const std::vector<std::uint8_t>& bytes);

}  // namespace qel::tools
