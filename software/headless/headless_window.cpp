/*
 * Keeps the window's state under mutex_ and the presented frame under presentMutex_, so the game,
 * window and test threads can call in at once. Frames go through the mailbox: postFrame hands a
 * frame in and wakes the window thread, and presentPending or lastFrame takes the newest one as
 * presented. Events and input come only from the setters; pump delivers the queued events and
 * waitForWork sleeps until a post or a wake sets work_. Nothing is shown or drawn anywhere; the
 * getters only report what was set.
 */
#include "software/headless/headless_window.h"

#include <utility>

namespace qel {

HeadlessWindow::HeadlessWindow() {
    // No other window takes the keyboard from this one.
    input_.foreground = true;
}

bool HeadlessWindow::create(const WindowDesc& desc) {
    std::lock_guard lock(mutex_);
    // A second create fails and leaves the first description untouched; after destroy, create
    // works again.
    if (created_) return false;
    desc_ = desc;
    // desc_.title is pointed at the owned copy, so it stays valid after the caller's string is
    // gone; a null title reads as "".
    descTitle_ = desc.title ? desc.title : "";
    desc_.title = descTitle_.c_str();
    title_ = descTitle_;
    created_ = true;
    shown_ = false;
    // Each create resets the present rect to cover the whole frame.
    presentRect_ = {0, 0, desc.width, desc.height};
    return true;
}

void HeadlessWindow::show() {
    std::lock_guard lock(mutex_);
    // Show before create leaves the window hidden.
    shown_ = created_;
}

void HeadlessWindow::setTitle(const char* sjis) {
    std::lock_guard lock(mutex_);
    title_ = sjis ? sjis : "";
}

void HeadlessWindow::setFullscreenWindow(bool on) {
    std::lock_guard lock(mutex_);
    fullscreenWindow_ = on;
}

void HeadlessWindow::clientSize(int& width, int& height) const {
    std::lock_guard lock(mutex_);
    // A size set by setClientSize wins over the created size from then on; with neither, the
    // window reports 0 by 0.
    if (clientSizeSet_) {
        width = clientWidth_;
        height = clientHeight_;
    } else if (created_) {
        width = desc_.width;
        height = desc_.height;
    } else {
        width = height = 0;
    }
}

void HeadlessWindow::setPresentRect(const WindowRect& rect) {
    std::lock_guard lock(mutex_);
    presentRect_ = rect;
}

bool HeadlessWindow::pump(WindowEventSink& sink) {
    std::vector<Event> events;
    {
        std::lock_guard lock(mutex_);
        // Before create, or after destroy, queued events stay queued and the pump reports false.
        if (!created_) return false;
        // Swapping empties the queue under the lock, so events posted while these run wait for the
        // next pump.
        events.swap(events_);
    }
    // Outside the lock: an event may post another or read the window.
    for (Event& event : events) event(sink);
    return true;
}

void HeadlessWindow::presentPending() {
    std::lock_guard lock(presentMutex_);
    takeLocked();
}

void HeadlessWindow::takeLocked() {
    // The count goes up only when the mailbox reports a frame was taken.
    if (mailbox_.take(presented_.pixels, presented_.width, presented_.height)) ++presentedCount_;
}

void HeadlessWindow::waitForWork() {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups, and resetting work_ makes the next wait block
    // again. Several posts before one wait end only that one wait.
    workCame_.wait(lock, [&] { return work_; });
    work_ = false;
    ++waits_;
}

void HeadlessWindow::wake() {
    std::lock_guard lock(mutex_);
    work_ = true;
    workCame_.notify_all();
}

void HeadlessWindow::postFrame(PixelWords& frame, int width, int height) {
    {
        std::lock_guard lock(mutex_);
        // Only the count needs mutex_; the mailbox is called outside it, and wake then takes
        // mutex_ again to set work_.
        ++posted_;
    }
    mailbox_.post(frame, width, height);
    wake();
}

void HeadlessWindow::readInput(InputSnapshot& out) {
    std::lock_guard lock(mutex_);
    out = input_;
}

void HeadlessWindow::destroy() {
    std::lock_guard lock(mutex_);
    // Queued events are kept, but pump refuses to deliver them until the window is created again.
    created_ = false;
    shown_ = false;
}

void HeadlessWindow::setTextInput(bool on) {
    std::lock_guard lock(mutex_);
    textInput_ = on;
}

void HeadlessWindow::setInput(const InputSnapshot& input) {
    std::lock_guard lock(mutex_);
    input_ = input;
}

void HeadlessWindow::postEvent(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    // Setting work_ inside the same lock as the push means a waiting window thread cannot miss the
    // event.
    work_ = true;
    workCame_.notify_all();
}

void HeadlessWindow::setClientSize(int width, int height) {
    std::lock_guard lock(mutex_);
    clientWidth_ = width;
    clientHeight_ = height;
    clientSizeSet_ = true;
}

HeadlessWindow::Frame HeadlessWindow::lastFrame() {
    std::lock_guard lock(presentMutex_);
    // Taking here lets a reader see the newest frame even before the window thread presents it;
    // the frame is returned by value.
    takeLocked();
    return presented_;
}

int HeadlessWindow::framesPosted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

int HeadlessWindow::framesPresented() const {
    std::lock_guard lock(presentMutex_);
    return presentedCount_;
}

int HeadlessWindow::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

bool HeadlessWindow::isCreated() const {
    std::lock_guard lock(mutex_);
    return created_;
}

bool HeadlessWindow::isShown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::string HeadlessWindow::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

bool HeadlessWindow::isFullscreenWindow() const {
    std::lock_guard lock(mutex_);
    return fullscreenWindow_;
}

WindowRect HeadlessWindow::presentRect() const {
    std::lock_guard lock(mutex_);
    return presentRect_;
}

bool HeadlessWindow::isTextInputOn() const {
    std::lock_guard lock(mutex_);
    return textInput_;
}

}  // namespace qel
