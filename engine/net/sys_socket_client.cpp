#include "engine/net/sys_socket_client.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/thread.h"
#include "engine/net/cmd_receiver.h"
#include "engine/net/cmd_sender.h"
#include "engine/net/link_worker.h"
#include "engine/net/packet_header.h"
#include "engine/net/recv_packet.h"
#include "engine/net/send_packet.h"
#include "engine/net/socket.h"
#include "engine/system/sys_main.h"

namespace qel {

SysSocketClient& SysSocketClient::instance() {
    static SysSocketClient client;
    return client;
}

SysSocketClient::SysSocketClient() = default;

SysSocketClient::~SysSocketClient() {
    close();
}

void SysSocketClient::setServer(const char* host, std::uint16_t sendPort,
                                std::uint16_t receivePort) {
    if (systemIndex_ < 0) systemIndex_ = SysMain::instance().addSystem(this);
    if (state_ != kIdle) return;
    ScopedLock lock(lock_);
    if (state_ != kIdle) return;
    failures_ = 0;
    retryAtMs_ = 0;
    // Looked up by the connection thread: a name server that does not
    // answer must not hold the game.
    host_ = host ? host : "";
    address_ = 0;
    sendPort_ = sendPort;
    receivePort_ = receivePort;
}

std::string SysSocketClient::host() const {
    ScopedLock lock(lock_);
    return host_;
}

std::uint16_t SysSocketClient::sendPort() const {
    ScopedLock lock(lock_);
    return sendPort_;
}

std::uint32_t SysSocketClient::serverAddress() const {
    ScopedLock lock(lock_);
    return address_;
}

bool SysSocketClient::isReceiving() const {
    ScopedLock lock(lock_);
    return receiver_ && receiver_->isLinked();
}

void SysSocketClient::setLinkWait(int milliseconds) {
    linkWaitMs_ = milliseconds < 1 ? 1 : milliseconds;
}

void SysSocketClient::setClock(Clock* clock) {
    ScopedLock lock(lock_);
    clock_ = clock;
}

std::int64_t SysSocketClient::nowMs() const {
    Clock& clock = clock_ ? *clock_ : Clock::system();
    return clock.nowNanoseconds() / 1000000;
}

std::int64_t SysSocketClient::retryWaitMs() const {
    ScopedLock lock(lock_);
    return std::max<std::int64_t>(retryAtMs_ - nowMs(), 0);
}

int SysSocketClient::failuresInARow() const {
    ScopedLock lock(lock_);
    return failures_;
}

void SysSocketClient::countBadLink() {
    // A server that floods or drops every link is not met again at once:
    // 1, 2, 4 ... seconds from each bad link to the next connect, to the cap.
    ++failures_;
    retryAtMs_ = nowMs() + std::min(kRetryFirstMs << std::min(failures_ - 1, 20), kRetryMaxMs);
}

void SysSocketClient::judgeEndingLink() {
    const bool judgedFlood = std::exchange(flooding_, false);
    // A failure was counted as it came; a link still being made says nothing.
    if (state_ != kConnected && state_ != kConnectedBack) return;
    // A server may close its side once it has answered. What counts against
    // it is sending more than was read: the receiver cut it off at its
    // bounds (before its first packet was taken, too), or bytes still wait
    // when the user closes, which it does once every reply is in. A server
    // that floods on is caught so whichever comes first, the cut or the
    // last reply.
    const bool cut = receiver_ && receiver_->overflowed();
    const bool unread = state_ == kConnected && receiver_ && receiver_->holdsUnread();
    if (judgedFlood || cut || unread) {
        countBadLink();
    } else if (state_ == kConnected) {
        failures_ = 0;
        retryAtMs_ = 0;
    }
}

bool SysSocketClient::connect() {
    Thread* finished = nullptr;
    {
        ScopedLock lock(lock_);
        if (state_ != kIdle || !api_) return false;
        if (nowMs() < retryAtMs_) return false;
        // A connection thread that ended by itself is done with the lock.
        finished = std::exchange(connectionThread_, nullptr);
    }
    delete finished;
    // What a link that failed by itself left behind.
    close();
    ScopedLock lock(lock_);
    if (waker_ == SocketApi::kNone) waker_ = api_->createWaker();
    abort_ = false;
    connectionId_ = 0;
    receivedOnLink_ = 0;
    state_ = kConnecting;
    connectionThread_ = new Thread(&SysSocketClient::connectEntry, this, false);
    if (!connectionThread_ || !connectionThread_->isValid() || waker_ == SocketApi::kNone) {
        delete connectionThread_;
        connectionThread_ = nullptr;
        failLocked("the link cannot start (no thread or waker)");
    }
    return true;
}

bool SysSocketClient::disconnect() {
    if (state_ != kConnected) return false;
    close();
    return true;
}

bool SysSocketClient::disconnectFlooding() {
    {
        ScopedLock lock(lock_);
        if (state_ != kConnected) return false;
        flooding_ = true;
    }
    close();
    return true;
}

void SysSocketClient::close() {
    Thread* thread;
    CmdSender* sender;
    CmdReceiver* receiver;
    Socket* listener;
    {
        ScopedLock lock(lock_);
        judgeEndingLink();
        abort_ = true;
        if (sender_) {
            SendPacket* notice = createPacket(packet::kDisconnectCommand, 0);
            if (!sender_->push(notice)) delete notice;
            sender_->quit();
        }
        if (receiver_) receiver_->quit();
        if (api_ && waker_ != SocketApi::kNone) api_->wake(waker_);
        thread = std::exchange(connectionThread_, nullptr);
        sender = std::exchange(sender_, nullptr);
        receiver = std::exchange(receiver_, nullptr);
        listener = std::exchange(listener_, nullptr);
    }
    // The incoming connection closes first, then the outgoing one.
    delete receiver;
    delete sender;
    // Never left running: it waits on the waker and polls the listener,
    // both closed below. Every wait of its takes the waker, woken above.
    if (thread) awaitThreadEnd(*thread, "the connection thread");
    delete thread;
    delete listener;
    ScopedLock lock(lock_);
    if (api_ && waker_ != SocketApi::kNone) api_->destroyWaker(waker_);
    waker_ = SocketApi::kNone;
    connectionId_ = 0;
    state_ = kIdle;
}

SendPacket* SysSocketClient::createPacket(std::uint16_t command, std::size_t capacity) {
    return new SendPacket(connectionId_, command, capacity);
}

bool SysSocketClient::send(SendPacket* packet) {
    ScopedLock lock(lock_);
    return state_ == kConnected && sender_ && sender_->push(packet);
}

bool SysSocketClient::addHandler(std::uint16_t command, Handler handler) {
    ScopedLock lock(lock_);
    return handlers_.emplace(command, std::move(handler)).second;
}

RecvPacket* SysSocketClient::popPacket() {
    ScopedLock lock(lock_);
    return state_ == kConnected && receiver_ ? receiver_->pop() : nullptr;
}

bool SysSocketClient::update() {
    // Packets that arrive while dispatching wait for the next frame.
    for (std::size_t n = 0; n < CmdReceiver::kMaxQueuedPackets; ++n) {
        RecvPacket* packet = popPacket();
        if (!packet) break;
        ++receivedOnLink_;
        Handler handler;
        {
            ScopedLock lock(lock_);
            auto it = handlers_.find(packet->command());
            if (it != handlers_.end()) handler = it->second;
        }
        // Unlocked: a handler may send, or close the link.
        if (handler) {
            packet->setReadPosition(packet::kHeaderSize);
            handler(*packet);
        }
        delete packet;
    }
    return true;
}

void SysSocketClient::connectEntry(void* self) {
    static_cast<SysSocketClient*>(self)->connectMain();
}

void SysSocketClient::connectMain() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(linkWaitMs_.load());
    if (lookUpServer(deadline) && openLink() && acceptServer(deadline)) awaitFirstPacket(deadline);
}

