// The requests to the message server against a server played by the test
// on 127.0.0.1 (real sockets, its own thread, every wait bounded), with the
// requests' clock driven by the test (the client's back-off keeps it too):
// the start and its reply, the post's bytes, the poll after five minutes,
// closing after the last reply and after 30 idle seconds, a failed connect
// and the retry after it, and replies that lie about their size.
#include "game/shell/net/task_socket_mng.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/file/string_util.h"
#include "engine/net/recv_packet.h"
#include "engine/net/sys_socket_client.h"
#include "engine/task/sys_task.h"
#include "game/shell/global_functions.h"
#include "game/shell/net/network_text_buffer.h"
#include "game/shell/net/task_net_request.h"
#include "game/shell/settings.h"
#include "platform/net/posix_socket_api.h"
#include "tests/engine/net/fake_socket_api.h"
#include "tests/engine/net/test_peer.h"
#include "tests/support/fake_clock.h"

namespace {

using qel::test::encode;
using qel::test::TestPeer;

constexpr std::uint32_t kConnectionId = 77;

std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}
std::string text(const std::string& t) {
    return le(t.size(), 2) + t;
}
// A reply 3 body: id, count, then each message with its number and locale.
std::string messages(std::int64_t id, std::uint32_t count, const std::vector<std::string>& texts) {
    std::string body = le(static_cast<std::uint64_t>(id), 8) + le(count, 4);
    for (const std::string& t : texts) body += text(t) + le(9, 4) + text("ja");
    return body;
}

class NetRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qel::SysTask::instance().init());
        client_.setSocketApi(&qel::PosixSocketApi::instance());
        static bool registered = false;
        if (!registered) TaskSocketMng::registerHandlers(client_);
        registered = true;
        receivePort_ = qel::test::freePort();
        client_.setServer("127.0.0.1", peer_.port(), receivePort_);
        client_.setClock(&clock_);
        TaskSocketMng::setClock(&clock_);
        NetworkTextBuffer::instance().clear();
        LOCALE = "ja";
    }
    void TearDown() override {
        if (server_.joinable()) server_.join();
        client_.close();
        qel::SysTask::instance().term();
        client_.setClock(nullptr);
        TaskSocketMng::setClock(nullptr);
        NetworkTextBuffer::instance().clear();
        LOCALE.clear();
        NETWORK_ENABLE = false;
        NETWORK_LINK_WAIT = 10;
        NETWORK_REQUEST_SPAN = 5;
    }

    TaskSocketMng& mng() { return *TaskSocketMng::instance(); }
    // One game frame of the two: the client hands out replies, the task
    // sends or connects.
    void frame() {
        client_.update();
        mng().lateUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
        }
        return true;
    }
    void serve(std::function<void(TestPeer&)> script) {
        server_ = std::thread([this, script = std::move(script)] { script(peer_); });
    }

    qel::SysSocketClient& client_ = qel::SysSocketClient::instance();
    TestPeer peer_;
    std::uint16_t receivePort_ = 0;
    std::thread server_;
    qel::test::FakeClock clock_;
};

