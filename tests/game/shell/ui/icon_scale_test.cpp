// Icons: a chip scaled from the chip size to the icon size, filtered only
// when that changes its size.
#include "game/shell/ui/icon_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/render/sprite_desc.h"
#include "game/shell/settings.h"

namespace {

// setIconScale sets each scale to icon side over chip side, 32 / 16 = 2 or 8 / 16 = 0.5. It
// replaces the sprite's state word with kScaledStateWord when either scale is not 1; at 1 the word
// it came with, here 1, is kept.
TEST(IconScale, ScalesChipsToIconsAndFiltersOnlyWhenScaled) {
    struct Case {
        std::uint32_t chipW, chipH, iconW, iconH;
        float scaleX, scaleY;
        std::uint32_t stateWord;
    } cases[] = {
        {16, 16, 16, 16, 1.0f, 1.0f, 1},  // the word it had
        {16, 16, 32, 32, 2.0f, 2.0f, ui_icon::kScaledStateWord},
        {16, 16, 16, 8, 1.0f, 0.5f, ui_icon::kScaledStateWord},
        {0, 16, 4, 16, 4.0f, 1.0f, ui_icon::kScaledStateWord},  // a chip side of 0 counts as 1
    };
    for (const Case& c : cases) {
        CHIP_WIDTH = c.chipW;
        CHIP_HEIGHT = c.chipH;
        ICON_WIDTH = c.iconW;
        ICON_HEIGHT = c.iconH;
        qel::SpriteDesc sprite;
        sprite.stateWord = 1;
        ui_icon::setIconScale(sprite);
        EXPECT_FLOAT_EQ(sprite.scaleX, c.scaleX) << c.chipW << " " << c.iconW;
        EXPECT_FLOAT_EQ(sprite.scaleY, c.scaleY) << c.chipH << " " << c.iconH;
        EXPECT_EQ(sprite.stateWord, c.stateWord) << c.iconW << "x" << c.iconH;
    }
    // Restores the chip and icon sizes the loop changed.
    resetSettings();
}

}  // namespace

// chipPixel multiplies a chip index by a chip size and saturates at the int32 limits. 3 x 16 = 48
// and -2 x 16 = -32 fit, while 1e9 x 16 and -1e9 x 24 end at the largest and smallest int32.
TEST(IconScale, AChipFarOffTheSheetIsClampedThereInsteadOfOverflowing) {
    const struct {
        std::int32_t chip;
        std::uint32_t size;
        std::int32_t pixel;
    } kCases[] = {
        {3, 16, 48},
        {-2, 16, -32},
        {1000000000, 16, std::numeric_limits<std::int32_t>::max()},
        {-1000000000, 24, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<std::int32_t>::max(), 0xFFFFFFFFu,
         std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ui_icon::chipPixel(c.chip, c.size), c.pixel) << c.chip << " x " << c.size;
}
