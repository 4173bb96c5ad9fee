// The requests to the message server: a queue of packets sent one a frame
// over the socket client, the count of replies still owed, the newest
// message id the server reported, and the connection's life: opened when a
// request is queued (unless the client waits to retry a link that ended
// badly), closed when the last reply came or after 30 seconds with nothing
// to send. A failed link fails the oldest queued request and is closed at
// once; until a link stands again the waiting requests fail with it, the
// oldest each frame, and a request waiting when the client's back-off
// allows connects again (1, 2, 4 ... seconds after each failure). The first
// failure after a link stood (or at the start) puts a line naming the
// server into the message log (NETWORK_UNREACHABLE_FORMAT; a name too long
// for the line is cut, so the line stays whole); the client logs each
// failure's cause. Also the reply handlers.
//
// A server that sends more than it was asked for floods: more packets on a
// link than the requests sent on it (and kExtraPackets), or more texts than
// the message log takes (kTextsPerWindow in kTextWindowSeconds of the
// requests' clock, the rest dropped). Its link is closed as one that
// failed, so the client waits longer before each next connect.
//
// Wire bodies (little-endian; a text is a u16 length and its bytes):
//   request 1 start: empty;  2 post: text, i32 number, text LOCALE;
//   3 poll: i64 last id.
//   reply 1: i64 id;  3: i64 id, u32 count, count x (text, 4 bytes, text).
//
// What it keeps true:
//   - The game thread never waits on the network: connecting, sending and
//     receiving stay on the transport's threads.
//   - A reply whose id, count or texts run past its payload is dropped
//     whole; nothing is read past a packet.
//   - A post fits its 256-byte packet: the message and LOCALE together take
//     at most kPostTextBytes, the message cut first, on whole characters.
//   - Without a socket client (none set up) every operation does nothing.
// Game thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "engine/task/task_base.h"

namespace qel {
class Clock;
class RecvPacket;
class SendPacket;
class SysSocketClient;
}  // namespace qel

class TaskSocketMng : public qel::TaskBase {
public:
    QEL_CLASS(TaskSocketMng, qel::TaskBase, qel::Pool::Tasks);

    enum Command : std::uint16_t { kStart = 1, kPost = 2, kPoll = 3 };
    static constexpr std::size_t kPostCapacity = 256;
    static constexpr std::size_t kPostTextBytes = 248;
    static constexpr std::int64_t kIdleSeconds = 30;
    static constexpr std::uint32_t kExtraPackets = 8;
    static constexpr std::size_t kTextsPerWindow = 32;
    static constexpr std::int64_t kTextWindowSeconds = 300;

    // The single instance, made under the task root when missing.
    static TaskSocketMng* instance();
    // The single instance, or null.
    static TaskSocketMng* current();
    // The time source of the poll and idle rules (the process clock when
    // none is set); seconds.
    static void setClock(qel::Clock* clock);
    static std::int64_t nowSeconds();
    // Registers the reply handlers with the socket client (the boot, when
    // the network is enabled).
    static void registerHandlers(qel::SysSocketClient& client);

    ~TaskSocketMng() override;

    void sendStartRequest();
    void sendPostRequest(std::string_view message, std::int32_t number);
    void sendPollRequest();
    void onReplyLastId(qel::RecvPacket& packet);
    void onReplyMessages(qel::RecvPacket& packet);
    void disconnect();
    void stop();

    std::int32_t pending() const { return pending_; }
    std::int64_t lastId() const { return lastId_; }
    bool isOpened() const { return opened_; }
    std::size_t queued() const { return queue_.size(); }
    // Whether a poll waits in the queue (one is enough).
    bool hasQueuedPoll() const;

    bool init() override { return true; }
    void lateUpdate() override;
    void release() override { stop(); }

private:
    // The socket client when one is set up, else null.
    static qel::SysSocketClient* client();
    void queue(qel::SendPacket* packet);
    // The id and pending rule shared by both replies; a link that carried
    // more than was asked for (`tooManyTexts`, or its packets) is closed as
    // a flood instead.
    void takeReply(std::int64_t id, bool tooManyTexts);
    // Cuts `count` texts to what is left of the window's budget; false when
    // some had to go.
    bool admitTexts(std::size_t& count);
    // Whether the link's server sent more packets than it was asked for.
    bool floodsPackets() const;
    void closeFlooding(const char* what);
    void failOldest();
    void closeFailed(qel::SysSocketClient& socket);
    void tellUnreachable(const qel::SysSocketClient& socket);

    std::deque<qel::SendPacket*> queue_;
    std::int32_t pending_ = 0;
    std::int64_t lastId_ = 0;
    bool opened_ = false;
    std::int64_t lastActivity_ = 0;
    std::uint32_t sentOnLink_ = 0;
    std::int64_t textWindowStart_ = 0;
    std::size_t textsInWindow_ = 0;
    // A link failed and none has stood since: the player was told.
    bool unreachable_ = false;
};
