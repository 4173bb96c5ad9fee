// The sender against a server played by the test: real sockets on
// 127.0.0.1. The sender's idle hook holds its thread where it has found the
// queue empty, so the order of a push, a quit and the thread's look at the
// queue is chosen by the test, not by the scheduler.
#include "engine/net/cmd_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/thread.h"
#include "engine/net/packet_header.h"
#include "engine/net/send_packet.h"
#include "platform/net/posix_socket_api.h"
#include "tests/engine/net/logged_lines.h"
#include "tests/engine/net/test_peer.h"

namespace qel {
namespace {

using test::TestPeer;

constexpr std::uint32_t kConnectionId = 0x0A0B0C0D;
constexpr auto kGuard = std::chrono::seconds(10);  // only a fault waits this long

SendPacket* packetWith(std::uint16_t command, const std::string& payload) {
    auto* packet = new SendPacket(kConnectionId, command, payload.size());
    packet->writeBytes(payload.data(), payload.size());
    return packet;
}

std::uint32_t loopback() {
    return PosixSocketApi::instance().resolve("127.0.0.1");
}

// Pushes made while the thread stands between finding the queue empty and
// deciding to end, followed by a quit, all go out before it ends: a close
// pushes the disconnect notice and quits in just that order, and the
// server must get every packet and the notice last.
TEST(CmdSender, PacketsPushedBeforeQuitAllGoOutWhateverTheThreadSawLast) {
    TestPeer peer;
    std::promise<void> idle;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> idleCalls{0};
    auto sender = std::make_unique<CmdSender>(PosixSocketApi::instance());
    sender->setIdleHook([&] {
        // Held once: the first time, when nothing has been pushed yet.
        if (idleCalls++ != 0) return;
        idle.set_value();
        released.wait_for(kGuard);
    });
    const int detachedBefore = Thread::detachedCount();
    ASSERT_TRUE(sender->connect(loopback(), peer.port(), 5000, SocketApi::kNone));
    ASSERT_EQ(idle.get_future().wait_for(kGuard), std::future_status::ready);

    ASSERT_TRUE(sender->push(packetWith(2, "first")));
    ASSERT_TRUE(sender->push(packetWith(2, "second")));
    ASSERT_TRUE(sender->push(packetWith(packet::kDisconnectCommand, "")));
    sender->quit();
    release.set_value();
    sender.reset();  // joins the thread, then closes the socket
    EXPECT_EQ(Thread::detachedCount(), detachedBefore);

    ASSERT_TRUE(peer.acceptClient());
    const struct {
        std::uint16_t command;
        std::string payload;
    } expected[] = {{2, "first"}, {2, "second"}, {packet::kDisconnectCommand, ""}};
    std::uint32_t sequence = 1;
    for (const auto& want : expected) {
        SCOPED_TRACE(sequence);
        const auto got = peer.readPacket();
        ASSERT_TRUE(got.has_value()) << "the connection closed with the packet unsent";
        EXPECT_EQ(got->connectionId, kConnectionId);
        EXPECT_EQ(got->sequence, sequence++);
        EXPECT_EQ(got->command, want.command);
        EXPECT_EQ(std::string(got->payload.begin(), got->payload.end()), want.payload);
    }
    EXPECT_TRUE(peer.inClosedWithNothingMore()) << "bytes after the last packet";
}

// A thread that does not end within its join wait (starved on a loaded
// machine; here held by the test) is still waited for: left running, it
// would send on a closed socket, maybe another file's by then, out of a
// freed queue. The wait says so in the log, and the test lets the thread
// go only once the log shows the join wait has run out.
TEST(CmdSender, DestructionWaitsForASlowThreadInsteadOfLeavingIt) {
    TestPeer peer;
    std::promise<void> idle;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> idleCalls{0};
    auto sender = std::make_unique<CmdSender>(PosixSocketApi::instance());
    sender->setIdleHook([&] {
        if (idleCalls++ != 0) return;
        idle.set_value();
        released.wait_for(kGuard);
    });
    const int detachedBefore = Thread::detachedCount();
    ASSERT_TRUE(sender->connect(loopback(), peer.port(), 5000, SocketApi::kNone));
    ASSERT_EQ(idle.get_future().wait_for(kGuard), std::future_status::ready);
    ASSERT_TRUE(sender->push(packetWith(2, "last")));

    std::string line;
    {
        test::LoggedLines log;
        auto destroyed = std::async(std::launch::async, [&] { sender.reset(); });
        line = log.first(kGuard);
        release.set_value();
        destroyed.get();
    }
    EXPECT_EQ(line, "network: a connection's thread is slow to end; waiting for it");
    EXPECT_EQ(Thread::detachedCount(), detachedBefore);
    // It ended as after any quit: with the queue sent.
    ASSERT_TRUE(peer.acceptClient());
    const auto got = peer.readPacket();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(got->payload.begin(), got->payload.end()), "last");
}

// The OS's sockets, telling the test when a send first finds the socket full.
class FullSocketWatch : public PosixSocketApi {
public:
    long send(Handle socket, const void* data, std::size_t size) override {
        const long n = PosixSocketApi::send(socket, data, size);
        if (n == kWouldBlock) {
            const std::lock_guard hold(mutex_);
            full_ = true;
            changed_.notify_all();
        }
        return n;
    }
    void sawIdle() {
        const std::lock_guard hold(mutex_);
        ++idle_;
        changed_.notify_all();
    }
    bool full() {
        const std::lock_guard hold(mutex_);
        return full_;
    }
    int idle() {
        const std::lock_guard hold(mutex_);
        return idle_;
    }
    // Until the socket is full or the thread has emptied the queue after
    // `idleBefore` idle turns.
    void waitFullOrIdle(int idleBefore) {
        std::unique_lock hold(mutex_);
        changed_.wait_for(hold, kGuard, [&] { return full_ || idle_ > idleBefore; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool full_ = false;
    int idle_ = 0;
};

// A server that stops reading fills the socket; a quit then ends the
// thread at once instead of waiting for room, so the close never waits on
// the server (a thread outliving its join would be detached).
TEST(CmdSender, QuitWithTheSocketFullEndsWithoutWaitingForTheServer) {
    TestPeer peer;
    FullSocketWatch api;
    auto sender = std::make_unique<CmdSender>(api);
    sender->setIdleHook([&] { api.sawIdle(); });
    const int detachedBefore = Thread::detachedCount();
    ASSERT_TRUE(sender->connect(loopback(), peer.port(), 5000, SocketApi::kNone));
    ASSERT_TRUE(peer.acceptClient());
    const std::string chunk(packet::kMaxPayload, 'f');
    // One packet at a time, so that no more is queued than the socket's
    // buffers take, whatever their size here.
    for (int i = 0; i < 4096 && !api.full(); ++i) {
        const int idleBefore = api.idle();
        ASSERT_TRUE(sender->push(packetWith(2, chunk)));
        api.waitFullOrIdle(idleBefore);
    }
    ASSERT_TRUE(api.full());
    sender->quit();
    sender.reset();
    EXPECT_EQ(Thread::detachedCount(), detachedBefore);
}

}  // namespace
}  // namespace qel