namespace {

// What is left of the wait until `deadline` (0 when it has passed).
int msUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1 << 30)) : 0;
}

}  // namespace

namespace {

// One name lookup, shared by the thread that makes it and the one waiting.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    std::uint32_t address = 0;
};

}  // namespace

bool SysSocketClient::lookUpServer(std::chrono::steady_clock::time_point deadline) {
    std::string host;
    {
        ScopedLock lock(lock_);
        host = host_;
    }
    // A lookup cannot be interrupted, so it runs on a thread of its own
    // holding nothing but its record (and the socket interface, which lives
    // as long as the program): a close or the program's end never waits for
    // a name server that does not answer.
    auto lookup = std::make_shared<Lookup>();
    if (!host.empty()) {
        try {
            std::thread([lookup, api = api_, host] {
                const std::uint32_t address = api->resolve(host.c_str());
                const std::lock_guard hold(lookup->mutex);
                lookup->address = address;
                lookup->done = true;
            }).detach();
        } catch (const std::system_error&) {
            failLink("cannot start looking up the server's name");
            return false;
        }
    } else {
        lookup->done = true;
    }
    for (;;) {
        {
            const std::lock_guard hold(lookup->mutex);
            if (lookup->done) {
                ScopedLock lock(lock_);
                address_ = lookup->address;
                if (address_ == 0)
                    failLocked(host.empty() ? "no message server is named"
                                            : "the message server's name was not found");
                return address_ != 0 && !abort_;
            }
        }
        if (abort_) return false;
        const int left = msUntil(deadline);
        if (left == 0) {
            failLink("the message server's name was not found in time");
            return false;
        }
        // close() wakes this wait; the lookup is looked at again meanwhile.
        api_->wait(SocketApi::kNone, false, waker_, std::min(left, kLookupPollMs));
    }
}

