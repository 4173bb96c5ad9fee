// The refill threads' rhythm in manual mode, with real threads: a step wakes
// each waiting thread once, for the round it is due, and a thread that ends
// its round wakes no other; a quit still reaches the thread it is meant for;
// an idle thread parks, out of the rounds, until its own seat is woken.
#include "engine/sound/refill_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace qel {
namespace {

// Six threads, as many as the sound players, each counting its rounds.
class Refillers {
public:
    static constexpr int kCount = 6;

    explicit Refillers(RefillPacer& pacer)
        : pacer_(pacer), seats_(kCount), rounds_(kCount), idle_(kCount) {
        pacer_.setManual(true);
        // Every flag is made before a thread reads them.
        for (int i = 0; i < kCount; ++i)
            quit_.push_back(std::make_unique<std::atomic<bool>>(false));
        for (int i = 0; i < kCount; ++i) {
            pacer_.join(seats_[i]);
            threads_.emplace_back([this, i] {
                do {
                    ++rounds_[i];
                } while (pacer_.wait(seats_[i], *quit_[i], idle_[i]));
                pacer_.leave(seats_[i]);
            });
        }
        // Each thread's first round counts as the current one.
        pacer_.step();
    }
    ~Refillers() {
        for (auto& quit : quit_) *quit = true;
        pacer_.interrupt();
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }
    Refillers(const Refillers&) = delete;
    Refillers& operator=(const Refillers&) = delete;

    // Ends thread i: it leaves at once, and a step no longer waits for it.
    void quit(int i) {
        *quit_[i] = true;
        pacer_.interrupt();
        threads_[i].join();
    }
    std::uint64_t wakes(int i) const { return pacer_.wakes(seats_[i]); }
    int rounds(int i) const { return rounds_[i]; }
    // Thread i ends its next rounds with nothing to do (or with work again).
    void setIdle(int i, bool idle) { idle_[i] = idle; }
    RefillPacer::Seat& seat(int i) { return seats_[i]; }

private:
    RefillPacer& pacer_;
    std::vector<RefillPacer::Seat> seats_;
    std::vector<std::unique_ptr<std::atomic<bool>>> quit_;
    std::vector<std::atomic<int>> rounds_;
    std::vector<std::atomic<bool>> idle_;
    std::vector<std::thread> threads_;
};

TEST(RefillPacer, AStepWakesEachThreadOnceForItsRound) {
    RefillPacer pacer;
    Refillers refillers(pacer);
    std::vector<std::uint64_t> before(Refillers::kCount);
    std::vector<int> roundsBefore(Refillers::kCount);
    for (int i = 0; i < Refillers::kCount; ++i) {
        before[i] = refillers.wakes(i);
        roundsBefore[i] = refillers.rounds(i);
    }
    constexpr int kSteps = 20;
    for (int step = 0; step < kSteps; ++step) pacer.step();
    for (int i = 0; i < Refillers::kCount; ++i) {
        EXPECT_EQ(refillers.rounds(i) - roundsBefore[i], kSteps) << "thread " << i;
        // A wake that finds no round of its own is work for nothing: each
        // thread ending its round used to wake all the others.
        EXPECT_EQ(refillers.wakes(i) - before[i], static_cast<std::uint64_t>(kSteps))
            << "thread " << i;
    }
}

TEST(RefillPacer, AThreadThatQuitsNeitherHoldsAStepNorStopsTheOthers) {
    RefillPacer pacer;
    Refillers refillers(pacer);
    refillers.quit(2);
    const int rounds = refillers.rounds(0);
    pacer.step();
    pacer.step();
    EXPECT_EQ(refillers.rounds(0), rounds + 2);
    EXPECT_EQ(refillers.rounds(5), refillers.rounds(0));
}

TEST(RefillPacer, AnIdleThreadParksUntilItsSeatIsWoken) {
    RefillPacer pacer;
    Refillers refillers(pacer);
    refillers.setIdle(3, true);
    pacer.step();  // its last round: it parks as the round ends
    ASSERT_TRUE(pacer.isParked(refillers.seat(3)));
    const int parkedRounds = refillers.rounds(3);
    const std::uint64_t parkedWakes = refillers.wakes(3);
    const int others = refillers.rounds(0);
    for (int step = 0; step < 20; ++step) pacer.step();
    EXPECT_EQ(refillers.rounds(0), others + 20) << "the others go on";
    EXPECT_EQ(refillers.rounds(3), parkedRounds) << "a step runs no parked thread";
    EXPECT_EQ(refillers.wakes(3), parkedWakes) << "nor wakes it";

    refillers.setIdle(3, false);
    pacer.wake(refillers.seat(3));
    EXPECT_FALSE(pacer.isParked(refillers.seat(3)));
    // In manual mode it waits for the next step, which waits for it.
    pacer.step();
    EXPECT_EQ(refillers.rounds(3), parkedRounds + 1);
    pacer.step();
    EXPECT_EQ(refillers.rounds(3), parkedRounds + 2);
}

TEST(RefillPacer, AWakeBeforeTheThreadParksIsNotLost) {
    RefillPacer pacer;
    Refillers refillers(pacer);
    // Work came (a sound started) while the thread still ran the round that
    // found none: it runs one more round instead of parking.
    refillers.setIdle(1, true);
    pacer.wake(refillers.seat(1));
    const int rounds = refillers.rounds(1);
    pacer.step();
    EXPECT_FALSE(pacer.isParked(refillers.seat(1)));
    pacer.step();
    EXPECT_EQ(refillers.rounds(1), rounds + 2);
    EXPECT_TRUE(pacer.isParked(refillers.seat(1)));
    pacer.step();
    EXPECT_EQ(refillers.rounds(1), rounds + 2);
}

TEST(RefillPacer, AQuitReachesAParkedThread) {
    RefillPacer pacer;
    Refillers refillers(pacer);
    refillers.setIdle(4, true);
    pacer.step();
    ASSERT_TRUE(pacer.isParked(refillers.seat(4)));
    refillers.quit(4);  // joins it
    EXPECT_FALSE(pacer.isParked(refillers.seat(4)));
    const int rounds = refillers.rounds(0);
    pacer.step();
    EXPECT_EQ(refillers.rounds(0), rounds + 1);
}

}  // namespace
}  // namespace qel