TEST_F(NetRequests, StartPostAndTheirRepliesThenTheLinkCloses) {
    std::vector<qel::test::WirePacket> got;
    serve([&](TestPeer& peer) {
        ASSERT_TRUE(peer.link(receivePort_, kConnectionId));
        for (int i = 0; i < 3; ++i) {
            auto packet = peer.readPacket();
            ASSERT_TRUE(packet);
            got.push_back(*packet);
        }
        // Reply 1 with id 42, a reply with id 0 and one with a negative id.
        ASSERT_TRUE(peer.sendBytes(encode(kConnectionId, 2, 1, le(42, 8))));
        ASSERT_TRUE(peer.sendBytes(encode(kConnectionId, 3, 1, le(0, 8))));
        ASSERT_TRUE(
            peer.sendBytes(encode(kConnectionId, 4, 1, le(static_cast<std::uint64_t>(-5), 8))));
    });
    mng().sendStartRequest();
    mng().sendPostRequest("hello", 7);
    mng().sendPostRequest(std::string(300, 'm'), -1);
    EXPECT_EQ(mng().pending(), 3);
    ASSERT_TRUE(until([&] { return mng().pending() == 0 && !mng().isOpened(); }));
    server_.join();
    EXPECT_EQ(mng().lastId(), 42) << "ids of 0 and below leave it";
    EXPECT_EQ(mng().pending(), 0);
    EXPECT_EQ(client_.state(), qel::SysSocketClient::kIdle);
    EXPECT_TRUE(peer_.inClosed());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].command, 1);
    EXPECT_EQ(got[0].connectionId, kConnectionId);
    EXPECT_TRUE(got[0].payload.empty());
    EXPECT_EQ(got[1].command, 2);
    EXPECT_EQ(std::string(got[1].payload.begin(), got[1].payload.end()),
              text("hello") + le(7, 4) + text("ja"));
    // The message is cut so that it and LOCALE take 248 bytes.
    EXPECT_EQ(std::string(got[2].payload.begin(), got[2].payload.end()),
              text(std::string(246, 'm')) + le(0xFFFFFFFFu, 4) + text("ja"));
}

TEST_F(NetRequests, APollEveryFiveClockMinutes) {
    NETWORK_REQUEST_SPAN = 5;
    TaskNetRequest request;
    ASSERT_TRUE(request.init());
    EXPECT_EQ(mng().queued(), 1u) << "the start request";
    clock_.advanceMs(299 * 1000);
    request.update();
    EXPECT_EQ(mng().queued(), 1u);
    clock_.advanceMs(1000);
    request.update();
    EXPECT_EQ(mng().queued(), 2u) << "a poll after 300 seconds";
    request.update();
    EXPECT_EQ(mng().queued(), 2u);
    EXPECT_EQ(mng().pending(), 2);
    EXPECT_FALSE(mng().isOpened()) << "queued requests alone connect nothing";
}

TEST_F(NetRequests, IdleLinksCloseAndAFailedConnectIsRetried) {
    // Nobody listens on this port: the connect fails, the queued request
    // is dropped and the failed link closed at once.
    client_.setServer("127.0.0.1", qel::test::freePort(), receivePort_);
    mng().sendPollRequest();
    ASSERT_TRUE(until([&] { return mng().queued() == 0; }));
    EXPECT_EQ(mng().pending(), 0);
    EXPECT_FALSE(mng().isOpened());
    EXPECT_EQ(client_.state(), qel::SysSocketClient::kIdle) << "the failed client is closed";

    // The retry reaches the server; with no reply it closes after 30 s.
    client_.setServer("127.0.0.1", peer_.port(), receivePort_);
    serve([&](TestPeer& peer) {
        ASSERT_TRUE(peer.link(receivePort_, kConnectionId));
        auto poll = peer.readPacket();
        ASSERT_TRUE(poll);
        EXPECT_EQ(poll->command, 3);
        EXPECT_EQ(std::string(poll->payload.begin(), poll->payload.end()), le(0, 8));
    });
    mng().sendPollRequest();
    ASSERT_TRUE(until([&] { return mng().queued() == 0; }));
    server_.join();
    clock_.advanceMs(29 * 1000);
    frame();
    EXPECT_TRUE(mng().isOpened());
    clock_.advanceMs(1000);
    frame();
    EXPECT_FALSE(mng().isOpened());
    EXPECT_EQ(mng().pending(), 0);
    EXPECT_EQ(client_.state(), qel::SysSocketClient::kIdle);
}

