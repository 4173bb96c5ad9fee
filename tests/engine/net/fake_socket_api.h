// The operating system's sockets played in memory, for tests that must
// depend neither on the network nor on time: a message server scripted by
// the test answers each connect at once (refused, or linked: it connects
// back and gives the connection id), sees each whole packet the client
// sends, and puts bytes on the client's incoming connection when its script
// likes, endlessly too. A wait ends as soon as what it waits for is there,
// or by a wake; only a wait for something that never comes runs out its
// time-out. Each connect is stamped with the test's clock.
//
// What it keeps true: one lock over everything, so any thread may call in;
// the server's script runs under it and reaches the link only through the
// Link it is given. blockedWaits() counts the threads waiting for something
// that is not there: once it equals the transport's live threads, nothing
// moves until the test acts (settle(), how tests settle between frames).
//
// One instance serves the whole program (shared()): a name lookup runs on a
// thread of its own that may call in after its connect was closed.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/net/socket_api.h"
#include "engine/net/sys_socket_client.h"
#include "tests/engine/net/test_peer.h"
#include "tests/support/fake_clock.h"

namespace qel::test {

class FakeSocketApi final : public SocketApi {
public:
    // The server's side of one linked connect, for its script.
    class Link {
    public:
        int index = 0;                     // the links so far, from 0
        std::vector<WirePacket> received;  // what the client sent, in order
        bool clientClosed = false;         // the client closed its outgoing side

        // Bytes for the client to receive, after those already on their way.
        void send(const std::vector<unsigned char>& bytes) {
            toClient_.insert(toClient_.end(), bytes.begin(), bytes.end());
        }
        // Then these bytes again and again, without end.
        void sendForever(std::vector<unsigned char> bytes) { forever_ = std::move(bytes); }
        // The server closes its connection to the client (after what was sent).
        void close() { serverClosed_ = true; }

    private:
        friend class FakeSocketApi;
        std::vector<unsigned char> toClient_;
        std::size_t read_ = 0;  // of toClient_
        std::vector<unsigned char> forever_;
        std::vector<unsigned char> fromClient_;
        bool serverClosed_ = false;
        bool readable() const {
            return read_ < toClient_.size() || !forever_.empty() || serverClosed_;
        }
    };

    // A connect the client made: when (by the clock), where, and whether
    // the server linked it.
    struct Connect {
        std::int64_t atMs = 0;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        bool linked = false;
    };

    static FakeSocketApi& shared() {
        static FakeSocketApi api;
        return api;
    }

    // Forgets every link, name and script: the next test starts afresh.
    void reset(FakeClock* clock) {
        const std::lock_guard hold(mutex_);
        clock_ = clock;
        entries_.clear();
        connects_.clear();
        links_.clear();
        names_.clear();
        onConnect_ = [](int) { return true; };
        onPacket_ = nullptr;
        connectionId_ = 1;
        listenFails_ = false;
    }
    // Whether the server links the connect numbered `n` (from 0).
    void onConnect(std::function<bool(int n)> script) {
        const std::lock_guard hold(mutex_);
        onConnect_ = std::move(script);
    }
    // What the server does with each whole packet the client sends.
    void onPacket(std::function<void(Link&, const WirePacket&)> script) {
        const std::lock_guard hold(mutex_);
        onPacket_ = std::move(script);
    }
    void setConnectionId(std::uint32_t id) {
        const std::lock_guard hold(mutex_);
        connectionId_ = id;
    }
    // A name the lookup finds (dotted addresses are read as such).
    void addName(const std::string& name, std::uint32_t address) {
        const std::lock_guard hold(mutex_);
        names_[name] = address;
    }
    // The receive port is held by another program.
    void setListenFails(bool fails) {
        const std::lock_guard hold(mutex_);
        listenFails_ = fails;
    }

