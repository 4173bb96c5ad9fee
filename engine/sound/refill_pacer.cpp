#include "engine/sound/refill_pacer.h"

#include <algorithm>

namespace qel {

void RefillPacer::setManual(bool manual) {
    std::lock_guard guard(mutex_);
    manual_ = manual;
    roundStarted_.notify_all();
}

void RefillPacer::wake(Seat& seat) {
    std::lock_guard guard(mutex_);
    if (seat.woken) return;
    seat.woken = true;
    if (std::find(parked_.begin(), parked_.end(), &seat) == parked_.end()) return;
    // Back in the rounds now, not when its thread gets to run: a step from
    // here on waits for it, as for a thread that joins.
    unpark(seat);
    seat.parked.notify_one();
}

void RefillPacer::unpark(Seat& seat) {
    parked_.erase(std::find(parked_.begin(), parked_.end(), &seat));
    ++joined_;
    seat.round = round_;
}

bool RefillPacer::isParked(const Seat& seat) const {
    std::lock_guard guard(mutex_);
    return std::find(parked_.begin(), parked_.end(), &seat) != parked_.end();
}

bool RefillPacer::isManual() const {
    std::lock_guard guard(mutex_);
    return manual_;
}

void RefillPacer::join(Seat& seat) {
    std::lock_guard guard(mutex_);
    ++joined_;
    // A new thread runs its first round at once, counted as this round's.
    seat.round = round_;
}

void RefillPacer::leave(Seat& seat) {
    std::lock_guard guard(mutex_);
    (void)seat;
    --joined_;
    // A step may have waited only for this thread.
    roundDone_.notify_all();
}

bool RefillPacer::wait(Seat& seat, const std::atomic<bool>& quit, bool idle) {
    std::unique_lock guard(mutex_);
    if (idle && !seat.woken && !quit) {
        // Out of the rounds while parked, as if it had left: a step may have
        // waited only for this thread.
        --joined_;
        roundDone_.notify_all();
        parked_.push_back(&seat);
        while (!seat.woken && !quit) {
            seat.parked.wait(guard);
            ++seat.wakes;
        }
        if (!seat.woken) {
            // Told to quit: back in the count that its leave takes off.
            unpark(seat);
            return false;
        }
        // The wake put it back in the rounds. In automatic mode it runs a
        // round at once; in manual mode the next step's.
        if (!manual_) {
            seat.woken = false;
            return !quit;
        }
    }
    seat.woken = false;
    const auto due = std::chrono::steady_clock::now() + kPeriod;
    // Counted as done only for the round it ran; a step since then zeroed
    // the count, and the thread runs the new round first.
    const bool counted = seat.round == round_;
    if (counted) {
        ++doneWithRound_;
        // Only a step waits for a round's end, and only for the last thread.
        if (doneWithRound_ >= joined_) roundDone_.notify_all();
    }
    for (;;) {
        if (quit) break;
        if (manual_) {
            if (seat.round != round_) break;
            roundStarted_.wait(guard);
        } else if (roundStarted_.wait_until(guard, due) == std::cv_status::timeout) {
            ++seat.wakes;
            break;
        }
        ++seat.wakes;
    }
    if (counted && seat.round == round_) --doneWithRound_;
    seat.round = round_;
    return !quit;
}

std::uint64_t RefillPacer::wakes(const Seat& seat) const {
    std::lock_guard guard(mutex_);
    return seat.wakes;
}

void RefillPacer::interrupt() {
    std::lock_guard guard(mutex_);
    roundStarted_.notify_all();
    for (Seat* seat : parked_) seat->parked.notify_one();
}

void RefillPacer::step() {
    std::unique_lock guard(mutex_);
    ++round_;
    doneWithRound_ = 0;
    roundStarted_.notify_all();
    roundDone_.wait(guard, [&] { return doneWithRound_ >= joined_; });
}

}  // namespace qel
