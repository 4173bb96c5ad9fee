#include "engine/system/sys_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/core/clock.h"
#include "engine/core/sys_memory.h"
#include "engine/core/thread.h"
#include "engine/file/file.h"
#include "engine/input/sys_input.h"
#include "engine/render/data_only/sys_light.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render.h"
#include "engine/resource/sys_resource.h"
#include "engine/sound/sys_sound.h"
#include "engine/system/message_box.h"
#include "engine/system/window.h"
#include "engine/task/sys_scene.h"
#include "engine/task/sys_task.h"

namespace qel {
namespace {

using S = SysMain::Slot;

constexpr S kInitOrder[] = {S::kSlotResource, S::kSlotInput,  S::kSlotTask, S::kSlotCamera,
                            S::kSlotLight,    S::kSlotRender, S::kSlotSound};
// Input is updated first, apart, so that a quit it brings stops the frame.
constexpr S kUpdateOrder[] = {S::kSlotTask,  S::kSlotMemory, S::kSlotResource, S::kSlotCamera,
                              S::kSlotLight, S::kSlotRender, S::kSlotSound};
// The task tree and then the render subsystem follow, apart.
constexpr S kDrawOrder[] = {S::kSlotInput, S::kSlotResource, S::kSlotCamera, S::kSlotLight,
                            S::kSlotSound};
constexpr S kLostOrder[] = {S::kSlotInput, S::kSlotTask,   S::kSlotResource, S::kSlotCamera,
                            S::kSlotLight, S::kSlotRender, S::kSlotMemory,   S::kSlotSound};
// Not the task tree: it hears of the reset at its next draw.
constexpr S kResetOrder[] = {S::kSlotInput,  S::kSlotResource, S::kSlotCamera, S::kSlotLight,
                             S::kSlotRender, S::kSlotMemory,   S::kSlotSound};
constexpr S kTermOrder[] = {S::kSlotSound, S::kSlotRender, S::kSlotCamera,  S::kSlotLight,
                            S::kSlotTask,  S::kSlotInput,  S::kSlotResource};

const char* deviceErrorText(DeviceError error) {
    switch (error) {
        case DeviceError::OutOfVideoMemory:
            return "Direct3D が処理を行うのに十分なディスプレイ メモリがない。";
        case DeviceError::NotAvailable:
            return "このデバイスは、問い合わせたテクニックをサポートしていない。";
        case DeviceError::InvalidCall:
            return "メソッドの呼び出しが無効である。たとえば、メソッドのパラメータに無効な値が設定"
                   "さ"
                   "れている場合などである。";
        default:
            return "不明なエラー";
    }
}

bool createSceneManager() {
    return SysScene::create() != nullptr;
}

}  // namespace

SysMain& SysMain::instance() {
    static SysMain app;
    return app;
}

SysMain::SysMain() : clock_(&Clock::system()) {
    if (!SysMemory::instance().init()) std::exit(-1);
    slots_[kSlotInput] = &SysInput::instance();
    slots_[kSlotTask] = &SysTask::instance();
    slots_[kSlotMemory] = &SysMemory::instance();
    slots_[kSlotResource] = &SysResource::instance();
    slots_[kSlotCamera] = &SysCamera::instance();
    slots_[kSlotLight] = &SysLight::instance();
    slots_[kSlotRender] = &SysRender::instance();
    slots_[kSlotSound] = &SysSound::instance();
}

SysMain::~SysMain() = default;

void SysMain::setClock(Clock* clock) {
    clock_ = clock ? clock : &Clock::system();
    timer_.setClock(clock_);
}

template <class Op>
void SysMain::forEach(const Slot* order, std::size_t count, bool withAdded, Op op) {
    for (std::size_t i = 0; i < count; ++i) {
        if (SysBase* s = slots_[order[i]]) op(*s);
    }
    if (withAdded) {
        for (SysBase* s : added_) op(*s);
    }
}

int SysMain::run(const StartParams& params) {
    quit_ = false;
    systemQuit_ = false;
    systemQuitForced_ = false;
    systemQuitWaited_ = 0;
    deviceState_ = kDeviceOk;
    pictureShown_ = false;
    if (!startPlatform(params)) {
        shutdownPlatform();
        return 0;
    }
    auto* thread = new Thread(&SysMain::gameThreadEntry, this, false);
    if (!thread || !thread->isValid()) {
        delete thread;
        term();
        shutdownPlatform();
        return 0;
    }
    windowLoop();
    // The game thread may still show a message box on its way out.
    while (!thread->waitDone(std::chrono::milliseconds(10))) MessageBox::servePending();
    delete thread;
    term();
    shutdownPlatform();
    return 1;
}

bool SysMain::startPlatform(const StartParams& params) {
    title_ = params.title ? params.title : "";
    // A box handed over from the game thread wakes the window thread.
    MessageBox::setMainThread([this] {
        if (backend_) backend_->wake();
    });
    // The debug console flag is accepted and ignored: the game leaves it off.
    if ((params.flags & kStartSingleInstance) && instanceLock_) {
        if (!instanceLock_->acquire(params.mutexName ? params.mutexName : "", lockDirectory_)) {
            std::string text;
            if (instanceLock_->isHeldElsewhere()) {
                text = kSecondCopyText;
                if (const std::string place = instanceLock_->place(); !place.empty())
                    text += "\n" + std::string(kSecondCopyPlace) + place;
            } else {
                // Running unguarded would let a second copy overwrite this
                // one's saves, so any failure to lock refuses the start.
                text = kNoLockText;
                if (const std::string file = instanceLock_->lockFile(); !file.empty())
                    text += "\n" + std::string(kNoLockFile) + file;
                if (const std::string why = instanceLock_->failure(); !why.empty())
                    text += "\n" + std::string(kNoLockReason) + why;
            }
            MessageBox::show(text.c_str(), title_.c_str());
            return false;
        }
        // Saves go to the folder the lock holds, by its descriptor: moved,
        // relinked or replaced while this copy runs, it stays the folder
        // written, and no second copy ever writes it. Going by the name
        // instead could, so a folder that cannot be held refuses the start.
        if (const int folder = instanceLock_->folderHandle();
            folder >= 0 && !File::holdTree(lockDirectory_, folder)) {
            const std::string text = std::string(kNoLockText) + "\n" + kNoLockReason + kNoLockHold +
                                     instanceLock_->place();
            instanceLock_->release();
            MessageBox::show(text.c_str(), title_.c_str());
            return false;
        }
    }
    if (!window_) window_ = &Window::instance();
    if (!backend_) return false;
    window_->bindQuitFlag(&quit_);
    if (!window_->create(params, backend_)) return false;
    if (!createDevice(params)) return false;
    timer_.setRate(params.framesPerSecond);
    timer_.restart();
    timer_.resetSchedule(0);
    if (auto* input = classCast<SysInput>(slots_[kSlotInput])) {
        input->readFrom(inputSource_ ? inputSource_ : backend_);
        input->setFrameRate(params.framesPerSecond);
    }
    return init();
}

bool SysMain::createDevice(const StartParams& params) {
    const DeviceFactory& factory = deviceFactory_;
    DeviceError firstError = DeviceError::None;
    for (int attempt = 0; factory && attempt < kAttemptCount; ++attempt) {
        CreatedDevice made = factory(attempt, params.width, params.height);
        if (made.device) {
            device_ = std::move(made.device);
            shareDevice(device_.get());
            return true;
        }
        if (attempt == 0) firstError = made.error;
    }
    char text[256];
    std::snprintf(text, sizeof text, "ビデオカードの初期化に失敗しました。\n%s",
                  deviceErrorText(firstError));
    MessageBox::show(text, title_.c_str());
    return false;
}

bool SysMain::init() {
    {
        ScopedLock lock(gameLock_);
        shuttingDown_ = false;
    }
    // The global locale stays "C": text is Shift-JIS by explicit conversion,
    // and the script language's number parsing must not change.
    bool ok = true;
    forEach(kInitOrder, std::size(kInitOrder), false, [&](SysBase& s) { ok = ok && s.init(); });
    if (!ok) return false;
    SceneHook scene = sceneHook_ ? sceneHook_ : &createSceneManager;
    if (!scene()) return false;
    return gameInitHook_ ? gameInitHook_() : true;
}

void SysMain::term() {
    if (gameShutdownHook_) gameShutdownHook_();
    // The list is taken under the game lock, and from then on nothing joins
    // it: a thread adding one now (the boot loader) shuts its own down.
    // Their terms run outside the lock, so one that waits for that thread
    // cannot wait on the lock as well.
    decltype(added_) added;
    {
        ScopedLock lock(gameLock_);
        shuttingDown_ = true;
        added.swap(added_);
    }
    for (SysBase* s : added) s->term();
    decltype(added_)().swap(added);
    forEach(kTermOrder, std::size(kTermOrder), false, [](SysBase& s) { s.term(); });
}

bool SysMain::update() {
    ++frameCounter_;
    keepPicture_ = false;
    if (frameLimit_ != 0 && frameCounter_ > frameLimit_) quit_ = true;
    if (window_) window_->update();
    if (SysBase* input = slots_[kSlotInput]) input->update();
    followSystemQuit();
    if (quit_) return false;
    forEach(kUpdateOrder, std::size(kUpdateOrder), true, [](SysBase& s) { s.update(); });
    return !quit_;
}

bool SysMain::isQuitAsked() const {
    if (quit_ || systemQuit_ || (systemQuitPoll_ && systemQuitPoll_())) return true;
    return window_ && (window_->isDisplayLost() || window_->isCloseRequested());
}

void SysMain::followSystemQuit() {
    if (!systemQuit_ && window_ && window_->isDisplayLost()) {
        // The game ends as at a quit signal, saying why; an exit code the
        // game set first (a failure) stands.
        int none = 0;
        exitCode_.compare_exchange_strong(none, kDisplayLostExitCode);
        systemQuit_ = true;
    }
    if (!systemQuit_ && systemQuitPoll_ && systemQuitPoll_()) systemQuit_ = true;
    if (!systemQuit_ || quit_) return;
    // Asked before the frame's updates: a ready game is between turns.
    if (!systemQuitReady_ || systemQuitReady_()) {
        quit_ = true;
    } else if (++systemQuitWaited_ >= kSystemQuitFrames) {
        systemQuitForced_ = true;
        quit_ = true;
    }
}

void SysMain::draw() {
    forEach(kDrawOrder, std::size(kDrawOrder), true, [](SysBase& s) { s.draw(); });
    // The first draw after a reset brings the task tree the news instead.
    SysBase* task = slots_[kSlotTask];
    int expected = kDeviceResetDone;
    if (deviceState_ == kDeviceOk) {
        if (task) task->draw();
    } else if (deviceState_.compare_exchange_strong(expected, kDeviceOk) && task) {
        task->onResetDevice();
    }
    if (SysBase* render = slots_[kSlotRender]) render->draw();
}

void SysMain::drawUnseen() {
    forEach(kDrawOrder, std::size(kDrawOrder), true, [](SysBase& s) { s.drawUnseen(); });
    if (SysBase* task = slots_[kSlotTask]) task->drawUnseen();
    if (SysBase* render = slots_[kSlotRender]) render->drawUnseen();
}

bool SysMain::drawingQueued() const {
    const auto* render = classCast<SysRender>(slots_[kSlotRender]);
    return render && (render->sortedQueue().count() != 0 || render->unsortedQueue().count() != 0);
}

void SysMain::renderFrame() {
    if (!device_) return;
    // Nobody sees the frame: its picture is left out, but drawing that its
    // update queued (a script writing into a window's picture) is carried
    // out in its own frame, where its order among the frames' drawing
    // keeps the pictures as they would be.
    const bool seen = !window_ || window_->isShowing();
    const bool queued = drawingQueued();
    // A picture kept is the last one handed over, which the device still
    // puts back into the back buffer when it is read (a screenshot).
    const bool mayKeep = seen && pictureShown_ && deviceState_ == kDeviceOk && !queued;
    const bool keep = keepPicture_ && mayKeep;
    keepPicture_ = false;
    // Or the frame, drawn, finds it changes nothing.
    bool unchanged = false;
    if ((seen || queued) && !keep) {
        auto* render = classCast<SysRender>(slots_[kSlotRender]);
        if (render) {
            render->setTrackPictures(keepUnchanged_);
            if (keepUnchanged_ && mayKeep) render->allowKeeping();
        }
        draw();
        unchanged = render && render->keptPicture();
    } else {
        drawUnseen();
    }
    if (throttled_) {
        // Frames nobody sees run in bursts, one sleep for each burst: the
        // game keeps its frames per second and wakes a sixth as often.
        if (!seen && ++unseenInBurst_ < kUnseenBurst) {
            timer_.advance();
        } else {
            unseenInBurst_ = 0;
            timer_.wait();
        }
    }
    // Frames left out as unchanged still wake the window thread, one in
    // six (ten times a second): it looks at the window and the display (a
    // lost display is seen there while a box is up), only with nothing to
    // compare or present.
    if (unchanged && backend_ && ++unchangedFrames_ % kUnseenBurst == 0) backend_->wake();
    if (seen && backend_ && !keep && !unchanged) {
        // The back buffer's pixels go to the window as they are and it
        // takes a free buffer in their place; the device puts the frame back
        // only if the next one draws on it before clearing all of it.
        const Rect frame = device_->handOverBackBuffer(handOver_);
        backend_->postFrame(handOver_, frame.width(), frame.height());
    }
    pictureShown_ = seen && backend_ != nullptr;
    if (device_->status() != DeviceStatus::Ok) {
        // The window thread resets it; a frame nobody sees posted nothing
        // that would wake it.
        deviceState_ = kDeviceLost;
        if (backend_) backend_->wake();
    }
}

void SysMain::onResetDevice() {
    forEach(kLostOrder, std::size(kLostOrder), true, [](SysBase& s) { s.onLostDevice(); });
    if (!device_ || device_->status() != DeviceStatus::NeedsReset) return;
    if (!device_->reset()) return;
    forEach(kResetOrder, std::size(kResetOrder), true, [](SysBase& s) { s.onResetDevice(); });
    deviceState_ = kDeviceResetDone;
}

int SysMain::addSystem(SysBase* system) {
    if (!system) return -1;
    if (!system->init()) {
        quit_ = true;
        return -1;
    }
    // The boot loader adds subsystems while frames run: the list changes
    // only between frames (the lock is re-entrant for the game thread).
    ScopedLock lock(gameLock_);
    if (shuttingDown_) {
        system->term();  // too late to run: shut down, never left behind
        return -1;
    }
    try {
        if (added_.capacity() == 0) {
            added_.reserve(4);
        } else if (added_.size() == added_.capacity()) {
            added_.reserve(added_.capacity() + std::min<std::size_t>(added_.capacity(), 100));
        }
        added_.push_back(system);
    } catch (const std::bad_alloc&) {
        // No room to keep it: undo its init rather than leave it half on.
        system->term();
        quit_ = true;
        return -1;
    }
    return static_cast<int>(added_.size()) - 1;
}

void SysMain::gameThreadEntry(void* self) {
    static_cast<SysMain*>(self)->gameLoop();
}

void SysMain::gameLoop() {
    bool holding = false;
    for (;;) {
        // A lost device is the window thread's to reset; wait for it
        // without the lock, sleeping, and leave if the program ends meanwhile.
        while (deviceState_ == kDeviceLost && !quit_) clock_->sleepMilliseconds(1);
        if (deviceState_ == kDeviceLost) break;
        gameLock_.enter();
        holding = true;
        if (!update()) break;
        renderFrame();
        gameLock_.leave();
        holding = false;
    }
    if (holding) gameLock_.leave();
    requestQuit();
}

void SysMain::requestQuit() {
    quit_ = true;
    if (backend_) backend_->wake();
}

void SysMain::windowLoop() {
    while (!quit_) {
        if (!backend_->pump(*window_)) quit_ = true;
        window_->serviceRequests();
        MessageBox::servePending();
        backend_->presentPending();
        if (deviceState_ == kDeviceLost) {
            ScopedLock lock(gameLock_);
            timer_.wait();
            onResetDevice();
        } else if (!quit_) {
            // Until an event, a frame, a box or the end: everything that
            // leaves work here wakes this thread.
            backend_->waitForWork();
        }
    }
}

void SysMain::shareDevice(GraphicsDevice* device) {
    if (auto* resource = classCast<SysResource>(slots_[kSlotResource])) {
        resource->setDevice(device);
    }
    if (auto* camera = classCast<SysCamera>(slots_[kSlotCamera])) camera->setDevice(device);
    if (auto* render = classCast<SysRender>(slots_[kSlotRender])) render->setDevice(device);
}

void SysMain::shutdownPlatform() {
    MessageBox::setMainThread();
    shareDevice(nullptr);
    device_.reset();
    if (window_) window_->detachMenu();
    if (backend_) backend_->destroy();
    if (instanceLock_) instanceLock_->release();
}

}  // namespace qel