TEST_F(NetRequests, AFailedLinkFailsOneWaitingRequestAFrame) {
    client_.setServer("127.0.0.1", qel::test::freePort(), receivePort_);
    mng().sendStartRequest();
    mng().sendPollRequest();
    mng().sendPostRequest("hello", 1);
    // The first frame connects; the failure is waited for without frames
    // (a frame run as it shows would already fail a request).
    frame();
    EXPECT_TRUE(mng().isOpened());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client_.state() != qel::SysSocketClient::kFailed) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the connect never failed";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(mng().queued(), 3u);
    for (std::size_t left : {2u, 1u, 0u}) {
        frame();
        EXPECT_EQ(mng().queued(), left);
        EXPECT_EQ(mng().pending(), static_cast<std::int32_t>(left));
    }
}

TEST_F(NetRequests, WithASpanOfZeroAFailedLinkEmptiesTheQueueAndIsRetried) {
    // A poll every frame, and nobody listens: the failed link is closed at
    // once, the waiting poll fails each frame and no more than one waits at
    // a time, and a second after the failure the next poll connects anew.
    NETWORK_REQUEST_SPAN = 0;
    client_.setServer("127.0.0.1", qel::test::freePort(), receivePort_);
    TaskNetRequest request;
    ASSERT_TRUE(request.init());
    auto tick = [&] {
        request.update();
        frame();
    };
    const auto failed = [&] {
        tick();
        return client_.failuresInARow() == 1 && mng().queued() == 0;
    };
    ASSERT_TRUE(until(failed));
    for (int i = 0; i < 20; ++i) {
        tick();
        EXPECT_EQ(mng().queued(), 0u);
        EXPECT_EQ(mng().pending(), 0);
        EXPECT_FALSE(mng().isOpened());
    }
    EXPECT_EQ(client_.state(), qel::SysSocketClient::kIdle);
    EXPECT_EQ(client_.failuresInARow(), 1);
    EXPECT_EQ(client_.retryWaitMs(), 1000);
    clock_.advanceMs(1000);
    tick();
    EXPECT_TRUE(mng().isOpened()) << "retried";
}

TEST_F(NetRequests, ALinkThatFailsWaitingForTheServerIsRetriedLikeAFailedConnect) {
    // The server connects back and then says nothing: past the link wait
    // the request is dropped and the link closed, and a second after the
    // failure the next request connects afresh, here to a server that
    // answers.
    NETWORK_LINK_WAIT = 1;
    serve([&](TestPeer& peer) {
        ASSERT_TRUE(peer.acceptClient() && peer.connectBack(receivePort_));
    });
    mng().sendPollRequest();
    ASSERT_TRUE(until([&] { return mng().queued() == 0; }));
    server_.join();
    EXPECT_EQ(client_.state(), qel::SysSocketClient::kIdle);
    EXPECT_EQ(mng().pending(), 0);
    EXPECT_FALSE(mng().isOpened());
    EXPECT_EQ(client_.retryWaitMs(), 1000);
    clock_.advanceMs(1000);
    peer_.closeIn();
    peer_.closeOut();

    // Taken at the next connect: the usual wait, as a loaded machine is slow.
    NETWORK_LINK_WAIT = 10;
    serve([&](TestPeer& peer) {
        ASSERT_TRUE(peer.link(receivePort_, kConnectionId));
        auto poll = peer.readPacket();
        ASSERT_TRUE(poll);
        EXPECT_EQ(poll->connectionId, kConnectionId);
        ASSERT_TRUE(peer.sendBytes(encode(kConnectionId, 2, 3, messages(5, 1, {"again"}))));
    });
    mng().sendPollRequest();
    ASSERT_TRUE(until([&] { return mng().pending() == 0 && !mng().isOpened(); }));
    EXPECT_EQ(mng().lastId(), 5);
    ASSERT_EQ(NetworkTextBuffer::instance().texts().size(), 1u);
    EXPECT_EQ(NetworkTextBuffer::instance().texts()[0], "again");
}

