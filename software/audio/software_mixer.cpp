#include "software/audio/software_mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/clock.h"
#include "software/audio/mixer_buffer.h"

namespace qel {

SoftwareMixer::~SoftwareMixer() = default;

std::unique_ptr<SoundBuffer> SoftwareMixer::createBuffer(const WaveFormat& format,
                                                         std::uint32_t bytes) {
    if (format.bitsPerSample != 16 || (format.channels != 1 && format.channels != 2) ||
        format.samplesPerSecond == 0 || bytes == 0 || bytes % format.blockAlign() != 0) {
        return nullptr;
    }
    std::unique_ptr<MixerBuffer> buffer;
    try {
        buffer = std::make_unique<MixerBuffer>(*this, format, bytes);
        std::lock_guard guard(lock_);
        buffers_.push_back(buffer.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return buffer;
}

void SoftwareMixer::remove(MixerBuffer* buffer) {
    std::lock_guard guard(lock_);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

std::size_t SoftwareMixer::bufferCount() const {
    std::lock_guard guard(lock_);
    return buffers_.size();
}

void SoftwareMixer::mix(std::int16_t* out, std::size_t frames) {
    std::lock_guard guard(lock_);
    mixLocked(out, frames);
}

void SoftwareMixer::mixLocked(std::int16_t* out, std::size_t frames) {
    accumulator_.assign(2 * frames, 0.0f);
    for (MixerBuffer* buffer : buffers_) buffer->mixInto(accumulator_.data(), frames);
    if (!out) return;
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const float v = std::clamp(accumulator_[i], -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v));
    }
}

void SoftwareMixer::followClock(Clock* clock) {
    std::lock_guard guard(lock_);
    // The time up to now is mixed by the clock it passed on.
    catchUpLocked();
    clock_ = clock;
    clockFrames_ = 0;
    if (clock_) clockStartNs_ = clock_->nowNanoseconds();
}

void SoftwareMixer::setClockSink(Sink sink) {
    std::lock_guard guard(lock_);
    clockSink_ = std::move(sink);
}

void SoftwareMixer::catchUpLocked() {
    if (!clock_) return;
    const std::int64_t elapsed = clock_->nowNanoseconds() - clockStartNs_;
    const std::int64_t due = elapsed / 1000 * kOutputRate / 1000000;
    std::int64_t frames = due - clockFrames_;
    clockFrames_ = due;
    if (!clockSink_) {
        // Into nothing: the cursors only move. Mixing it would cost as much
        // as the clock's time, which a fast clock makes any length, and
        // whoever asks (a refill thread, the game thread) would wait for it.
        for (MixerBuffer* buffer : buffers_) buffer->skip(frames);
        return;
    }
    // In pieces, so a long pause needs no large accumulator.
    while (frames > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(frames, 4096));
        sinkFrames_.resize(2 * piece);
        mixLocked(sinkFrames_.data(), piece);
        clockSink_(sinkFrames_.data(), piece);
        frames -= static_cast<std::int64_t>(piece);
    }
}

}  // namespace qel
