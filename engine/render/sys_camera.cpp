/*
 * Keeps a fixed array of owned viewport slots, each paired with a MethodViewport command built
 * once that points back at this system and its slot. draw queues the command of every occupied
 * slot under that viewport's key. When the render system runs a command, applyViewport applies the
 * viewport with the current shader and records the slot that currentCamera reads. setDevice must
 * come before init, which builds the back-buffer target once plus the default viewport and its
 * camera; term deletes everything the system owns.
 */
#include "engine/render/sys_camera.h"

#include <atomic>

#include "engine/core/report.h"
#include "engine/gfx/graphics_device.h"
#include "engine/render/data_only/camera.h"
#include "engine/render/shader_base.h"
#include "engine/render/sys_render.h"
#include "engine/render/viewport.h"
#include "engine/resource/render_target.h"

namespace qel {
namespace {

// Shared by every setViewport call, so the shared-key message goes out once, not once per
// offending call.
std::atomic<bool> g_reportedSharedKey{false};

}  // namespace

void SysCamera::MethodViewport::execute() {
    owner->applyViewport(slot);
}

// Always true, so SysRender::describe treats this command as a viewport change; the viewport
// handed out may be null for an emptied slot.
bool SysCamera::MethodViewport::appliesViewport(Viewport*& viewport) const {
    viewport = owner->getViewport(slot);
    return true;
}

SysCamera& SysCamera::instance() {
    static SysCamera system;
    return system;
}

SysCamera::SysCamera() {
    // Each command's owner and slot are fixed here, so the pointers draw queues stay valid every
    // frame without allocating.
    for (int i = 0; i < kViewportSlots; ++i) {
        commands_[i].owner = this;
        commands_[i].slot = i;
    }
}

SysCamera::~SysCamera() {
    term();
}

bool SysCamera::init() {
    // Until a viewport command runs, currentCamera returns null.
    currentSlot_ = -1;
    if (!device_) return false;
    // A repeated init reuses the back-buffer target; only term deletes it.
    if (!backBuffer_) {
        backBuffer_ = new ResTarget();
        if (!backBuffer_) return false;
        backBuffer_->attachBackBuffer(*device_);
        backBufferHandle_ = new RenderTarget(backBuffer_);
        if (!backBufferHandle_) return false;
    }
    // A zero-size rectangle: SysRender::describeViewport counts a size of 0 as covering the whole
    // side.
    auto* viewport = new Viewport(Viewport::Rect{}, 2, 4, nullptr, 0.0f, 1.0f);
    if (!viewport) return false;
    // setViewport stamps the viewport's slot, which the camera copies below, so this call must
    // come first.
    setViewport(0, viewport);
    viewport->setClear(2, kClearTarget | kClearZBuffer | kClearStencil, kDefaultClearColor, 1.0f,
                       0);
    const Surface& back = device_->backBuffer();
    // Aspect ratio of the back buffer, for example 1280 by 720 gives about 1.78.
    auto* camera = new Camera(static_cast<float>(back.width()) / static_cast<float>(back.height()));
    if (!camera) return false;
    viewport->setCamera(camera);
    camera->slot = viewport->slot;
    return true;
}

void SysCamera::term() {
    for (Viewport*& viewport : viewports_) {
        delete viewport;
        viewport = nullptr;
    }
    delete backBufferHandle_;
    backBufferHandle_ = nullptr;
    delete backBuffer_;
    backBuffer_ = nullptr;
    // Reset so currentCamera cannot reach a viewport deleted above.
    currentSlot_ = -1;
}

void SysCamera::draw() {
    SysRender& render = SysRender::instance();
    for (int i = 0; i < kViewportSlots; ++i) {
        // Empty slots queue nothing, so their commands never run.
        if (viewports_[i]) render.queue(viewports_[i]->getKey(), &commands_[i]);
    }
}

void SysCamera::onLostDevice() {
    if (backBuffer_) backBuffer_->onLostDevice();
}

void SysCamera::onResetDevice() {
    if (backBuffer_) backBuffer_->onResetDevice();
}

void SysCamera::setViewport(int slot, Viewport* viewport) {
    // An out-of-range slot leaves the passed viewport with the caller, undeleted.
    if (slot < 0 || slot >= kViewportSlots) return;
    // Setting the same pointer again keeps it alive.
    if (viewports_[slot] != viewport) delete viewports_[slot];
    viewports_[slot] = viewport;
    if (!viewport) return;
    viewport->slot = slot;
    for (int i = 0; i < kViewportSlots; ++i) {
        // Only other occupied slots are compared; the scan stops at the first match.
        if (i != slot && viewports_[i] && viewports_[i]->getKey() == viewport->getKey()) {
            reportOnce(g_reportedSharedKey,
                       "viewports: two slots share one order and pass; their drawing interleaves");
            break;
        }
    }
}

// The caller now owns the returned viewport; term will not delete it.
Viewport* SysCamera::removeViewport(int slot) {
    if (slot < 0 || slot >= kViewportSlots) return nullptr;
    Viewport* viewport = viewports_[slot];
    viewports_[slot] = nullptr;
    return viewport;
}

Viewport* SysCamera::getViewport(int slot) const {
    return slot >= 0 && slot < kViewportSlots ? viewports_[slot] : nullptr;
}

bool SysCamera::viewportKeyOf(int slot, std::uint32_t& key) const {
    // Checked before getViewport, which would return null for this index.
    if (slot == kUnsortedViewport) {
        key = kUnsortedKey;
        return true;
    }
    const Viewport* viewport = getViewport(slot);
    if (!viewport) return false;
    key = viewport->getKey();
    return true;
}

void SysCamera::applyViewport(int slot) {
    Viewport* viewport = getViewport(slot);
    ShaderBase* shader = SysRender::instance().currentShader();
    if (viewport && device_ && shader) viewport->apply(*device_, *shader);
    // The slot becomes current even when nothing was applied for lack of a viewport, device or
    // shader.
    currentSlot_ = slot;
}

const Camera* SysCamera::currentCamera() const {
    const Viewport* viewport = getViewport(currentSlot_);
    return viewport ? viewport->getCamera() : nullptr;
}

}  // namespace qel
