// A worker thread that runs one procedure once.
//
// The thread is created at construction; it either starts at once or waits
// at a start gate until resume() (created suspended). Destruction resumes a
// thread that was never resumed, so its procedure still runs, then waits for
// the procedure to return. Threads cannot be killed here, so what happens
// when that wait passes its bound depends on who owns what the procedure
// uses:
//   - A task (a function object) owns what it uses: whatever it captured
//     lives in a block the thread shares, so past the bound the thread is
//     detached (and logged) and goes on safely with the owner gone. The task
//     is destroyed on its thread as soon as it returns, before the thread
//     counts as done: an owner that saw it done holds what it shared alone.
//   - A procedure with user data does not: the data is the owner's, so past
//     the bound the destruction logs that the thread is slow and waits on,
//     however long. The owner lives until its thread has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/core.h"

namespace qel {

class Thread : public Core {
public:
    using Procedure = void (*)(void* userData);
    using Task = std::function<void()>;
    static constexpr std::chrono::milliseconds kDefaultJoinTimeout{5000};

    // `userData` must outlive the thread: destruction waits for it.
    Thread(Procedure procedure, void* userData, bool startSuspended,
           std::chrono::milliseconds joinTimeout = kDefaultJoinTimeout);
    // `task` owns what it uses: destruction detaches it past the bound.
    Thread(Task task, bool startSuspended,
           std::chrono::milliseconds joinTimeout = kDefaultJoinTimeout);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    QEL_CLASS(Thread, Core, Pool::General);

    // Opens the start gate of a suspended thread; does nothing otherwise.
    void resume();
    bool isSuspended() const;
    // True once the procedure has returned.
    bool isDone() const;
    // Waits up to `timeout` for the procedure to return; true when it has.
    bool waitDone(std::chrono::milliseconds timeout) const;
    // False when the thread could not be created.
    bool isValid() const { return thread_.joinable(); }
    // How many threads were detached because they outlived their wait.
    static int detachedCount();

private:
    struct Control;
    void start();
    static void entry(std::shared_ptr<Control> control);

    std::shared_ptr<Control> control_;
    std::thread thread_;
    std::chrono::milliseconds joinTimeout_;
    bool owning_;
};

}  // namespace qel
