#include "engine/sound/snd_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/thread.h"
#include "engine/sound/audio_device.h"
#include "engine/sound/snd_decoder.h"

namespace qel {

// What the refill thread works on. The device is held before the buffer, so
// a buffer let go last still finds the device it came from.
struct SndPlayer::Stream {
    // Positions are the buffer's played bytes (every lap counted), so a
    // round finds how far the buffer played however far that was.
    struct FillState {
        std::uint64_t generation = 0;
        bool begun = false;
        std::uint64_t filledTo = 0;  // the ring holds the sound up to here
        bool endPending = false;
        std::uint64_t endAt = 0;  // where the sound's last byte has sounded
    };

    Stream(std::shared_ptr<AudioDevice> d, std::shared_ptr<RefillPacer> p)
        : device(std::move(d)), pacer(std::move(p)) {}
    ~Stream() {
        buffer.reset();
        delete decoder;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The refill thread's whole life.
    void run();
    // One round of the refill thread; true when the stream has nothing to
    // do until it plays again (the thread then parks until start wakes it).
    bool refill(FillState& fill);
    // With the lock: decodes `bytes` from `offset` into the buffer (0: the
    // whole ring), wrapping at its end; false when the buffer cannot be
    // locked.
    bool fillRegion(std::uint32_t offset, std::uint32_t bytes, std::uint32_t* written, bool* ended);
    // With the lock: rewinds and fills the whole buffer from the start.
    bool prime();

    const std::shared_ptr<AudioDevice> device;
    const std::shared_ptr<RefillPacer> pacer;
    RefillPacer::Seat seat;
    CriticalSection lock;
    SndDecoder* decoder = nullptr;
    WaveFormat format{};
    std::unique_ptr<SoundBuffer> buffer;
    std::uint64_t generation = 0;
    // The buffer's played bytes when the last fill from the start began:
    // the ring's offset 0 there.
    std::uint64_t origin = 0;
    // The sound ended inside that fill; it counts as ended at primedEnd.
    bool primedEnded = false;
    std::uint64_t primedEnd = 0;
    std::atomic<bool> ready{false};
    std::atomic<bool> broken{false};
    std::atomic<bool> quit{false};
    std::atomic<int> state{kIdle};
};

SndPlayer::SndPlayer(std::shared_ptr<AudioDevice> device, std::shared_ptr<RefillPacer> pacer)
    : device_(std::move(device)),
      pacer_(std::move(pacer)),
      stream_(std::make_shared<Stream>(device_, pacer_)) {}

SndPlayer::~SndPlayer() {
    reset();
}

const SndDecoder* SndPlayer::decoder() const {
    return stream_->decoder;
}

int SndPlayer::state() const {
    return stream_->state;
}

bool SndPlayer::isReady() const {
    return stream_->ready;
}

bool SndPlayer::isBroken() const {
    return stream_->broken;
}

bool SndPlayer::isRefillThreadParked() const {
    return thread_ && pacer_->isParked(stream_->seat);
}

bool SndPlayer::setDecoder(const SndDecoder& decoder) {
    if (stream_->broken) reset();
    Stream& s = *stream_;
    bool failed = false;
    {
        ScopedLock lock(s.lock);
        delete s.decoder;
        s.decoder = nullptr;
        s.ready = false;
        if (!device_ || !decoder.isOpen()) return false;
        s.state = kStopped;
        const WaveFormat format = decoder.format();
        s.decoder = decoder.clone();
        if (!s.decoder || !s.decoder->isOpen()) {
            failed = true;
        } else {
            // Any change of format, channels included, needs a new buffer.
            if (s.buffer && !(s.format == format)) s.buffer.reset();
            if (!s.buffer) {
                s.buffer = device_->createBuffer(format, format.averageBytesPerSecond());
                s.format = format;
            }
            failed = !s.buffer || !s.prime();
        }
    }
    if (failed) {
        reset();
        return false;
    }
    if (!thread_) {
        s.pacer->join(s.seat);
        // The thread owns its share of the stream: past its join bound it
        // is detached with it.
        thread_ = new Thread([stream = stream_] { stream->run(); }, false);
        if (!thread_ || !thread_->isValid()) {
            delete thread_;
            thread_ = nullptr;
            s.pacer->leave(s.seat);
            reset();
            return false;
        }
    }
    ScopedLock lock(s.lock);
    s.ready = true;
    if (volume_ != -1.0f) applyVolume();
    if (pan_ != 0.0f) applyPan();
    return true;
}

bool SndPlayer::start() {
    Stream& s = *stream_;
    ScopedLock lock(s.lock);
    if (!s.ready || !s.buffer || !s.decoder) return false;
    s.decoder->setLoop(false);
    s.buffer->play();
    s.state = kPlaying;
    s.pacer->wake(s.seat);
    return true;
}

void SndPlayer::reset() {
    if (thread_) {
        stream_->quit = true;
        pacer_->interrupt();
        delete thread_;
        thread_ = nullptr;
        if (stream_.use_count() > 1) {
            // Detached, the thread keeps the old stream, quit set, and this
            // player goes on with a new one.
            auto fresh = std::make_shared<Stream>(device_, pacer_);
            ScopedLock hold(streamLock_);
            stream_ = std::move(fresh);
            return;
        }
        // Joined: the thread let its share go.
        stream_->quit = false;
    }
    Stream& s = *stream_;
    ScopedLock lock(s.lock);
    s.buffer.reset();
    s.format = WaveFormat{};
    s.ready = false;
    s.broken = false;
    s.state = kIdle;
    delete s.decoder;
    s.decoder = nullptr;
}

void SndPlayer::setVolume(float volume) {
    ScopedLock hold(streamLock_);
    ScopedLock lock(stream_->lock);
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (stream_->ready) applyVolume();
}

void SndPlayer::setPan(float pan) {
    ScopedLock hold(streamLock_);
    ScopedLock lock(stream_->lock);
    pan_ = std::isnan(pan) ? 0.0f : std::clamp(pan, 0.0f, 1.0f);
    if (stream_->ready) applyPan();
}

std::int32_t SndPlayer::bufferVolume() const {
    return static_cast<std::int32_t>(std::floor(10000.0f * volume_)) - 10000;
}

void SndPlayer::applyVolume() {
    if (stream_->buffer) stream_->buffer->setVolume(bufferVolume());
}

void SndPlayer::applyPan() {
    if (stream_->buffer)
        stream_->buffer->setPan(static_cast<std::int32_t>(std::floor(20000.0f * pan_)) - 10000);
}

bool SndPlayer::Stream::prime() {
    decoder->rewind();
    buffer->setPlayCursor(0);
    origin = buffer->playedBytes();
    ++generation;
    std::uint32_t written = 0;
    bool ended = false;
    if (!fillRegion(0, 0, &written, &ended)) return false;
    // A sound the ring holds whole is followed by silence to the ring's end
    // and counts as ended there, at the wrap; the buffer stops there by
    // itself, even when the clock leaps a lap or more before the refill
    // thread's first round.
    primedEnded = ended;
    primedEnd = origin + buffer->size();
    if (ended) buffer->stopAt(primedEnd);
    return true;
}

bool SndPlayer::Stream::fillRegion(std::uint32_t offset, std::uint32_t bytes,
                                   std::uint32_t* written, bool* ended) {
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t firstBytes = 0;
    std::uint32_t secondBytes = 0;
    if (!buffer->lock(offset, bytes, &first, &firstBytes, &second, &secondBytes)) return false;
    decoder->read(first, firstBytes, written, ended);
    if (second && secondBytes) {
        std::uint32_t more = 0;
        bool endedToo = false;
        // Past the sound's end the decoder gives silence.
        decoder->read(second, secondBytes, &more, &endedToo);
        if (!*ended) *written += more;
        *ended = *ended || endedToo;
    }
    buffer->unlock();
    return true;
}

void SndPlayer::Stream::run() {
    FillState fill;
    bool idle = false;
    do {
        idle = refill(fill);
    } while (pacer->wait(seat, quit, idle));
    pacer->leave(seat);
}

bool SndPlayer::Stream::refill(FillState& fill) {
    ScopedLock hold(lock);
    if (fill.generation != generation) fill = FillState{generation};
    if (!ready || !buffer || !decoder) return true;
    if (state == kStopped) {
        fill = FillState{generation};
        return true;
    }
    if (state != kPlaying) return true;
    const std::uint64_t size = buffer->size();
    if (!fill.begun) {
        // A fill from the start filled the whole ring.
        fill.begun = true;
        fill.filledTo = origin + size;
        fill.endPending = primedEnded;
        fill.endAt = primedEnd;
    }
    const std::uint64_t played = buffer->playedBytes();
    // Everything the buffer played since the last round is filled anew
    // (with silence past the sound's end). When it played past what was
    // filled (the clock leapt a lap or more), what it sounded meanwhile is
    // lost and the sound goes on from where it played to.
    const std::uint64_t from = std::max(fill.filledTo, played);
    const std::uint64_t to = played + size;
    if (from < to) {
        std::uint32_t written = 0;
        bool ended = false;
        if (!fillRegion(static_cast<std::uint32_t>((from - origin) % size),
                        static_cast<std::uint32_t>(to - from), &written, &ended)) {
            ready = false;
            broken = true;
            return true;
        }
        fill.filledTo = to;
        if (ended && !fill.endPending) {
            // The buffer stops by itself where the sound ends, however far
            // it plays before the next round looks.
            fill.endPending = true;
            fill.endAt = from + written;
            buffer->stopAt(fill.endAt);
        }
    }
    if (!fill.endPending || buffer->playedBytes() < fill.endAt) return false;
    // Stopped and filled again from the start, so the next play of this
    // sound sounds at once.
    state = kStopped;
    buffer->stop();
    fill.endPending = false;
    if (!prime()) {
        ready = false;
        broken = true;
    }
    return true;
}

}  // namespace qel