TEST_F(NetRequests, AServerThatSendsMoreThanItWasAskedForIsBackedOffAndItsTextsBounded) {
    // A server that answers every poll, and floods: five links, one poll
    // each. A flooding link is closed as a failed one, so the client waits
    // longer before each next connect (by the test's clock), and the log
    // takes 32 texts in five minutes at most; a link within bounds starts
    // afresh.
    const std::vector<std::string> many(40, "spam");
    struct Link {
        const char* what;
        std::vector<std::string> texts;  // the reply's texts
        int junk;                        // unasked packets before the reply
        bool flood;
        std::int64_t waitAfter;  // the next connect's wait, ms
        std::size_t logged;      // the texts the log has taken by then
        bool thenNextWindow;     // five minutes pass after it
    };
    const Link links[] = {
        {"forty texts: the first 32 taken", many, 0, true, 1000, 32, false},
        {"one more text in the same five minutes", {"more"}, 0, true, 2000, 32, false},
        {"unasked packets before the reply", {}, 20, true, 4000, 32, true},
        {"forty texts in the next five minutes", many, 0, true, 8000, 64, true},
        {"an answer within bounds", {"hello", "again"}, 8, false, 0, 66, false},
    };
    serve([&](TestPeer& peer) {
        std::uint32_t sequence = 2;
        for (const Link& link : links) {
            if (!peer.link(receivePort_, kConnectionId)) return;
            const auto poll = peer.readPacket();
            if (!poll) return;
            for (int i = 0; i < link.junk; ++i)
                peer.sendBytes(encode(kConnectionId, sequence++, 9, "junk"));
            peer.sendBytes(
                encode(kConnectionId, sequence++, 3,
                       messages(7, static_cast<std::uint32_t>(link.texts.size()), link.texts)));
            EXPECT_TRUE(peer.inClosed()) << link.what;
            peer.closeIn();
            peer.closeOut();
        }
    });
    std::size_t logged = 0;
    const auto tick = [&] {
        frame();
        logged += NetworkTextBuffer::instance().texts().size();
        NetworkTextBuffer::instance().clear();
    };
    const auto poll = [&] {
        if (!mng().hasQueuedPoll()) mng().sendPollRequest();
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.what);
        const int failures = client_.failuresInARow();
        poll();
        tick();
        ASSERT_TRUE(mng().isOpened());
        ASSERT_TRUE(until([&] {
            tick();
            return !mng().isOpened();
        }));
        EXPECT_EQ(client_.failuresInARow(), link.flood ? failures + 1 : 0);
        EXPECT_EQ(client_.retryWaitMs(), link.waitAfter);
        EXPECT_EQ(logged, link.logged);
        EXPECT_EQ(mng().pending(), 0);
        EXPECT_EQ(client_.state(), qel::SysSocketClient::kIdle);
        // No connect before the wait is over, however often polls come.
        if (link.waitAfter > 0) {
            poll();
            for (int i = 0; i < 3; ++i) tick();
            clock_.advanceMs(link.waitAfter - 1);
            for (int i = 0; i < 3; ++i) tick();
            EXPECT_FALSE(mng().isOpened());
            clock_.advanceMs(1);
        }
        if (link.thenNextWindow) clock_.advanceMs(TaskSocketMng::kTextWindowSeconds * 1000);
    }
    server_.join();
}

TEST_F(NetRequests, RepliesThatLieAboutTheirSizeAreDroppedWhole) {
    serve([&](TestPeer& peer) {
        ASSERT_TRUE(peer.link(receivePort_, kConnectionId));
        ASSERT_TRUE(peer.readPacket());
        const std::string lies[] = {
            messages(50, 2, {"one"}),                // count past the payload
            messages(51, 1, {"two"}).substr(0, 16),  // a text length past it
            le(52, 4),                               // a short body
            messages(53, 0xFFFFFFFFu, {"x"}),        // a huge count
        };
        std::uint32_t sequence = 2;
        for (const std::string& lie : lies)
            ASSERT_TRUE(peer.sendBytes(encode(kConnectionId, sequence++, 3, lie)));
        ASSERT_TRUE(peer.sendBytes(
            encode(kConnectionId, sequence, 3, messages(60, 2, {std::string(300, 't'), "fine"}))));
    });
    mng().sendPollRequest();
    ASSERT_TRUE(until([&] { return mng().pending() == 0 && !mng().isOpened(); }));
    server_.join();
    EXPECT_EQ(mng().lastId(), 60);
    ASSERT_EQ(NetworkTextBuffer::instance().texts().size(), 2u) << "only the true reply's texts";
    EXPECT_EQ(NetworkTextBuffer::instance().texts()[0], std::string(259, 't'));
    EXPECT_EQ(NetworkTextBuffer::instance().texts()[1], "fine");
}

