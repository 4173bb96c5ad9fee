#include "game/shell/net/task_socket_mng.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/register.h"
#include "engine/file/string_util.h"
#include "engine/net/recv_packet.h"
#include "engine/net/send_packet.h"
#include "engine/net/sys_socket_client.h"
#include "game/shell/net/network_text_buffer.h"
#include "game/shell/settings.h"
#include "game/shell/ui/program_task.h"

namespace {

qel::Clock* g_clock = nullptr;

std::string_view wholeCharacters(std::string_view text, std::size_t limit) {
    text = text.substr(0, text.find('\0'));
    return text.substr(0, qel::sjisPrefixLength(text, limit));
}

}  // namespace

TaskSocketMng* TaskSocketMng::current() {
    return qel::Register<TaskSocketMng>::instance().getSingle();
}

TaskSocketMng* TaskSocketMng::instance() {
    if (TaskSocketMng* task = current()) return task;
    return program_task::adopt(new TaskSocketMng(), 0);
}

void TaskSocketMng::setClock(qel::Clock* clock) {
    g_clock = clock;
}

std::int64_t TaskSocketMng::nowSeconds() {
    qel::Clock& clock = g_clock ? *g_clock : qel::Clock::system();
    return clock.nowNanoseconds() / 1000000000;
}

qel::SysSocketClient* TaskSocketMng::client() {
    qel::SysSocketClient& client = qel::SysSocketClient::instance();
    return client.systemIndex() < 0 ? nullptr : &client;
}

void TaskSocketMng::registerHandlers(qel::SysSocketClient& client) {
    client.addHandler(kStart, [](qel::RecvPacket& packet) {
        if (TaskSocketMng* task = instance()) task->onReplyLastId(packet);
    });
    client.addHandler(kPoll, [](qel::RecvPacket& packet) {
        if (TaskSocketMng* task = instance()) task->onReplyMessages(packet);
    });
}

TaskSocketMng::~TaskSocketMng() {
    for (qel::SendPacket* packet : queue_) delete packet;
}

void TaskSocketMng::queue(qel::SendPacket* packet) {
    queue_.push_back(packet);
    ++pending_;
}

void TaskSocketMng::sendStartRequest() {
    if (qel::SysSocketClient* socket = client()) queue(socket->createPacket(kStart, 0));
}

void TaskSocketMng::sendPostRequest(std::string_view message, std::int32_t number) {
    qel::SysSocketClient* socket = client();
    if (!socket) return;
    const std::string_view locale = wholeCharacters(LOCALE, kPostTextBytes);
    const std::string_view text = wholeCharacters(message, kPostTextBytes - locale.size());
    qel::SendPacket* packet = socket->createPacket(kPost, kPostCapacity);
    packet->writeText(text);
    packet->writeI32(number);
    packet->writeText(locale);
    queue(packet);
}

bool TaskSocketMng::hasQueuedPoll() const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [](const qel::SendPacket* packet) { return packet->command() == kPoll; });
}

void TaskSocketMng::sendPollRequest() {
    qel::SysSocketClient* socket = client();
    if (!socket) return;
    qel::SendPacket* packet = socket->createPacket(kPoll, 8);
    packet->writeI64(lastId_);
    queue(packet);
}

void TaskSocketMng::lateUpdate() {
    qel::SysSocketClient* socket = client();
    if (!socket) return;
    const int state = socket->state();
    if (opened_ && state == qel::SysSocketClient::kConnected) {
        unreachable_ = false;
        if (floodsPackets()) {
            closeFlooding("more packets than requests");
            return;
        }
    }
    if (opened_ && state == qel::SysSocketClient::kFailed) {
        closeFailed(*socket);
        return;
    }
    if (!queue_.empty()) {
        if (state == qel::SysSocketClient::kConnected) {
            qel::SendPacket* packet = queue_.front();
            queue_.pop_front();
            packet->setConnectionId(socket->connectionId());
            if (socket->send(packet)) {
                ++sentOnLink_;
            } else {
                delete packet;  // the link went down under it
                --pending_;
            }
            lastActivity_ = nowSeconds();
            return;
        }
        if (!opened_) {
            // A link left failed by someone else is closed before ours.
            if (state == qel::SysSocketClient::kFailed) socket->close();
            // The setting as it stands now: a script may have changed it.
            socket->setLinkWait(
                static_cast<int>(std::min<std::uint32_t>(NETWORK_LINK_WAIT, 86400) * 1000));
            // Refused while the client waits to retry a link that ended
            // badly. While the server cannot be reached the requests fail
            // as on the failed link, the oldest each frame; after a flood
            // they wait for the next connect.
            if (!socket->connect()) {
                if (unreachable_) failOldest();
                return;
            }
            opened_ = true;
            sentOnLink_ = 0;
            lastActivity_ = nowSeconds();
        }
        return;
    }
    if (opened_ && nowSeconds() - lastActivity_ >= kIdleSeconds) disconnect();
}

