// A texture: a surface read from a picture file (power-of-two sides), or a
// render target's (see ResTarget).
//
// Each texture carries a digest of what its pixels hold, so a frame can tell
// that it would draw nothing new (SysRender). Kept true: whatever changes
// the pixels changes the digest. A load, a fill, a lost or reset device give
// a value no other texture ever had; the renderer sets a render target's
// from what a frame drew into it; and forgetContents renews every
// texture's at once (pixels changed by something that could not say where).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/gfx/surface.h"
#include "engine/resource/res_base.h"

namespace qel {

class ResTexture : public ResBase {
public:
    QEL_CLASS(ResTexture, ResBase, Pool::Resources);

    // Adopts the surface only while the texture holds none (each texture
    // has exactly one loader); width and height become its size.
    void attach(SurfacePtr surface);

    // Null until loaded (and for a render target while the device is lost).
    const SurfacePtr& getSurface() const { return surface_; }
    // The surface's size; a render target keeps its requested size.
    std::uint32_t getWidth() const { return width_; }
    std::uint32_t getHeight() const { return height_; }
    std::uint32_t getColorKey() const { return colorKey_; }
    void setColorKey(std::uint32_t key) { colorKey_ = key; }

    // The digest of the pixels (never 0); any thread.
    std::uint64_t content() const;
    // The renderer's: the pixels are now what this digest describes.
    void setContent(std::uint64_t digest);
    // The pixels changed in a way nobody describes: a value never seen.
    void renewContent();
    // Every texture's pixels (and the back buffer's) are to be taken as
    // unknown; contentEpoch counts the times.
    static void forgetContents();
    static std::uint64_t contentEpoch();
    // A digest no pixels had before: for pixels nobody knows.
    static std::uint64_t unknownContent() { return freshContent(); }

protected:
    SurfacePtr surface_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t colorKey_ = 0;

private:
    static std::uint64_t freshContent();

    // Set with the epoch it holds for; from another epoch it is unknown.
    mutable std::atomic<std::uint64_t> content_{freshContent()};
    mutable std::atomic<std::uint64_t> contentEpoch_{0};
};

}  // namespace qel
