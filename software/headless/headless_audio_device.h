// Sound output with no device: the software mixer run on a clock instead of
// a sound card's callback. Each buffer call first mixes, into nothing, as
// many frames as the clock's time since the open covers, so every cursor
// moves and every sound ends as it would through speakers. On a clock that
// moves only when told (a test's, or the program's frame clock) a sound
// ends exactly when that clock passes its length.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "software/audio/software_mixer.h"

namespace qel {

class Clock;

class HeadlessAudioDevice final : public AudioDevice {
public:
    explicit HeadlessAudioDevice(Clock& clock) : clock_(clock) {}
    ~HeadlessAudioDevice() override;
    HeadlessAudioDevice(const HeadlessAudioDevice&) = delete;
    HeadlessAudioDevice& operator=(const HeadlessAudioDevice&) = delete;

    // The clock's time counts from here.
    void open() override;
    // The cursors stop where they are.
    void close() override;
    std::unique_ptr<SoundBuffer> createBuffer(const WaveFormat& format,
                                              std::uint32_t bytes) override;
    std::size_t bufferCount() const { return mixer_.bufferCount(); }
    // Hands what the clock's time mixes to `sink` instead of dropping it.
    void record(SoftwareMixer::Sink sink) { mixer_.setClockSink(std::move(sink)); }

private:
    Clock& clock_;
    SoftwareMixer mixer_;
};

}  // namespace qel
