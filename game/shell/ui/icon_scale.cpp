/*
 * Draws chips from the chip sheet as icons: chipPixel finds a chip's source pixel without
 * overflow, setIconScale sizes the sprite to the icon, and queueChip joins the two into one queued
 * sprite.
 */
#include "game/shell/ui/icon_scale.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/render/sprite_desc.h"
#include "engine/render/sys_render_sprite.h"
#include "game/shell/settings.h"
#include "game/shell/ui/target_view.h"

namespace ui_icon {

// The product is formed in 64 bits and clamped: chip 3 on a 32-pixel size gives 96, while chip
// 2^30 gives INT32_MAX instead of wrapping.
std::int32_t chipPixel(std::int32_t chip, std::uint32_t size) {
    const std::int64_t pixel = static_cast<std::int64_t>(chip) * size;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        pixel, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void setIconScale(qel::SpriteDesc& sprite) {
    sprite.scaleX =
        static_cast<float>(ICON_WIDTH) / static_cast<float>(std::max<std::uint32_t>(CHIP_WIDTH, 1));
    sprite.scaleY = static_cast<float>(ICON_HEIGHT) /
                    static_cast<float>(std::max<std::uint32_t>(CHIP_HEIGHT, 1));
    // When the chip and icon sizes match, the sprite keeps the state word that set gave it.
    if (sprite.scaleX != 1.0f || sprite.scaleY != 1.0f) sprite.stateWord = kScaledStateWord;
}

void queueChip(qel::ResTexture* chips, int viewport, Point chip, float x, float y, float anchorY,
               Color colour) {
    if (!chips) return;
    qel::SpriteDesc sprite;
    sprite.set(chips, x, y, chipPixel(chip.x, CHIP_WIDTH), chipPixel(chip.y, CHIP_HEIGHT),
               static_cast<std::int32_t>(CHIP_WIDTH), static_cast<std::int32_t>(CHIP_HEIGHT), 0,
               0.0f, anchorY, 1.0f, 1.0f, 0.0f, colour, target_view::kSourceOver, false);
    setIconScale(sprite);
    qel::SysRenderSprite::instance().draw(sprite, viewport);
}

}  // namespace ui_icon
