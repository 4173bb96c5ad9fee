/*
 * Builds surfaces whose sides are raised to at least 1, with storage of exactly width times height
 * words, and holds the writes that cover every word at once. Only the colourless constructor marks
 * a surface blank; fill and exchangePixels end blankness because they replace every word.
 */
#include "engine/gfx/surface.h"

#include <algorithm>

namespace qel {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give an inverted result, e.g. {0,0,4,4} and {5,0,8,4} give left
    // 5 past right 4, so one all-zero rectangle stands for every empty overlap.
    if (r.empty()) return Rect{};
    return r;
}

Surface::Surface(int width, int height, PixelFormat format)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      format_(format),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      blank_(true) {}

Surface::Surface(int width, int height, PixelFormat format, std::uint32_t word)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      format_(format),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), word) {}

void Surface::fill(std::uint32_t argb) {
    blank_ = false;
    std::fill(pixels_.begin(), pixels_.end(), argb | forcedAlpha());
}

bool Surface::exchangePixels(PixelWords& other) {
    if (other.size() != pixels_.size()) return false;
    blank_ = false;
    pixels_.swap(other);
    return true;
}

}  // namespace qel
