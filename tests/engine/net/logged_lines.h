// The lines logged while one of these stands, for tests: it is the log's
// sink meanwhile (lines from any thread) and puts the previous sink back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace qel::test {

class LoggedLines {
public:
    LoggedLines() {
        {
            const std::lock_guard hold(shared().mutex);
            shared().lines.clear();
        }
        previous_ = setLogSink(&keep);
    }
    ~LoggedLines() { setLogSink(previous_); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    // The first line logged, waiting for it up to `guard`; empty when none came.
    std::string first(std::chrono::milliseconds guard) {
        std::unique_lock hold(shared().mutex);
        if (!shared().changed.wait_for(hold, guard, [] { return !shared().lines.empty(); }))
            return {};
        return shared().lines.front();
    }

    // Every line logged so far.
    std::vector<std::string> lines() const {
        const std::lock_guard hold(shared().mutex);
        return shared().lines;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> lines;
    };
    static Shared& shared() {
        static Shared lines;
        return lines;
    }
    static void keep(const char* line) {
        const std::lock_guard hold(shared().mutex);
        shared().lines.emplace_back(line);
        shared().changed.notify_all();
    }

    LogSink previous_ = nullptr;
};

}  // namespace qel::test
