// One sound player: a one-second looping buffer on the audio device, its
// own clone of a sound's decoder, and a refill thread that decodes into
// what the buffer has played since its last round, marks where the sound
// ends so that the buffer stops there by itself, and fills it again from
// the start once the end has sounded. The thread reads how far the buffer
// played in all (every lap), never only where its cursor stands, so a clock
// that leaps a lap or more between two rounds neither hides the end nor
// leaves the ring looping. While the player is not playing, its thread
// parks (RefillPacer) and wakes for nothing until the next start.
//
// What it keeps true:
//   - The buffer, the decoder and the fill generation change only under the
//     player's lock; the state and the ready flag are atomic, read by
//     anyone without it.
//   - Only the game thread resets a player (joining its refill thread,
//     never holding the lock meanwhile). The refill thread, on a failure,
//     only marks the player broken and not ready; the next setDecoder or
//     play resets it.
//   - Every fill from the start bumps the generation; the refill thread
//     starts its own fill state again whenever the generation moved, so a
//     replay right after an end plays from a whole buffer.
//   - Everything the refill thread touches (the quit flag, the pacer, the
//     buffer and the device it came from, the decoder, the lock and the
//     state) is in a stream block that the player and its thread share.
//     A thread that outlives its join bound keeps its block, detached, and
//     ends at its next look at its own quit flag; the player starts a
//     fresh block. Nothing of it is freed under the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/core/core.h"
#include "engine/core/critical_section.h"
#include "engine/sound/refill_pacer.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/wave_format.h"

namespace qel {

class AudioDevice;
class SndDecoder;
class Thread;

class SndPlayer : public Core {
public:
    QEL_CLASS_WITHOUT_FACTORY(SndPlayer, Core, Pool::Resources);

    enum State : int { kIdle = 0, kPlaying = 1, kStopped = 3 };

    // Without a device the player plays nothing (and makes no thread).
    SndPlayer(std::shared_ptr<AudioDevice> device, std::shared_ptr<RefillPacer> pacer);
    ~SndPlayer() override;
    SndPlayer(const SndPlayer&) = delete;
    SndPlayer& operator=(const SndPlayer&) = delete;

    // Takes a clone of `decoder` and fills the buffer from the sound's
    // start (a new buffer when the format changed): stopped and ready.
    // False, and the player reset, on any failure. Game thread.
    bool setDecoder(const SndDecoder& decoder);
    // Plays the sound once from the buffer's position; false when not ready.
    bool start();
    // The decoder a player may score by, or null. Game thread.
    const SndDecoder* decoder() const;
    // Back to idle: no thread, buffer or decoder. Game thread.
    void reset();

    // 0 to 1 (-1: not set); applied to the buffer as
    // floor(10000 v) - 10000 hundredths of a decibel.
    void setVolume(float volume);
    // 0 to 1 (0: not set), full left to full right.
    void setPan(float pan);
    float volume() const { return volume_; }
    // What the buffer gets for the stored volume: hundredths of a decibel.
    std::int32_t bufferVolume() const;
    float pan() const { return pan_; }

    int state() const;
    bool isReady() const;
    // A failure left the player to be reset.
    bool isBroken() const;
    bool hasRefillThread() const { return thread_ != nullptr; }
    // The refill thread sleeps until the player plays again (it has nothing
    // to do while the player is stopped).
    bool isRefillThreadParked() const;

private:
    struct Stream;

    void applyVolume();
    void applyPan();

    std::shared_ptr<AudioDevice> device_;
    std::shared_ptr<RefillPacer> pacer_;
    // Never null; shared with the refill thread while there is one. Taken
    // for a new one only by the game thread, under streamLock_, which the
    // setters that may come from another thread hold.
    std::shared_ptr<Stream> stream_;
    CriticalSection streamLock_;
    Thread* thread_ = nullptr;
    float volume_ = -1.0f;
    float pan_ = 0.0f;
};

}  // namespace qel