TEST_F(NetRequests, RepliesOutsideAnOpenLinkAndTheTextBuffer) {
    // Handed in directly: not opened, so neither pending nor the id moves,
    // but the texts still arrive; a count of 0 adds nothing.
    mng().sendStartRequest();
    qel::RecvPacket reply(encode(kConnectionId, 2, 3, messages(9, 1, {"hi"})));
    reply.setReadPosition(12);
    mng().onReplyMessages(reply);
    qel::RecvPacket none(encode(kConnectionId, 3, 3, messages(10, 0, {})));
    none.setReadPosition(12);
    mng().onReplyMessages(none);
    EXPECT_EQ(mng().pending(), 1);
    EXPECT_EQ(mng().lastId(), 0);
    ASSERT_EQ(NetworkTextBuffer::instance().texts().size(), 1u);

    // A two-byte character that would straddle the cut is left out; the
    // buffer keeps the newest 256 texts.
    NetworkTextBuffer& buffer = NetworkTextBuffer::instance();
    buffer.clear();
    buffer.add(std::string(258, 'a') + "\x82\xA0");
    EXPECT_EQ(buffer.texts().back().size(), 258u);
    for (int i = 0; i < 300; ++i) buffer.add(std::to_string(i));
    EXPECT_EQ(buffer.texts().size(), 256u);
    EXPECT_EQ(buffer.texts().front(), "44");
    buffer.flush();
    EXPECT_TRUE(buffer.texts().empty());

    // With the network off a script's post queues nothing.
    mng().stop();
    EXPECT_EQ(mng().pending(), 0);
    NETWORK_ENABLE = false;
    C_SendNetworkMessage("x", 1);
    EXPECT_EQ(mng().queued(), 0u);
    NETWORK_ENABLE = true;
    C_SendNetworkMessage("x", 1);
    EXPECT_EQ(mng().queued(), 1u);
}

// The requests over sockets played in memory (fake_socket_api.h), with one
// clock for the requests, the client's back-off and the server's record of
// connects, and frames of 10 ms of it: how often a server that cannot be
// reached, or that floods, is met, and what the log tells the player. The
// transport settles after each frame, so no wall time counts.
class NetRequestsOnFakes : public ::testing::Test {
protected:
    using Link = qel::test::FakeSocketApi::Link;

    void SetUp() override {
        ASSERT_TRUE(qel::SysTask::instance().init());
        api_.reset(&clock_);
        client_.setSocketApi(&api_);
        client_.setClock(&clock_);
        static bool registered = false;
        if (!registered) TaskSocketMng::registerHandlers(client_);
        registered = true;
        client_.setServer("192.0.2.7", 50001, 50002);
        TaskSocketMng::setClock(&clock_);
        NetworkTextBuffer::instance().clear();
        NETWORK_UNREACHABLE_FORMAT = "unreachable: %s";
    }
    void TearDown() override {
        client_.close();
        qel::SysTask::instance().term();
        client_.setClock(nullptr);
        client_.setSocketApi(&qel::PosixSocketApi::instance());
        TaskSocketMng::setClock(nullptr);
        NetworkTextBuffer::instance().clear();
        NETWORK_UNREACHABLE_FORMAT.clear();
        NETWORK_REQUEST_SPAN = 5;
    }