void TaskSocketMng::failOldest() {
    if (queue_.empty()) return;
    delete queue_.front();
    queue_.pop_front();
    --pending_;
}

void TaskSocketMng::closeFailed(qel::SysSocketClient& socket) {
    // The oldest request waiting for the link fails with it, and the link
    // is closed at once: the client's back-off says when the next request
    // may connect again (1, 2, 4 ... seconds after the failure).
    failOldest();
    if (!unreachable_) {
        unreachable_ = true;
        tellUnreachable(socket);
    }
    disconnect();
}

void TaskSocketMng::tellUnreachable(const qel::SysSocketClient& socket) {
    if (NETWORK_UNREACHABLE_FORMAT.empty()) return;
    std::string text = NETWORK_UNREACHABLE_FORMAT;
    std::size_t at = text.find("%s");
    if (at == std::string::npos) {
        text += " %s";
        at = text.size() - 2;
    }
    // The line is kept whole within what the log takes of it: a long name
    // gives way, cut on a whole character and marked.
    const std::string port = ":" + std::to_string(socket.sendPort());
    std::string host = socket.host();
    const std::size_t around = text.size() - 2 + port.size();
    if (host.size() + around > NetworkTextBuffer::kTextBytes) {
        constexpr std::string_view kCut = "...";
        const std::size_t room = NetworkTextBuffer::kTextBytes -
                                 std::min(NetworkTextBuffer::kTextBytes, around + kCut.size());
        host = host.substr(0, qel::sjisPrefixLength(host, room)) + std::string(kCut);
    }
    text.replace(at, 2, host + port);
    NetworkTextBuffer::instance().add(text);
}

void TaskSocketMng::disconnect() {
    // The replies owed on the link are forgotten; the queued requests are
    // still owed theirs.
    pending_ = static_cast<std::int32_t>(queue_.size());
    opened_ = false;
    qel::SysSocketClient* socket = client();
    if (!socket) return;
    // A failed link is closed too, so the next request connects afresh.
    if (socket->state() == qel::SysSocketClient::kConnected) {
        socket->disconnect();
    } else if (socket->state() == qel::SysSocketClient::kFailed) {
        socket->close();
    }
}

void TaskSocketMng::stop() {
    if (qel::SysSocketClient* socket = client()) socket->disconnect();
    while (!queue_.empty()) {
        delete queue_.front();
        queue_.pop_front();
        --pending_;
    }
}

bool TaskSocketMng::floodsPackets() const {
    const qel::SysSocketClient* socket = client();
    return socket && socket->receivedOnLink() > sentOnLink_ + kExtraPackets;
}

void TaskSocketMng::closeFlooding(const char* what) {
    pending_ = static_cast<std::int32_t>(queue_.size());
    opened_ = false;
    qel::SysSocketClient* socket = client();
    if (!socket || !socket->disconnectFlooding()) return;
    qel::logMessage("network: the server sent %s; its link is closed and the next waits longer",
                    what);
}

bool TaskSocketMng::admitTexts(std::size_t& count) {
    const std::int64_t now = nowSeconds();
    if (now - textWindowStart_ >= kTextWindowSeconds || now < textWindowStart_) {
        textWindowStart_ = now;
        textsInWindow_ = 0;
    }
    const std::size_t room = kTextsPerWindow - textsInWindow_;
    const bool fits = count <= room;
    count = std::min(count, room);
    textsInWindow_ += count;
    return fits;
}

void TaskSocketMng::takeReply(std::int64_t id, bool tooManyTexts) {
    if (!opened_) return;
    --pending_;
    if (id > 0) lastId_ = id;
    if (tooManyTexts || floodsPackets()) {
        closeFlooding(tooManyTexts ? "more texts than the message log takes"
                                   : "more packets than requests");
    } else if (pending_ < 1) {
        disconnect();
    }
}

void TaskSocketMng::onReplyLastId(qel::RecvPacket& packet) {
    const std::int64_t id = packet.readI64();
    if (packet.overrun()) return;
    takeReply(id, false);
}

void TaskSocketMng::onReplyMessages(qel::RecvPacket& packet) {
    const std::int64_t id = packet.readI64();
    const std::uint32_t count = packet.readU32();
    std::vector<std::string> texts;
    // Each message takes at least 8 bytes, so a count the payload cannot
    // hold ends at the first missing one.
    for (std::uint32_t i = 0; i < count && !packet.overrun(); ++i) {
        std::string text = packet.readText();
        packet.skip(4);
        packet.readText();
        texts.push_back(std::move(text));
    }
    if (packet.overrun()) return;
    std::size_t kept = texts.size();
    const bool fits = admitTexts(kept);
    texts.resize(kept);
    takeReply(id, !fits);
    for (const std::string& text : texts) NetworkTextBuffer::instance().add(text);
}