    // Runs `script` on the newest link as the server's script would; false
    // when there is none.
    bool withNewestLink(const std::function<void(Link&)>& script) {
        const std::lock_guard hold(mutex_);
        if (links_.empty()) return false;
        script(*links_.back());
        changed_.notify_all();
        return true;
    }
    std::vector<Connect> connects() const {
        const std::lock_guard hold(mutex_);
        return connects_;
    }
    // Threads waiting for something that is not there.
    int blockedWaits() const {
        const std::lock_guard hold(mutex_);
        int blocked = 0;
        for (const Waiter* w : waiters_) blocked += readyLocked(*w) ? 0 : 1;
        return blocked;
    }
    // What the client sent on the link numbered `n`.
    std::vector<WirePacket> received(int n) const {
        const std::lock_guard hold(mutex_);
        return n < static_cast<int>(links_.size()) ? links_[n]->received
                                                   : std::vector<WirePacket>{};
    }

    // ---- SocketApi
    std::uint32_t resolve(const char* host) override {
        const std::lock_guard hold(mutex_);
        if (!host || !*host) return 0;
        const auto named = names_.find(host);
        if (named != names_.end()) return named->second;
        unsigned a, b, c, d;
        char rest;
        if (std::sscanf(host, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a < 256 && b < 256 &&
            c < 256 && d < 256) {
            return a | b << 8 | c << 16 | d << 24;
        }
        return 0;
    }
    Handle listen(std::uint16_t, int) override {
        const std::lock_guard hold(mutex_);
        if (listenFails_) return kNone;
        return add(Entry(Kind::Listener));
    }
    Handle startConnect(std::uint32_t address, std::uint16_t port) override {
        const std::lock_guard hold(mutex_);
        if (address == 0) return kNone;
        Connect made{clock_ ? clock_->nowMs() : 0, address, port, false};
        made.linked = onConnect_(static_cast<int>(connects_.size()));
        connects_.push_back(made);
        Entry out(Kind::Out);
        if (made.linked) {
            auto link = std::make_shared<Link>();
            link->index = static_cast<int>(links_.size());
            link->send(encode(connectionId_, 1, 1, ""));
            links_.push_back(link);
            out.link = link;
            // The server connects back to the newest listener.
            for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
                if (it->second.kind == Kind::Listener && !it->second.closed) {
                    it->second.link = link;
                    break;
                }
            }
        }
        const Handle handle = add(out);
        changed_.notify_all();
        return handle;
    }
    bool finishConnect(Handle socket) override {
        const std::lock_guard hold(mutex_);
        const Entry* out = find(socket);
        return out && out->link;
    }
    Handle accept(Handle listener) override {
        const std::lock_guard hold(mutex_);
        Entry* entry = find(listener);
        if (!entry || !entry->link) return kNone;
        Entry in(Kind::In);
        in.link = std::exchange(entry->link, nullptr);
        return add(in);
    }
    long send(Handle socket, const void* data, std::size_t size) override {
        const std::lock_guard hold(mutex_);
        Entry* out = find(socket);
        if (!out || !out->link || out->closed) return kFailed;
        Link& link = *out->link;
        const auto* bytes = static_cast<const unsigned char*>(data);
        link.fromClient_.insert(link.fromClient_.end(), bytes, bytes + size);
        // Each whole packet, to the server's script.
        while (link.fromClient_.size() >= 12) {
            const std::size_t length = link.fromClient_[10] | link.fromClient_[11] << 8;
            if (link.fromClient_.size() < 12 + length) break;
            WirePacket p;
            for (int i = 3; i >= 0; --i) p.connectionId = p.connectionId << 8 | link.fromClient_[i];
            for (int i = 7; i >= 4; --i) p.sequence = p.sequence << 8 | link.fromClient_[i];
            p.command = static_cast<std::uint16_t>(link.fromClient_[8] | link.fromClient_[9] << 8);
            p.payload.assign(link.fromClient_.begin() + 12,
                             link.fromClient_.begin() + 12 + static_cast<long>(length));
            link.fromClient_.erase(link.fromClient_.begin(),
                                   link.fromClient_.begin() + 12 + static_cast<long>(length));
            link.received.push_back(p);
            if (onPacket_) onPacket_(link, p);
        }
        changed_.notify_all();
        return static_cast<long>(size);
    }
    long receive(Handle socket, void* data, std::size_t size) override {
        const std::lock_guard hold(mutex_);
        Entry* in = find(socket);
        if (!in || !in->link || in->closed) return kFailed;
        Link& link = *in->link;
        if (link.read_ == link.toClient_.size() && !link.forever_.empty()) {
            link.toClient_.clear();
            link.read_ = 0;
            link.send(link.forever_);
        }
        if (link.read_ == link.toClient_.size()) return link.serverClosed_ ? 0 : kWouldBlock;
        const std::size_t n = std::min(size, link.toClient_.size() - link.read_);
        std::memcpy(data, link.toClient_.data() + link.read_, n);
        link.read_ += n;
        return static_cast<long>(n);
    }
    void close(Handle socket) override {
        const std::lock_guard hold(mutex_);
        Entry* entry = find(socket);
        if (!entry) return;
        entry->closed = true;
        if (entry->kind == Kind::Out && entry->link) entry->link->clientClosed = true;
        changed_.notify_all();
    }
    Handle createWaker() override {
        const std::lock_guard hold(mutex_);
        return add(Entry(Kind::Waker));
    }
    void wake(Handle waker) override {
        const std::lock_guard hold(mutex_);
        if (Entry* entry = find(waker)) entry->woken = true;
        changed_.notify_all();
    }
    void destroyWaker(Handle waker) override {
        const std::lock_guard hold(mutex_);
        entries_.erase(waker);
    }
    Wait wait(Handle socket, bool forWrite, Handle waker, int timeoutMs) override {
        std::unique_lock hold(mutex_);
        Waiter me{socket, forWrite, waker};
        waiters_.push_back(&me);
        const auto ready = [&] { return readyLocked(me); };
        if (timeoutMs < 0) {
            changed_.wait(hold, ready);
        } else {
            changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
        }
        std::erase(waiters_, &me);
        if (Entry* w = find(waker); w && w->woken) {
            w->woken = false;
            return Wait::Woken;
        }
        return socketReadyLocked(socket, forWrite) ? Wait::Ready : Wait::Timeout;
    }

private:
    enum class Kind { Listener, Out, In, Waker };
    struct Entry {
        explicit Entry(Kind k) : kind(k) {}
        Kind kind;
        std::shared_ptr<Link> link;  // a listener's: the link connecting back
        bool closed = false;
        bool woken = false;
    };
    struct Waiter {
        Handle socket;
        bool forWrite;
        Handle waker;
    };