    TaskSocketMng& mng() { return *TaskSocketMng::instance(); }
    bool settle() { return qel::test::settle(client_, api_); }
    // A frame of the game scene (its request task when given, the client's
    // dispatch, the requests' sending), the transport settled, then 10 ms.
    void frame(TaskNetRequest* request = nullptr) {
        if (request) request->update();
        client_.update();
        mng().lateUpdate();
        ASSERT_TRUE(settle());
        clock_.advanceMs(10);
    }
    // The gaps between the connects, ms.
    std::vector<std::int64_t> gaps() const {
        std::vector<std::int64_t> out;
        const auto connects = api_.connects();
        for (std::size_t i = 1; i < connects.size(); ++i)
            out.push_back(connects[i].atMs - connects[i - 1].atMs);
        return out;
    }

    qel::SysSocketClient& client_ = qel::SysSocketClient::instance();
    qel::test::FakeSocketApi& api_ = qel::test::FakeSocketApi::shared();
    qel::test::FakeClock clock_;
};

TEST_F(NetRequestsOnFakes, AFailedConnectIsRetriedOnTheBackOffSteps) {
    // Nobody answers, and the game scene polls every frame: the waiting
    // poll fails with each failed connect, and a poll connects again 1, 2,
    // 4 ... seconds after each failure, at most two minutes.
    NETWORK_REQUEST_SPAN = 0;
    api_.onConnect([](int) { return false; });
    TaskNetRequest request;
    ASSERT_TRUE(request.init());
    const std::int64_t start = clock_.nowMs();
    while (clock_.nowMs() - start < 400'000) {
        frame(&request);
        ASSERT_LE(mng().queued(), 2u);
        ASSERT_EQ(mng().pending(), static_cast<std::int32_t>(mng().queued()));
    }
    EXPECT_EQ(gaps(), (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 64000,
                                                 120000, 120000}));
}

