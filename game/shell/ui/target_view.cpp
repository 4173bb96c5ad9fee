/*
 * Makes and removes render targets bound to camera viewport slots, and loads the shared chip
 * picture. make creates the target and installs a viewport drawing into it; drop takes that
 * viewport out only while it still points at the same target.
 */
#include "game/shell/ui/target_view.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/render/sys_camera.h"
#include "engine/render/viewport.h"
#include "engine/resource/sys_resource.h"
#include "engine/system/message_box.h"
#include "game/shell/settings.h"

namespace target_view {

namespace {

// Pictures other than the title's load with opaque black as transparent.
constexpr std::uint32_t kChipColorKey = 0xFF000000u;

}  // namespace

// The slot serves as both the viewport index and its pass, with order 0.
OwnedTarget make(int slot, int width, int height, Color clearColour, qel::PixelFormat format) {
    return make(ViewportInfo(slot, 0, slot), width, height, clearColour, format);
}

OwnedTarget make(const ViewportInfo& record, int width, int height, Color clearColour,
                 qel::PixelFormat format) {
    OwnedTarget target(qel::SysResource::instance().createRenderTarget(
        static_cast<std::uint32_t>(std::max(width, 1)),
        static_cast<std::uint32_t>(std::max(height, 1)), format));
    // When the target cannot be made, the camera's slot is not touched.
    if (!target) return target;
    auto* view =
        new qel::Viewport(qel::Viewport::Rect{}, static_cast<std::uint32_t>(record.order),
                          static_cast<std::uint32_t>(record.pass), target.get(), 0.0f, 1.0f);
    view->setClear(0, qel::kClearTarget, clearColour.argb(), 1.0f, 0);
    qel::SysCamera::instance().setViewport(record.index, view);
    return target;
}

void drop(int slot, const qel::RenderTarget* target) {
    if (!target) return;
    qel::SysCamera& camera = qel::SysCamera::instance();
    // A slot already given to another target is left as it is, so dropping an old target cannot
    // remove a newer window's viewport.
    if (qel::Viewport* view = camera.getViewport(slot); view && view->getTarget() == target)
        camera.setViewport(slot, nullptr);
}

OwnedTexture chips() {
    qel::SysResource& resources = qel::SysResource::instance();
    OwnedTexture chips(
        resources.getTexture(RES_TEX_CHIP, kChipColorKey, qel::SysResource::kLoadNow));
    // Without its chips the map is flat squares: the player is told once,
    // as of any data file (the loader has logged why).
    const qel::ResTexture* texture = chips ? chips->getTexture() : nullptr;
    // The flag is static and atomic: after the first failure, no later call or thread shows the
    // box again.
    static std::atomic<bool> told{false};
    if ((!texture || texture->getState() == qel::ResBase::kFailed) && !told.exchange(true)) {
        const std::string text = std::string(kChipsFailedText) + RES_TEX_CHIP;
        qel::MessageBox::show(text.c_str(), kChipsFailedCaption);
    }
    return chips;
}

}  // namespace target_view
