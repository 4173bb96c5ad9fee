/*
 * Helpers that run one connection's thread and end it: start launches it, quit flags and wakes it,
 * and stop joins it before the socket closes.
 */
#include "engine/net/link_worker.h"

#include "engine/core/log.h"
#include "engine/core/thread.h"

namespace qel {

void awaitThreadEnd(Thread& thread, const char* what) {
    // Logs once after a second, then keeps waiting in one-second steps with no limit.
    if (thread.waitDone(kSlowEndNotice)) return;
    logMessage("network: %s is slow to end; waiting for it", what);
    while (!thread.waitDone(kSlowEndNotice)) {
    }
}

LinkWorker::LinkWorker(SocketApi& api, SocketApi::Handle handle)
    : socket_(api, handle), waker_(api.createWaker()) {}

LinkWorker::~LinkWorker() {
    stop();
    socket_.api().destroyWaker(waker_);
}

bool LinkWorker::start(void (*procedure)(void*), void* owner) {
    if (thread_ || !socket_.isOpen() || waker_ == SocketApi::kNone) return false;
    quit_ = false;
    // Set before the thread starts, so an unlink from a thread that ends at once is not
    // overwritten.
    linked_ = true;
    thread_ = new Thread(procedure, owner, false);
    if (!thread_ || !thread_->isValid()) {
        linked_ = false;
        delete thread_;
        thread_ = nullptr;
        return false;
    }
    return true;
}

void LinkWorker::quit() {
    quit_ = true;
    wake();
}

void LinkWorker::stop() {
    quit();
    if (thread_) awaitThreadEnd(*thread_, "a connection's thread");
    delete thread_;
    thread_ = nullptr;
    linked_ = false;
    // Closed only after the join, so the thread never uses a closed handle.
    socket_.close();
}

}  // namespace qel