    Handle add(Entry entry) {
        const Handle handle = next_++;
        entries_.emplace(handle, std::move(entry));
        return handle;
    }
    Entry* find(Handle handle) {
        const auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : &it->second;
    }
    const Entry* find(Handle handle) const {
        const auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : &it->second;
    }
    bool socketReadyLocked(Handle socket, bool forWrite) const {
        const Entry* entry = find(socket);
        if (!entry || entry->closed) return false;
        switch (entry->kind) {
            case Kind::Listener:
                return !forWrite && entry->link != nullptr;
            case Kind::Out:
                return forWrite;  // connected or refused at once; sends never block
            case Kind::In:
                return !forWrite && entry->link->readable();
            case Kind::Waker:
                return false;
        }
        return false;
    }
    bool readyLocked(const Waiter& w) const {
        const Entry* waker = find(w.waker);
        return (waker && waker->woken) || socketReadyLocked(w.socket, w.forWrite);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Handle, Entry> entries_;
    std::vector<Waiter*> waiters_;
    std::vector<std::shared_ptr<Link>> links_;
    std::vector<Connect> connects_;
    std::map<std::string, std::uint32_t> names_;
    std::function<bool(int)> onConnect_ = [](int) { return true; };
    std::function<void(Link&, const WirePacket&)> onPacket_;
    std::uint32_t connectionId_ = 1;
    bool listenFails_ = false;
    FakeClock* clock_ = nullptr;
    Handle next_ = 1000;
};

// Waits until nothing moves but by the test: the client's link made or
// failed, and each of its threads (the sender, and the receiver while it
// receives) waiting for what is not there. False after 10 s, a guard.
inline bool settle(SysSocketClient& client, const FakeSocketApi& api) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int state = client.state();
        const bool settled =
            state == SysSocketClient::kConnected
                ? api.blockedWaits() == (client.isReceiving() ? 2 : 1)
                : state != SysSocketClient::kConnecting && state != SysSocketClient::kConnectedBack;
        if (settled) return true;
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace qel::test
