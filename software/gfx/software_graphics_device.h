// The device that draws with the CPU into heap surfaces. Fast paths handle
// axis-aligned sprites, opaque copies and fills; everything else goes
// through the general triangle rasterizer. Setting the environment variable
// QEL_GFX_NO_FAST_PATHS=1 sends everything through the general path.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/gfx/graphics_device.h"
#include "software/gfx/rasterizer.h"

namespace qel {

class SoftwareGraphicsDevice final : public GraphicsDevice {
public:
    struct Created {
        std::unique_ptr<SoftwareGraphicsDevice> device;
        DeviceError error = DeviceError::None;
    };
    // A device with a back buffer of the given size, or the reason it
    // cannot exist (a size outside 1..Surface::kMaxSide, no memory).
    static Created create(int width, int height);

    Surface& backBuffer() override {
        putBackHandedOver();
        if (pending_.target == backBuffer_) flushPendingClear();
        forgetKnown(backBuffer_.get());
        return *backBuffer_;
    }
    // Keeps where the handed-over frame is and copies it back only when
    // something draws on the back buffer before a clear of all of it: a
    // frame that starts with that clear costs no copy.
    void backBufferHandedOver(const std::uint32_t* frame) override { handedOver_ = frame; }
    // Remembers what the outgoing frame's storage holds (its known clear
    // colour and drawn box) and, when a storage it remembers comes back,
    // knows the back buffer holds that again.
    Rect handOverBackBuffer(PixelWords& buffer) override;
    SurfacePtr createSurface(int width, int height, PixelFormat format) override;
    void setRenderTarget(SurfacePtr target) override;
    Surface& renderTarget() override {
        beforeDrawing();
        flushPendingClear();
        forgetKnown(target_.get());
        return *target_;
    }
    void setViewport(const Rect& rect) override;
    Rect viewport() const override { return viewport_; }
    void clear(std::uint32_t flags, std::uint32_t argb) override;
    void colorFill(Surface& surface, std::uint32_t argb) override;
    void holdClears(bool on) override {
        holdClears_ = on;
        if (!on) flushPendingClear();
    }
    void setTexture(std::shared_ptr<const Surface> texture) override;
    void setBlendMode(BlendMode mode) override { state_.blend = mode; }
    void setFilter(TextureFilter filter) override { state_.filter = filter; }
    void setAddressMode(TextureAddress address) override { state_.address = address; }
    void drawTriangles(std::span<const Vertex> vertices) override;
    void drawLine(std::span<const LinePoint> points, std::uint32_t argb) override;
    void drawText(const Font& font, int x, int y, std::string_view text,
                  std::uint32_t argb) override;

    // For tests: how many pixels the clears have filled so far.
    std::uint64_t clearedPixels() const { return clearedPixels_; }

    // For tests and benchmarks: turn the fast paths off or on.
    void setFastPathsEnabled(bool enabled) { rasterizer_.setFastPathsEnabled(enabled); }
    const Rasterizer& rasterizer() const { return rasterizer_; }

private:
    explicit SoftwareGraphicsDevice(SurfacePtr backBuffer);
    // Copies a handed-over frame back into the back buffer.
    void putBackHandedOver();
    // Before drawing into the current target: the back buffer gets its
    // frame back first.
    void beforeDrawing() {
        if (handedOver_ && target_ == backBuffer_) putBackHandedOver();
    }

    // A clear is held back until something needs the pixels it covers: an
    // opaque quad drawn next takes its rectangle out of it, so the pixels it
    // covers are written once instead of twice. The pieces are disjoint.
    struct PendingClear {
        SurfacePtr target;
        std::array<Rect, 16> pieces;
        int count = 0;
        std::uint32_t argb = 0;
    };
    // A target known to hold one colour everywhere outside `drawn` (the
    // bounding box of what was drawn since it was last cleared whole): a
    // later clear to that colour fills only `drawn`.
    struct KnownTarget {
        std::weak_ptr<Surface> surface;
        const Surface* address = nullptr;
        std::uint32_t argb = 0;
        Rect drawn;
    };
    // An opaque copy of a texture into a target that the target still
    // holds: neither the texture nor that part of the target was written
    // since, so the same quad drawn again would change no pixel.
    struct HeldCopy {
        std::weak_ptr<const Surface> source;
        const Surface* sourceAddress = nullptr;
        std::weak_ptr<Surface> target;
        const Surface* targetAddress = nullptr;
        std::array<Vertex, 6> vertices;
        DrawState state;
        Rect cover;
        // Texel for pixel, point-sampled: the pixel (x, y) holds the
        // source's texel (x - dx, y - dy).
        bool unit = false;
        int dx = 0;
        int dy = 0;
    };
    // The offset of a point-sampled sprite that maps texels to pixels one
    // to one (false for any other quad).
    bool unitOffset(std::span<const Vertex> vertices, int& dx, int& dy) const;
    // A white source-over sprite that would blend onto every pixel the very
    // picture the pixel holds, which leaves it as it is.
    bool blendsOntoItself(std::span<const Vertex> vertices) const;
    // Something is written into `rect` of `surface`: the copies it spoils
    // are forgotten.
    void wrote(const Surface* surface, const Rect& rect);
    bool stillHeld(std::span<const Vertex> vertices) const;
    void flushPendingClear();
    // The pixels of the current target a quad is certain to overwrite
    // whatever they held (empty when it is not such a quad).
    Rect opaqueCover(std::span<const Vertex> vertices) const;
    // Before something writes into `bounds` of the current target: the
    // pending clear's pieces there are filled first, except those inside
    // `cover`, which the drawing overwrites.
    void beforeWriting(const Rect& bounds, const Rect& cover);
    KnownTarget* known(const Surface* surface);
    // The surface holds `argb` everywhere outside `drawn`: its record, made
    // or brought up to date (a whole clear remembers an empty box).
    void remember(const SurfacePtr& surface, std::uint32_t argb, const Rect& drawn);
    void forgetKnown(const Surface* surface);
    void drewInto(const Rect& bounds);

    SurfacePtr backBuffer_;
    SurfacePtr target_;
    std::shared_ptr<const Surface> texture_;
    Rect viewport_;
    DrawState state_;
    Rasterizer rasterizer_;
    // The frame the back buffer should hold, while its storage holds an
    // older one (see backBufferHandedOver); null when it holds its own.
    const std::uint32_t* handedOver_ = nullptr;
    bool holdClears_ = false;
    PendingClear pending_;
    std::vector<KnownTarget> known_;
    // A frame handed over to the window: its storage held `argb` outside
    // `drawn`. `sample` is a few of its words, checked when the storage
    // comes back, so a buffer the window replaced is not taken for it.
    struct HandedFrame {
        const std::uint32_t* storage = nullptr;
        std::uint32_t argb = 0;
        Rect drawn;
        std::array<std::uint32_t, 16> sample{};
    };
    std::vector<HandedFrame> handedFrames_;
    std::vector<HeldCopy> copies_;
    std::uint64_t clearedPixels_ = 0;
};

}  // namespace qel
