/*
 * Starts the message-server requests for a scene. start() gives the socket client its server and
 * registers the reply handlers when the client has no system index yet, empties the network text
 * buffer, and adds the task under the scene. init() then queues a start request, and each update()
 * queues a poll once NETWORK_REQUEST_SPAN minutes have passed on TaskSocketMng's clock, unless a
 * poll already waits.
 */
#include "game/shell/net/task_net_request.h"

#include "engine/net/sys_socket_client.h"
#include "engine/task/sys_task.h"
#include "game/shell/net/network_text_buffer.h"
#include "game/shell/net/task_socket_mng.h"
#include "game/shell/settings.h"

TaskNetRequest* TaskNetRequest::start(qel::TaskBase* scene) {
    // With the network disabled no task is made, and the buffer is left as it is.
    if (!NETWORK_ENABLE) return nullptr;
    qel::SysSocketClient& client = qel::SysSocketClient::instance();
    // A negative system index means the client is not set up yet, so the server and handlers are
    // set only once.
    if (client.systemIndex() < 0) {
        client.setServer(NETWORK_SERVER.c_str(), NETWORK_PORT_SEND, NETWORK_PORT_RECV);
        TaskSocketMng::registerHandlers(client);
    }
    NetworkTextBuffer::instance().clear();
    auto* task = new TaskNetRequest();
    // When the task system refuses the task it is deleted and null is returned; the text buffer
    // stays cleared.
    if (!qel::SysTask::instance().add(task, scene)) {
        delete task;
        return nullptr;
    }
    return task;
}

bool TaskNetRequest::init() {
    TaskSocketMng::instance()->sendStartRequest();
    lastPoll_ = TaskSocketMng::nowSeconds();
    return true;
}

void TaskNetRequest::update() {
    const std::int64_t now = TaskSocketMng::nowSeconds();
    // The span is in minutes: a span of 2 waits until now minus lastPoll_ reaches 120 seconds.
    if (now - lastPoll_ < static_cast<std::int64_t>(NETWORK_REQUEST_SPAN) * 60) return;
    // One waiting poll asks for everything new: a short span (0: every
    // frame) must not pile them up while the link is down or connecting.
    TaskSocketMng* requests = TaskSocketMng::instance();
    // lastPoll_ is left unchanged here, so the check runs again on every later frame until the
    // queued poll is sent.
    if (requests->hasQueuedPoll()) return;
    requests->sendPollRequest();
    lastPoll_ = now;
}
