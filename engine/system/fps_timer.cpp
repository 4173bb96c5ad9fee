/*
 * Turns a frames-per-second rate into a 16.16 millisecond period and paces frames against the
 * clock's elapsed milliseconds; wait and advance share one scheduling step and differ only in
 * sleeping.
 */
#include "engine/system/fps_timer.h"

#include "engine/core/clock.h"

namespace qel {

FpsTimer::FpsTimer(Clock* clock) : clock_(clock ? clock : &Clock::system()) {
    start_ = clock_->nowNanoseconds();
    setRate(60);
}

void FpsTimer::setClock(Clock* clock) {
    clock_ = clock ? clock : &Clock::system();
    restart();
}

void FpsTimer::setRate(int framesPerSecond) {
    if (framesPerSecond <= 0) framesPerSecond = 1;  // a zero rate would divide by zero
    framesPerSecond_ = framesPerSecond;
    carry_ = 0;
    secondsPerFrame_ = 1.0f / static_cast<float>(framesPerSecond);
    // 1000 ms scaled by 65536: at 60 frames per second this is 1092266, whose integer part is 16
    // ms.
    period_ = 65536000u / static_cast<std::uint32_t>(framesPerSecond);
    // A new rate starts the schedule from now.
    lastFrame_ = elapsed();
}

void FpsTimer::restart() {
    start_ = clock_->nowNanoseconds();
}

std::int32_t FpsTimer::elapsed() const {
    return static_cast<std::int32_t>((clock_->nowNanoseconds() - start_) / 1000000);
}

void FpsTimer::wait() {
    pace(true);
}

void FpsTimer::advance() {
    pace(false);
}

void FpsTimer::pace(bool sleep) {
    std::int32_t now = elapsed();
    // Only the carried fraction is kept, so the dropped remainders add up to the extra
    // milliseconds.
    carry_ = period_ + (carry_ & 0xFFFFu);
    auto step = static_cast<std::int32_t>(carry_ >> 16);
    std::int32_t behind = now - lastFrame_;
    if (behind < step) {
        if (sleep) clock_->sleepMilliseconds(static_cast<std::uint32_t>(step - behind));
        lastFrame_ += step;
        return;
    }
    if (sleep) clock_->sleepMilliseconds(0);
    if (behind - step < kRestartThresholdMs) {
        lastFrame_ += step;
    } else {
        lastFrame_ = now;
    }
}

}  // namespace qel
