/*
 * Keeps the program's one main window over a WindowBackend. create copies the start parameters,
 * makes the window and shows it; the on* handlers take the backend's events, recording state or
 * passing wheel and text input on. Other threads post requests, which serviceRequests runs later,
 * and hand close, maximise and restore to update, which calls the game's callbacks. Three locks
 * guard what crosses threads: the menu, the close state and the request queue.
 */
#include "engine/system/window.h"

#include <cstring>

#include "engine/file/string_util.h"
#include "engine/input/input_ime.h"
#include "engine/input/sys_input.h"
#include "engine/system/window_menu_base.h"

namespace qel {
namespace {

void wheelToInput(int delta) {
    SysInput::instance().addWheelDelta(delta);
}

// Hooked into InputIME; it does nothing until a backend is set.
void switchTextInput(bool on) {
    if (WindowBackend* backend = Window::instance().backend()) backend->setTextInput(on);
}

}  // namespace

Window::Window() : wheelHandler_(&wheelToInput) {}

// The window owns the attached menu.
Window::~Window() {
    delete menu_;
}

Window& Window::instance() {
    static Window window;
    return window;
}

// The size, flags and title are kept even when there is no backend or creation fails; backend_ is
// set only after the backend has created the window.
bool Window::create(const StartParams& params, WindowBackend* backend) {
    width_ = params.width;
    height_ = params.height;
    fullscreen_ = params.flags & kStartFullscreen;
    letterbox_ = params.flags & kStartLetterbox;
    setTitle(params.title);
    if (!backend) return false;
    WindowDesc desc;
    desc.title = title_;
    desc.width = width_;
    desc.height = height_;
    desc.fullscreen = fullscreen_;
    desc.maximizeBox = params.flags & kStartMaximizeBox;
    desc.vsync = params.flags & kStartVsync;
    if (!backend->create(desc)) return false;
    backend_ = backend;
    // A new window is seen until the system says otherwise.
    minimized_ = false;
    hidden_ = false;
    displayLost_ = false;
    InputIME::setSwitchHook(&switchTextInput);
    // That path does not call show() here.
    if (params.flags & kStartFullscreenWindow) {
        setFullscreenWindow(true);
    } else {
        backend_->show();
    }
    updateLetterbox();
    return true;
}

void Window::setTitle(const char* title) {
    setTitle(title, nullptr);
}

// Copies at most kTitleCapacity bytes without splitting a two-byte character; a lead byte followed
// by the terminator is dropped. With capacity 4 and "abc" followed by a two-byte character, it
// stops at n = 3. A null title gives an empty one. caption, when given, is shown instead, while
// title_ keeps the title.
void Window::setTitle(const char* title, const char* caption) {
    std::size_t n = 0;
    if (title) {
        while (n < kTitleCapacity && title[n]) {
            std::size_t step = isSjisLead(static_cast<unsigned char>(title[n])) ? 2 : 1;
            if (n + step > kTitleCapacity || (step == 2 && !title[n + 1])) break;
            n += step;
        }
        std::memcpy(title_, title, n);
    }
    title_[n] = '\0';
    if (backend_) backend_->setTitle(caption ? caption : title_);
}

// The largest box of the frame's shape centred in the client area, as left, top, right, bottom.
// Frame 640×480 in client 1920×1080: 1.333 < 1.778, box width 1080 × 1.333 = 1440, left (1920 −
// 1440) / 2 = 240, giving {240, 0, 1680, 1080}. Equal shapes or a non-positive size give the whole
// client area.
WindowRect Window::computeLetterbox(int frameWidth, int frameHeight, int clientWidth,
                                    int clientHeight) {
    WindowRect r{0, 0, clientWidth, clientHeight};
    if (frameWidth <= 0 || frameHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return r;
    float target = static_cast<float>(frameWidth) / static_cast<float>(frameHeight);
    float client = static_cast<float>(clientWidth) / static_cast<float>(clientHeight);
    if (target < client) {
        auto boxWidth = static_cast<std::int32_t>(clientHeight * static_cast<double>(target));
        auto left = static_cast<std::int32_t>((clientWidth - boxWidth) * 0.5);
        r = {left, 0, left + boxWidth, clientHeight};
    } else if (target > client) {
        auto boxHeight = static_cast<std::int32_t>(clientWidth / static_cast<double>(target));
        auto top = static_cast<std::int32_t>((clientHeight - boxHeight) * 0.5);
        r = {0, top, clientWidth, top + boxHeight};
    }
    return r;
}

void Window::updateLetterbox() {
    if (!backend_) return;
    int w = 0;
    int h = 0;
    backend_->clientSize(w, h);
    // Always worked out; it is presented to only when letterboxing is on.
    letterboxRect_ = computeLetterbox(width_, height_, w, h);
    // A window that is merely resized keeps the frame's shape as well: a
    // stretched picture is never what the player wants.
    presentRect_ = letterbox_ ? letterboxRect_ : WindowRect{0, 0, w, h};
    backend_->setPresentRect(presentRect_);
}

void Window::setFullscreenWindow(bool on) {
    fullscreenWindow_ = on;
    if (backend_) backend_->setFullscreenWindow(on);
    updateLetterbox();
}

void Window::requestQuit() {
    if (quitFlag_) *quitFlag_ = true;
}

// With a close callback the close waits for update to ask the game; without one the program quits
// at once. The lock keeps closeWatch_ calls in order with update's.
void Window::onCloseRequest() {
    ScopedLock lock(closeLock_);
    if (closeWatch_) closeWatch_(true);
    if (closeCallback_) {
        closeRequested_ = true;
    } else {
        requestQuit();
    }
}

void Window::onMaximize() {
    // Maximised straight from the task bar: no longer minimised.
    minimized_ = false;
    // Maximising becomes the full-screen window; update then tells the game.
    if (fullscreenWindow_) return;
    setFullscreenWindow(true);
    maximizeRequested_ = true;
}

void Window::onMinimize() {
    minimized_ = true;
}

void Window::onRestore() {
    // Coming back from the task bar keeps the full-screen window.
    if (minimized_) {
        minimized_ = false;
        return;
    }
    if (!fullscreenWindow_) return;
    setFullscreenWindow(false);
    restoreRequested_ = true;
}

void Window::onResize(int, int) {
    updateLetterbox();
}

void Window::onActivate(bool) {}

void Window::onShown(bool shown) {
    hidden_ = !shown;
}

void Window::onDisplayLost() {
    displayLost_ = true;
    ScopedLock lock(closeLock_);
    if (closeWatch_) closeWatch_(true);
}

void Window::onWheel(int delta) {
    if (wheelHandler_) wheelHandler_(delta);
}

void Window::onTextCommit(const char* sjis) {
    InputIME::instance().commit(sjis);
}

void Window::onTextComposition(std::string_view sjis, int cursorByte) {
    InputIME::instance().setComposition(sjis, cursorByte);
}

void Window::onTextKey(int code) {
    InputIME::instance().key(static_cast<InputIME::Code>(code));
}

void Window::onMenuShortcut(int index) {
    ScopedLock lock(menuLock_);
    if (!menu_ || !menuBar_) return;
    // Indexes with no item (negative ids) are ignored.
    std::int32_t id = menuBar_->itemIdAt(index);
    if (id >= 0) menu_->dispatch(id);
}

void Window::update() {
    WindowMenuBase* menu = nullptr;
    // Read before the commands run; a change means a command replaced or detached the menu.
    std::uint32_t generation = menuGeneration_;
    std::vector<std::int32_t> ids;
    {
        ScopedLock lock(menuLock_);
        menu = menu_;
        if (menu) ids = menu->takeCommands();
    }
    // menu_ changes only on this thread, so it stays valid while the
    // commands run without the lock, until a command itself detaches or
    // replaces it: the old menu's remaining commands go with it (counted by
    // generation, as a new menu may take the old one's address).
    for (std::int32_t id : ids) {
        if (menuGeneration_ != generation) break;
        menu->onCommand(id);
    }

    bool close = false;
    {
        ScopedLock lock(closeLock_);
        // The pending close is taken once; closeWatch_(false) reports it as taken, and true again
        // only when the game's callback agrees and the program quits. A refusing callback leaves
        // the window open.
        close = closeRequested_.exchange(false);
        if (close && closeWatch_) closeWatch_(false);
    }
    if (close && closeCallback_ && closeCallback_()) {
        if (closeWatch_) closeWatch_(true);
        requestQuit();
    }
    if (maximizeRequested_.exchange(false) && maximizeCallback_) maximizeCallback_();
    if (restoreRequested_.exchange(false) && restoreCallback_) restoreCallback_();
}

void Window::attachMenu(const ClassInfo& menuClass) {
    // Classes not derived from WindowMenuBase are ignored.
    if (!menuClass.isKindOf(WindowMenuBase::staticClassInfo())) return;
    auto* menu = classCast<WindowMenuBase>(menuClass.create());
    if (!menu) return;
    auto bar = std::make_unique<MenuBar>();
    menu->attach(this, bar.get());
    // The bar has no native form, so the client area keeps its size and the
    // letterbox stays as it is (recomputing it here, on the game thread,
    // would race the window thread that owns it).
    replaceMenu(menu, std::move(bar));
}

void Window::detachMenu() {
    replaceMenu(nullptr, nullptr);
}

void Window::replaceMenu(WindowMenuBase* menu, std::unique_ptr<MenuBar> bar) {
    WindowMenuBase* old = nullptr;
    {
        ScopedLock lock(menuLock_);
        old = menu_;
        menu_ = menu;
        menuBar_ = std::move(bar);
        ++menuGeneration_;
    }
    // Deleted outside the lock; the generation bump stops update from running the old menu's
    // remaining commands.
    delete old;
}

void Window::postRequest(Request request) {
    {
        ScopedLock lock(requestLock_);
        requests_.push_back(request);
    }
    // Wakes the window thread's wait so the request runs without waiting for another event.
    if (backend_) backend_->wake();
}

void Window::serviceRequests() {
    std::vector<Request> todo;
    {
        ScopedLock lock(requestLock_);
        // Swapped out, so the handlers run without the lock and requests posted meanwhile wait for
        // the next round.
        todo.swap(requests_);
    }
    for (Request r : todo) {
        if (r == Request::Restore) onRestore();
        if (r == Request::Close) onCloseRequest();
    }
}

}  // namespace qel