TEST_F(NetRequestsOnFakes, AServerThatFloodsWithoutEndIsBackedOff) {
    // A server that answers a request and then sends 64 KiB packets without
    // end, each a reply in form, while the game scene polls every frame.
    // The game takes the answer and closes the link either after the
    // receiver has cut the flood off at its bounds, or before, with the
    // flood's next packets come and not read: either way the link ended
    // badly, and the next connects come 1, 2, 4 and 8 seconds after the
    // end of the link before (two frames after its connect). Five links in
    // twenty seconds.
    const std::string body = le(0, 8) + le(0, 4) + std::string(65535 - 12, 'f');
    const std::vector<unsigned char> flood = encode(1, 2, TaskSocketMng::kPoll, body);
    const std::vector<unsigned char> half(flood.begin(), flood.begin() + 30000);
    const struct {
        const char* name;
        bool cutFirst;   // on the first link
        bool alternate;  // then by turns
    } cases[] = {
        {"cut off each time", true, false},
        {"taken before the cut each time", false, false},
        {"by turns", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NETWORK_REQUEST_SPAN = 0;
        api_.onPacket([&](Link& link, const qel::test::WirePacket& p) {
            if (p.command == 0xFFFF || link.received.size() > 1) return;
            link.send(encode(1, 2, p.command == TaskSocketMng::kPoll ? 3 : 1,
                             p.command == TaskSocketMng::kPoll ? le(9, 8) + le(0, 4) : le(9, 8)));
            const bool cut = c.alternate ? (link.index % 2 == 0) == c.cutFirst : c.cutFirst;
            if (cut) {
                link.sendForever(flood);
            } else {
                link.send(flood);
                link.send(flood);
                link.send(half);
            }
        });
        TaskNetRequest request;
        ASSERT_TRUE(request.init());
        const std::int64_t start = clock_.nowMs();
        while (clock_.nowMs() - start < 20'000) frame(&request);
        EXPECT_EQ(gaps(), (std::vector<std::int64_t>{1020, 2020, 4020, 8020}));
        EXPECT_EQ(client_.failuresInARow(), 5);
        TearDown();
        SetUp();
    }
}

TEST_F(NetRequestsOnFakes, TheLogNamesAServerThatCannotBeReachedOnceUntilALinkStands) {
    // Four connects: refused, refused, a link whose server answers, refused.
    // The log's line names the server at the first failure and again only
    // after the link that stood.
    std::vector<bool> answers = {false, false, true, false};
    api_.onConnect([&](int n) { return answers[static_cast<std::size_t>(n)]; });
    api_.onPacket([](Link& link, const qel::test::WirePacket& p) {
        if (p.command == TaskSocketMng::kPoll) link.send(encode(1, 2, 3, le(5, 8) + le(0, 4)));
    });
    const std::vector<std::vector<std::string>> told = {
        {"unreachable: 192.0.2.7:50001"}, {}, {}, {"unreachable: 192.0.2.7:50001"}};
    for (std::size_t n = 0; n < answers.size(); ++n) {
        SCOPED_TRACE(n);
        mng().sendPollRequest();
        frame();
        ASSERT_EQ(api_.connects().size(), n + 1);
        while (mng().isOpened()) frame();
        frame();
        EXPECT_EQ(mng().queued(), 0u);
        EXPECT_EQ(NetworkTextBuffer::instance().texts(),
                  std::deque<std::string>(told[n].begin(), told[n].end()));
        NetworkTextBuffer::instance().clear();
        clock_.advanceMs(client_.retryWaitMs());
    }
    EXPECT_EQ(mng().lastId(), 5) << "the link that stood was answered";

    // The line as the content words it, for a name and for an address.
    const struct {
        const char* host;
        const char* format;
        std::deque<std::string> texts;
    } kLines[] = {
        {"nowhere.example", "%s に届きません", {"nowhere.example:50001 に届きません"}},
        {"192.0.2.7", "no server", {"no server 192.0.2.7:50001"}},
        {"192.0.2.7", "", {}},
        {"%s%n%x.example", "%s に届きません", {"%s%n%x.example:50001 に届きません"}},
    };
    for (const auto& line : kLines) {
        SCOPED_TRACE(line.format);
        TearDown();
        SetUp();
        client_.setServer(line.host, 50001, 50002);
        NETWORK_UNREACHABLE_FORMAT = line.format;
        api_.onConnect([](int) { return false; });
        mng().sendStartRequest();
        frame();
        frame();
        EXPECT_EQ(NetworkTextBuffer::instance().texts(), line.texts);
    }

    // A name as long as a name may be: the line keeps its end, and the
    // name is cut on a whole character to leave it room.
    const struct {
        const char* name;
        std::string host;
    } kLongNames[] = {
        {"255 letters", std::string(255, 'a')},
        {"127 two-byte characters",
         [] {
             std::string host;
             for (int i = 0; i < 127; ++i) host += "テ";
             return host;
         }()},
    };
    for (const auto& name : kLongNames) {
        SCOPED_TRACE(name.name);
        TearDown();
        SetUp();
        client_.setServer(name.host.c_str(), 50001, 50002);
        NETWORK_UNREACHABLE_FORMAT = "%s に届きません";
        api_.onConnect([](int) { return false; });
        mng().sendStartRequest();
        frame();
        frame();
        ASSERT_EQ(NetworkTextBuffer::instance().texts().size(), 1u);
        const std::string text = NetworkTextBuffer::instance().texts().front();
        EXPECT_LE(text.size(), NetworkTextBuffer::kTextBytes);
        EXPECT_TRUE(text.ends_with(":50001 に届きません")) << text;
        EXPECT_TRUE(text.starts_with(name.host.substr(0, 100))) << text;
        EXPECT_EQ(qel::sjisPrefixLength(text, text.size()), text.size()) << "whole characters";
    }
}

}  // namespace
