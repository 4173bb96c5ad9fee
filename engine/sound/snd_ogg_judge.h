// The judging of a sound file before anything decodes it: cheap, done once
// per file (the sound subsystem keeps the verdict), and strict enough that
// every later call into the decoder library over the file's bytes does a
// bounded amount of work, whatever the bytes.
//
// A file is taken for a sound when
//   - it is a plain file within the sound bound that begins with the Ogg
//     capture pattern "OggS" (lookAtSoundFile: seen before the rest of it
//     is read);
//   - it is Ogg pages back to back from its first byte to its last, each
//     whole and with its checksum right, and the pattern stands at most
//     kStrayPatterns times anywhere else: the decoder library looks for
//     the pattern wherever a scan starts and checks the checksum of each
//     page it finds there, so a file full of false patterns would make it
//     check up to 64 KiB for every byte;
//   - the decoder library finds a Vorbis stream in its first pages
//     (ov_test_callbacks) and opens the rest (ov_test_open), each within
//     one call's budget (SndOggResMemory::kCallBudget);
//   - the stream has one or two channels at a rate the mixer takes;
//   - its first stream holds an audio packet after its three headers (a
//     file of headers alone would play silence).
// A file larger than what is read at once is first judged by its start
// (judgeOggStart): pages back to back and an audio packet within its first
// kJudgedStart bytes, the walk ending at the first audio packet or where
// the first stream ends without one (its last page, or another stream
// beginning after it). One that fails is refused without the rest being
// read, so a large hostile file costs what a small one does.
// A refusal's fault is a short text without the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

class ResFileMemory;

// Capture patterns a sound may hold inside its pages: compressed sound
// holds one by chance about once in 4 GiB.
inline constexpr int kStrayPatterns = 16;

// How much of a large file is read before the rest: its headers, a picture
// kept in its tags included, and its first audio page lie within it.
inline constexpr std::size_t kJudgedStart = 1024 * 1024;
// The pieces the start is read in: most files say either way in the first.
inline constexpr std::size_t kStartPiece = 64 * 1024;

// Opens the file by the sound bound's rules and reads its first bytes and
// its size; false, with the fault, for a file that is missing, larger than
// the bound, not a plain file or not Ogg.
bool lookAtSoundFile(const std::string& path, std::uint64_t* size, std::string* fault);

// Whether the bytes held may be decoded, by every rule above but the
// file's own; false with the fault.
bool judgeOggSound(ResFileMemory& file, std::string* fault);

// Whether `size` bytes from the start of a larger file may begin a sound:
// whole pages back to back (the last may be cut where the bytes end) and an
// audio packet of the first stream among them; false with the fault, and
// with `undecided` (when given) set when more of the file could still hold
// its first audio packet.
bool judgeOggStart(const unsigned char* data, std::size_t size, std::string* fault,
                   bool* undecided = nullptr);

}  // namespace qel
