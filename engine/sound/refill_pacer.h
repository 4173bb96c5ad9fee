// The rhythm of the sound players' refill threads: a round every 100 ms,
// or, in manual mode, a round exactly when step() is called, which returns
// once every refill thread has finished that round. So tests step the
// threads with the audio device's manual clock, never on wall time.
//
// What it keeps true: a thread waiting here leaves at once when told to
// quit (interrupt), in either mode; step() counts only threads that have
// joined and not left, so a thread that ends never holds it; a waiting
// thread wakes only for its own round, a quit or a change of mode, never
// because another thread finished its round. A thread with nothing to do
// (its sound stopped) parks: it sleeps with no timeout, in no round, until
// someone wakes its own seat or it is told to quit; a step neither runs it
// nor waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qel {

class RefillPacer {
public:
    static constexpr std::chrono::milliseconds kPeriod{100};

    // A thread's place in the rounds; join before the first wait, leave
    // after the last.
    struct Seat {
        std::uint64_t round = 0;
        // Times the thread woke while waiting, for a round or not.
        std::uint64_t wakes = 0;
        // Asked to run (wake) since it last began a round.
        bool woken = false;
        // Where a parked thread sleeps: only its own wake, or an interrupt,
        // rouses it.
        std::condition_variable parked;
    };

    void setManual(bool manual);
    bool isManual() const;

    void join(Seat& seat);
    void leave(Seat& seat);
    // Waits for the next round; false when `quit` is set (checked after
    // every interrupt). Idle: the thread has nothing to do until woken, and
    // parks instead; woken, it runs a round at once (in manual mode at the
    // next step). A wake that came since its last round is not lost: the
    // thread then runs another round rather than park.
    bool wait(Seat& seat, const std::atomic<bool>& quit, bool idle = false);
    // The seat's thread has work: a parked one runs again. Any thread.
    void wake(Seat& seat);
    bool isParked(const Seat& seat) const;
    // How often the seat's thread woke in wait (a measure of needless work).
    std::uint64_t wakes(const Seat& seat) const;
    // Wakes every waiting or parked thread to look at its quit flag.
    void interrupt();
    // Manual mode: runs one round of every joined thread that is not
    // parked and returns when they are all waiting again.
    void step();

private:
    // With the lock: a parked seat joins the rounds again, counted as this
    // round's.
    void unpark(Seat& seat);

    mutable std::mutex mutex_;
    // The threads wait on roundStarted_ (a step, a quit, a change of mode);
    // a step waits on roundDone_. Apart, a thread that ends its round wakes
    // no other thread, in either mode.
    std::condition_variable roundStarted_;
    std::condition_variable roundDone_;
    bool manual_ = false;
    std::uint64_t round_ = 0;
    int joined_ = 0;         // joined and not parked
    int doneWithRound_ = 0;  // threads waiting that have run round_
    std::vector<Seat*> parked_;
};

}  // namespace qel
