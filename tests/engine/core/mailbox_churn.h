// Threads hand blocks to each other through a mailbox, as the game thread
// hands what it made to the window or sound thread to free. Each worker
// either allocates a block, fills it with a tag and posts it, or takes any
// block from the mailbox (most likely another thread's), checks its tag,
// and frees it or resizes it, through the process-wide entry points that
// operator delete and the Lua heap use, and posts it again with a new tag.
// A block handed out twice, or written by the pool while in use, shows as a
// wrong tag. The pools' tests run threads of their own beside the workers,
// checking the pool meanwhile.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/core.h"

namespace qel::test {

struct TaggedBlock {
    unsigned char* p;
    std::size_t size;
    unsigned char tag;
};

class MailboxChurn {
public:
    // What one pool's test asks of the workers.
    struct Plan {
        std::function<void*(std::size_t)> allocate;
        std::function<std::size_t(std::mt19937&)> newSize;  // of a block allocated
        std::size_t mailboxBound;   // no block is allocated while it holds this many
        unsigned resizeOneIn;       // a block taken is resized once in so many, else freed
        std::size_t largestResize;  // a resize asks for 1 to this many bytes
    };
    static constexpr int kWorkers = 4;  // seeded 1 to kWorkers
    static constexpr int kSteps = 4000;

    explicit MailboxChurn(Plan plan) : plan_(std::move(plan)) {}

    // Runs the workers to their end, with each of `beside` on a thread of
    // its own meanwhile (started first, joined last); those run until they
    // see workersLeft() at 0.
    void run(std::initializer_list<std::function<void()>> beside) {
        std::vector<std::thread> watchers;
        for (const auto& f : beside) watchers.emplace_back(f);
        std::vector<std::thread> workers;
        for (unsigned seed = 1; seed <= kWorkers; ++seed)
            workers.emplace_back([this, seed] { work(seed); });
        for (auto& t : workers) t.join();
        for (auto& t : watchers) t.join();
    }

    int workersLeft() const { return workersLeft_; }

    // While it is held no worker takes or posts a block.
    std::mutex& mailboxLock() { return mailboxLock_; }
    const std::vector<TaggedBlock>& mailbox() const { return mailbox_; }

    // Once the workers have ended: checks and frees what the mailbox holds.
    void freeTheRest() {
        for (const TaggedBlock& b : mailbox_) {
            if (!untouched(b)) intact_ = false;
            poolFree(b.p);
        }
        mailbox_.clear();
    }

    // Whether every block taken, and freed at the end, kept its tag.
    bool intact() const { return intact_; }

private:
    static bool untouched(const TaggedBlock& b) {
        return std::all_of(b.p, b.p + b.size, [&](unsigned char c) { return c == b.tag; });
    }

    void work(unsigned seed) {
        std::mt19937 rng(seed);
        for (int step = 0; step < kSteps; ++step) {
            const auto tag = static_cast<unsigned char>(rng());
            bool few = false;
            {
                std::lock_guard hold(mailboxLock_);
                few = mailbox_.size() < plan_.mailboxBound;
            }
            if (few && rng() % 2 == 0) {
                const std::size_t size = plan_.newSize(rng);
                auto* p = static_cast<unsigned char*>(plan_.allocate(size));
                if (!p) continue;
                std::memset(p, tag, size);
                std::lock_guard hold(mailboxLock_);
                mailbox_.push_back({p, size, tag});
                continue;
            }
            TaggedBlock b{};
            {
                std::lock_guard hold(mailboxLock_);
                if (mailbox_.empty()) continue;
                const std::size_t i = rng() % mailbox_.size();
                b = mailbox_[i];
                mailbox_[i] = mailbox_.back();
                mailbox_.pop_back();
            }
            if (!untouched(b)) intact_ = false;
            if (rng() % plan_.resizeOneIn != 0) {
                poolFree(b.p);
                continue;
            }
            const std::size_t size = 1 + rng() % plan_.largestResize;
            auto* moved = static_cast<unsigned char*>(poolReallocate(b.p, size));
            if (moved) b = {moved, size, b.tag};
            std::memset(b.p, tag, b.size);
            b.tag = tag;
            std::lock_guard hold(mailboxLock_);
            mailbox_.push_back(b);
        }
        --workersLeft_;
    }

    const Plan plan_;
    std::mutex mailboxLock_;
    std::vector<TaggedBlock> mailbox_;
    std::atomic<bool> intact_{true};
    std::atomic<int> workersLeft_{kWorkers};
};

}  // namespace qel::test
