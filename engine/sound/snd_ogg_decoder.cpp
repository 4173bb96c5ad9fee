/*
 * Decodes an Ogg Vorbis sound through the vorbisfile library from a private clone of an in-memory
 * source. open checks the stream's channels and rate and fixes a 16-bit format; read fills the
 * caller's buffer with signed little-endian samples, looping if asked; rewind seeks back to the
 * start; close frees the clone and resets the format and flags.
 */
#include "engine/sound/snd_ogg_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/report.h"
#include "engine/sound/snd_ogg_res_memory.h"

namespace qel {
namespace {

constexpr std::uint32_t kReadStep = 4096;

// Shared by every decoder, so the budget warning is reported only once.
std::atomic<bool> g_reportedBudget{false};

}  // namespace

SndOggDecoder::~SndOggDecoder() {
    close();
}

bool SndOggDecoder::open(const SndOggResMemory& source) {
    close();
    if (!source.isOpen()) return false;
    // A clone of its own gives this decoder its own read position in the shared file memory.
    source_ = static_cast<SndOggResMemory*>(source.clone());
    if (!source_) return false;
    const vorbis_info* info = ov_info(source_->vorbisFile(), -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate < kMinRate ||
        info->rate > kMaxRate) {
        close();
        return false;
    }
    format_.channels = static_cast<std::uint16_t>(info->channels);
    format_.samplesPerSecond = static_cast<std::uint32_t>(info->rate);
    format_.bitsPerSample = 16;
    open_ = true;
    return true;
}

bool SndOggDecoder::read(void* buffer, std::uint32_t length, std::uint32_t* written, bool* ended) {
    if (!open_) return false;
    *written = 0;
    *ended = false;
    if (!buffer) {
        *ended = true;
        return false;
    }
    // One budget for the whole read, shared by all the ov_read calls below.
    source_->beginCall();
    auto* out = static_cast<char*>(buffer);
    // Zeroed first, so whatever is not decoded plays as silence.
    std::memset(out, 0, length);
    // Whole blocks only, so the silence after the sound starts on a frame.
    const std::uint32_t usable = length - length % format_.blockAlign();
    int holes = 0;
    bool rewoundWithoutData = false;
    while (*written < usable) {
        int bitstream = 0;
        const long got =
            ov_read(source_->vorbisFile(), out + *written,
                    static_cast<int>(std::min(kReadStep, usable - *written)), 0, 2, 1, &bitstream);
        // Holes are counted only in a row (reset once data comes), so the ninth consecutive hole
        // ends the sound.
        if (got == OV_HOLE && ++holes <= kMaxHoles) continue;
        if (got <= 0) {
            // A looping sound starts again, unless it has nothing to give.
            if (got == 0 && loop_ && !rewoundWithoutData && !source_->budgetSpent()) {
                // A second end straight after a rewind with no data between ends the sound instead
                // of rewinding forever.
                rewoundWithoutData = true;
                seekStart();
                continue;
            }
            if (source_->budgetSpent()) {
                reportOnce(g_reportedBudget,
                           "sound: a stream needed more than its budget of bytes for one read; "
                           "it ends there");
            }
            *ended = true;
            break;
        }
        holes = 0;
        rewoundWithoutData = false;
        *written += static_cast<std::uint32_t>(got);
    }
    return true;
}

void SndOggDecoder::rewind() {
    if (!open_) return;
    source_->beginCall();
    seekStart();
}

void SndOggDecoder::seekStart() {
    ov_time_seek(source_->vorbisFile(), 0.0);
}

SndDecoder* SndOggDecoder::clone() const {
    auto* copy = new SndOggDecoder(id_);
    if (copy && source_) copy->open(*source_);
    return copy;
}

void SndOggDecoder::close() {
    delete source_;
    source_ = nullptr;
    format_ = WaveFormat{};
    open_ = false;
    loop_ = false;
}

}  // namespace qel