void SysSocketClient::failLink(const char* why) {
    ScopedLock lock(lock_);
    failLocked(why);
}

void SysSocketClient::failLocked(const char* why) {
    if (abort_) return;
    // Counted by the clock before the state shows the failure: whoever
    // sees it may move the clock on.
    countBadLink();
    state_ = kFailed;
    logMessage("network: %s (message server %s, send port %u, receive port %u)", why,
               host_.empty() ? "none" : host_.c_str(), sendPort_, receivePort_);
}

bool SysSocketClient::openLink() {
    std::uint32_t address;
    std::uint16_t sendPort;
    std::uint16_t receivePort;
    {
        ScopedLock lock(lock_);
        address = address_;
        sendPort = sendPort_;
        receivePort = receivePort_;
    }
    auto* listener = new Socket(*api_, api_->listen(receivePort, 1), 0, receivePort);
    auto* sender = new CmdSender(*api_);
    const bool listening = listener->isOpen();
    const bool ok = listening && sender->connect(address, sendPort, kConnectTimeoutMs, waker_);
    {
        ScopedLock lock(lock_);
        if (ok && !abort_) {
            listener_ = listener;
            sender_ = sender;
            return true;
        }
        if (!ok) {
            failLocked(listening ? "the message server refused or did not answer the connect"
                                 : "the receive port cannot be listened on");
        }
    }
    delete sender;
    delete listener;
    return false;
}

bool SysSocketClient::acceptServer(std::chrono::steady_clock::time_point deadline) {
    // Only close takes the listener away, and it deletes it after joining
    // this thread: the handle stays good while this thread runs.
    SocketApi::Handle listening;
    {
        ScopedLock lock(lock_);
        if (abort_ || !listener_) return false;
        listening = listener_->handle();
    }
    SocketApi::Handle accepted = SocketApi::kNone;
    while (accepted == SocketApi::kNone) {
        if (abort_) return false;
        const int left = msUntil(deadline);
        if (left == 0) {
            failLink("the server did not connect back in time");
            return false;
        }
        const SocketApi::Wait waited = api_->wait(listening, false, waker_, left);
        if (waited == SocketApi::Wait::Ready) accepted = api_->accept(listening);
        if (waited == SocketApi::Wait::Failed || accepted == SocketApi::kAcceptFailed) {
            // The link is down for good, as when the connect fails: a
            // request queue waiting on a connect then drains.
            failLink("waiting for the server to connect back failed");
            return false;
        }
    }
    auto* receiver = new CmdReceiver(*api_, accepted, waker_);
    Socket* listener = nullptr;
    {
        ScopedLock lock(lock_);
        if (!abort_ && receiver->start()) {
            receiver_ = std::exchange(receiver, nullptr);
            listener = std::exchange(listener_, nullptr);
            state_ = kConnectedBack;
        } else {
            failLocked("receiving from the server cannot start");
        }
    }
    delete listener;
    if (!receiver) return true;
    delete receiver;
    return false;
}

void SysSocketClient::awaitFirstPacket(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        bool linked;
        {
            ScopedLock lock(lock_);
            if (abort_ || !receiver_) return;
            // Looked at before the queue: packets queued before the end
            // of the link are still taken.
            linked = receiver_->isLinked();
            if (RecvPacket* first = receiver_->pop()) {
                // It only carries the connection id: no handler sees it.
                connectionId_ = first->connectionId();
                state_ = kConnected;
                delete first;
                return;
            }
        }
        // The receiver wakes this wait when a packet comes or its link ends.
        if (!linked) {
            failLink("the server closed its connection before its first packet");
            return;
        }
        const int left = msUntil(deadline);
        if (left == 0) {
            failLink("the server sent nothing in time");
            return;
        }
        api_->wait(SocketApi::kNone, false, waker_, left);
    }
}

}  // namespace qel
