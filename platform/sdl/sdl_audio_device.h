// Sound output through SDL2: the software mixer run by SDL's audio callback
// at 44100 Hz, 16-bit stereo. When no output can be opened (no hardware,
// no driver), the mixer follows the monotonic clock instead: silent, but
// every cursor moves and every sound ends as it would have; SDL's audio
// the open started is ended at once (a driver's threads stay up with it).
//
// An output that stops taking data holds whoever waits for it: SDL's open
// of a device that never answers (a sound server that hangs, a disk file
// that is a fifo nobody reads) does not return, nor does its close while
// its audio thread is stuck in a write. Both run on a helper thread the
// device waits for only so long (and the open no longer once a quit is
// asked): past that the device plays silently on the clock, or is left to
// SDL's thread, and the helper is left running. SDL's thread reaches the
// mixer only through a line the device cuts as it closes, so what is left
// behind never touches the device again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "software/audio/software_mixer.h"

namespace qel {

class SdlAudioDevice final : public AudioDevice {
public:
    using Bound = std::chrono::milliseconds;
    static constexpr Bound kOpenBound{2000};
    static constexpr Bound kCloseBound{1000};

    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    void open() override;
    void close() override;
    std::unique_ptr<SoundBuffer> createBuffer(const WaveFormat& format,
                                              std::uint32_t bytes) override;

    // True while SDL plays the mix; false when closed or silent.
    bool isAudible() const { return audible_; }
    // How long the open and the close wait for SDL before going on without it.
    void setBounds(Bound open, Bound close) {
        openBound_ = open;
        closeBound_ = close;
    }
    // Asked while the open waits: true stops the wait (a quit was asked).
    void setGiveUp(bool (*giveUp)()) { giveUp_ = giveUp; }
    // How many helpers the devices went on without are still in SDL. Their
    // SDL calls run alongside whatever else calls SDL: ending SDL's audio
    // (SDL_QuitSubSystem) waits until none is left, which this call, made
    // after each one's last SDL call, tells.
    static int helpersLeftRunning();

private:
    struct Line;
    static void callback(void* line, unsigned char* stream, int bytes);

    SoftwareMixer mixer_;
    std::shared_ptr<Line> line_;
    bool audible_ = false;
    Bound openBound_ = kOpenBound;
    Bound closeBound_ = kCloseBound;
    bool (*giveUp_)() = nullptr;
};

}  // namespace qel
