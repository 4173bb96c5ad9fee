/*
 * Connects the software mixer to a clock instead of a sound card: open makes the mixer follow the
 * clock, close detaches it, and buffers come straight from the mixer.
 */
#include "software/headless/headless_audio_device.h"

namespace qel {

// Detaching here means the mixer no longer follows the clock once the device is gone.
HeadlessAudioDevice::~HeadlessAudioDevice() {
    close();
}

void HeadlessAudioDevice::open() {
    mixer_.followClock(&clock_);
}

void HeadlessAudioDevice::close() {
    mixer_.followClock(nullptr);
}

std::unique_ptr<SoundBuffer> HeadlessAudioDevice::createBuffer(const WaveFormat& format,
                                                               std::uint32_t bytes) {
    return mixer_.createBuffer(format, bytes);
}

}  // namespace qel
