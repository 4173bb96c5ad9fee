/*
 * Holds one buffer's 16-bit samples for the software mixer and how far it has played. A writer
 * locks a span, fills the staging copy it is handed, and unlock copies that span into the ring
 * under the mixer's lock. Each control call first runs the mixer's catch-up, so frames already due
 * are mixed with the old state before it changes. The mixer calls mixInto or skip under its lock;
 * these advance position_ and travelled_ by the resampling step and end play at the stopAt_ mark.
 */
#include "software/audio/mixer_buffer.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "software/audio/software_mixer.h"

namespace qel {
namespace {

// Turns hundredths of a decibel into an amplitude factor, 10^(v/2000): -600 gives 10^-0.3, about
// 0.501. Values at or below kSilence give 0, and any positive value is held to 1.
float gainOf(std::int32_t hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= SoundBuffer::kSilence) return 0.0f;
    if (hundredthsOfDecibel >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDecibel / 2000.0));
}

}  // namespace

MixerBuffer::MixerBuffer(SoftwareMixer& mixer, const WaveFormat& format, std::uint32_t bytes)
    : mixer_(mixer), format_(format), ring_(bytes, 0), staging_(bytes, 0) {}

MixerBuffer::~MixerBuffer() {
    mixer_.remove(this);
}

bool MixerBuffer::lock(std::uint32_t offset, std::uint32_t bytes, void** first,
                       std::uint32_t* firstBytes, void** second, std::uint32_t* secondBytes) {
    const std::uint32_t total = size();
    // Only one lock at a time: a second lock fails until unlock.
    if (locked_ || offset >= total || bytes > total) return false;
    // A length of zero locks the whole buffer from its start.
    if (bytes == 0) {
        offset = 0;
        bytes = total;
    }
    lockOffset_ = offset;
    // A span past the end wraps: with 1000 bytes, offset 800 and length 400 give 200 bytes at 800
    // and 200 at 0.
    lockFirst_ = std::min(bytes, total - offset);
    lockSecond_ = bytes - lockFirst_;
    locked_ = true;
    // Staging mirrors the ring's layout; it is this buffer's writer's alone.
    *first = staging_.data() + offset;
    *firstBytes = lockFirst_;
    *second = lockSecond_ ? staging_.data() : nullptr;
    *secondBytes = lockSecond_;
    return true;
}

void MixerBuffer::unlock() {
    if (!locked_) return;
    // The copy is made under the mixer's lock, so mixInto never reads a half-copied ring.
    std::lock_guard guard(mixer_.lock_);
    std::memcpy(ring_.data() + lockOffset_, staging_.data() + lockOffset_, lockFirst_);
    if (lockSecond_) std::memcpy(ring_.data(), staging_.data(), lockSecond_);
    locked_ = false;
}

void MixerBuffer::play() {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    playing_ = true;
}

void MixerBuffer::stop() {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    playing_ = false;
}

bool MixerBuffer::isPlaying() const {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    return playing_;
}

std::uint32_t MixerBuffer::playCursor() const {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    // The fraction of the position is dropped, so the cursor is always a whole frame.
    return static_cast<std::uint32_t>(position_) * format_.blockAlign();
}

void MixerBuffer::setPlayCursor(std::uint32_t offset) {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    const std::uint32_t frames = size() / format_.blockAlign();
    // The offset is rounded down to a frame and wrapped into the ring, and any stop mark is
    // cleared.
    position_ = frames ? (offset / format_.blockAlign()) % frames : 0;
    stopAt_ = -1.0;
}

std::uint64_t MixerBuffer::playedBytes() const {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    return static_cast<std::uint64_t>(travelled_) * format_.blockAlign();
}

void MixerBuffer::stopAt(std::uint64_t played) {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    // Bytes become whole frames, rounded down; a mark already passed stops play at once.
    stopAt_ = static_cast<double>(played / format_.blockAlign());
    if (travelled_ >= stopAt_) {
        playing_ = false;
        stopAt_ = -1.0;
    }
}

std::size_t MixerBuffer::framesBeforeStop(std::size_t frames, double step) {
    if (stopAt_ < 0.0) return frames;
    // Output frames sound while the travel is short of the mark.
    const double left = std::ceil((stopAt_ - travelled_) / step);
    if (left >= static_cast<double>(frames)) return frames;
    return left > 0.0 ? static_cast<std::size_t>(left) : 0;
}

void MixerBuffer::setVolume(std::int32_t hundredthsOfDecibel) {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    volume_ = hundredthsOfDecibel;
    updateGains();
}

void MixerBuffer::setPan(std::int32_t hundredthsOfDecibel) {
    std::lock_guard guard(mixer_.lock_);
    mixer_.catchUpLocked();
    pan_ = hundredthsOfDecibel;
    updateGains();
}

void MixerBuffer::updateGains() {
    const float gain = gainOf(volume_);
    // A pan to one side lowers the other.
    leftGain_ = gain * gainOf(pan_ > 0 ? -pan_ : 0);
    rightGain_ = gain * gainOf(pan_ < 0 ? pan_ : 0);
}

void MixerBuffer::mixInto(float* acc, std::size_t frames) {
    const std::uint32_t ringFrames = size() / format_.blockAlign();
    if (!playing_ || ringFrames == 0) return;
    const auto* samples = reinterpret_cast<const std::int16_t*>(ring_.data());
    // The source frames that pass per output frame; the fractional position interpolates between
    // them.
    const double step = static_cast<double>(format_.samplesPerSecond) / SoftwareMixer::kOutputRate;
    const bool stereo = format_.channels == 2;
    const std::size_t sounding = framesBeforeStop(frames, step);
    for (std::size_t i = 0; i < sounding; ++i) {
        const auto index = static_cast<std::uint32_t>(position_);
        // At the last frame the interpolation reads frame 0, so a looping ring has no seam.
        const std::uint32_t next = index + 1 == ringFrames ? 0 : index + 1;
        const float frac = static_cast<float>(position_ - index);
        float left;
        float right;
        if (stereo) {
            left = samples[2 * index] + (samples[2 * next] - samples[2 * index]) * frac;
            right =
                samples[2 * index + 1] + (samples[2 * next + 1] - samples[2 * index + 1]) * frac;
        } else {
            left = right = samples[index] + (samples[next] - samples[index]) * frac;
        }
        acc[2 * i] += left * leftGain_;
        acc[2 * i + 1] += right * rightGain_;
        position_ += step;
        if (position_ >= ringFrames) position_ -= ringFrames;
    }
    travelled_ += static_cast<double>(sounding) * step;
    // The mark fell inside this call: play ends and the mark is cleared.
    if (sounding < frames) {
        playing_ = false;
        stopAt_ = -1.0;
    }
}

void MixerBuffer::skip(std::int64_t frames) {
    const std::uint32_t ringFrames = size() / format_.blockAlign();
    if (!playing_ || ringFrames == 0 || frames <= 0) return;
    const double step = static_cast<double>(format_.samplesPerSecond) / SoftwareMixer::kOutputRate;
    const std::size_t sounding = framesBeforeStop(static_cast<std::size_t>(frames), step);
    // fmod wraps the position however many laps the skip covers.
    position_ = std::fmod(position_ + static_cast<double>(sounding) * step, ringFrames);
    travelled_ += static_cast<double>(sounding) * step;
    if (sounding < static_cast<std::size_t>(frames)) {
        playing_ = false;
        stopAt_ = -1.0;
    }
}

}  // namespace qel
