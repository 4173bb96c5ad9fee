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
    struct FillState {
        std::uint64_t generation = 0;
        bool secondHalfNext = false;
        bool endPending = false;
        std::uint32_t endPosition = 0;
        std::uint32_t lastCursor = 0;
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
    // One round of the refill thread.
    void refill(FillState& fill);
    // With the lock: decodes `bytes` from `offset` into the buffer; false
    // when the buffer cannot be locked.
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
    ++generation;
    std::uint32_t written = 0;
    bool ended = false;
    // Whether the sound already ended is the refill thread's to find out.
    return fillRegion(0, 0, &written, &ended);
}

bool SndPlayer::Stream::fillRegion(std::uint32_t offset, std::uint32_t bytes,
                                   std::uint32_t* written, bool* ended) {
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t firstBytes = 0;
    std::uint32_t secondBytes = 0;
    if (!buffer->lock(offset, bytes, &first, &firstBytes, &second, &secondBytes)) return false;
    decoder->read(first, firstBytes, written, ended);
    buffer->unlock();
    return true;
}

void SndPlayer::Stream::run() {
    FillState fill;
    do {
        refill(fill);
    } while (pacer->wait(seat, quit));
    pacer->leave(seat);
}

void SndPlayer::Stream::refill(FillState& fill) {
    ScopedLock hold(lock);
    if (fill.generation != generation) fill = FillState{generation};
    if (!ready || !buffer || !decoder) return;
    if (state == kStopped) {
        fill = FillState{generation};
        return;
    }
    if (state != kPlaying) return;
    const std::uint32_t size = buffer->size();
    const std::uint32_t half = size / 2 - size / 2 % format.blockAlign();
    const std::uint32_t cursor = buffer->playCursor();
    const bool fillFirst = !fill.secondHalfNext && cursor >= half;
    const bool fillSecond = fill.secondHalfNext && cursor < half;
    if (fillFirst || fillSecond) {
        const std::uint32_t offset = fillFirst ? 0 : half;
        std::uint32_t written = 0;
        bool ended = false;
        if (!fillRegion(offset, fillFirst ? half : size - half, &written, &ended)) {
            ready = false;
            broken = true;
            return;
        }
        fill.secondHalfNext = fillFirst;
        if (ended && !fill.endPending) {
            fill.endPosition = offset + written;
            fill.lastCursor = buffer->playCursor();
            fill.endPending = true;
        }
    }
    if (!fill.endPending) return;
    const std::uint32_t now = buffer->playCursor();
    const std::uint32_t end = fill.endPosition;
    const std::uint32_t last = fill.lastCursor;
    const bool passed = now >= last ? last <= end && end <= now : end >= last || now >= end;
    fill.lastCursor = now;
    if (!passed) return;
    // Stopped and filled again from the start, so the next play of this
    // sound sounds at once.
    state = kStopped;
    buffer->stop();
    fill.endPending = false;
    if (!prime()) {
        ready = false;
        broken = true;
    }
}

}  // namespace qel
