// What the sender and the receiver share: one connection's socket, the
// thread that serves it and the waker that interrupts the thread's waits.
//
// What it keeps true: the thread is joined before the socket closes, so the
// thread never works on a closed or reused handle; quit reaches a thread
// that waits on the waker at once. stop waits for the thread however long
// it takes, where a Thread left to itself is detached after its join wait:
// the thread works on its owner and this socket, which stop's caller then
// frees and closes. Every wait of the thread takes the waker and each of
// its turns looks at quit, so it ends soon after quit unless starved.
#pragma once

#include <atomic>
#include <chrono>

#include "engine/net/socket.h"

namespace qel {

class Thread;

// How long a close waits for one of the transport's threads before it logs
// that the thread is slow to end (`what` names it); it waits on all the
// same, however long: the thread works on objects the caller frees next.
inline constexpr std::chrono::milliseconds kSlowEndNotice{1000};
void awaitThreadEnd(Thread& thread, const char* what);

class LinkWorker {
public:
    LinkWorker(SocketApi& api, SocketApi::Handle handle);
    // stop()
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Runs `procedure(owner)` on a new thread; false when the socket or the
    // waker is missing or the thread cannot start.
    bool start(void (*procedure)(void*), void* owner);
    // Tells the thread to end and wakes it.
    void quit();
    // quit, then joins the thread and closes the socket.
    void stop();
    void wake() { socket_.api().wake(waker_); }
    // For the thread: the link ended, by the peer or an error.
    void unlink() { linked_ = false; }

    bool quitting() const { return quit_; }
    // Started and not ended.
    bool isLinked() const { return linked_; }
    Socket& socket() { return socket_; }
    SocketApi& api() const { return socket_.api(); }
    SocketApi::Handle waker() const { return waker_; }

private:
    Socket socket_;
    Thread* thread_ = nullptr;
    SocketApi::Handle waker_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> linked_{false};
};

}  // namespace qel
