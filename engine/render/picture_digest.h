// What a frame's commands would leave in every target they draw into, worked
// out from the commands before they run: each target's pixels are known by a
// digest (ResTexture::content), and a command's description mixes into the
// digest of the target it draws into. A frame that would leave every target
// as it is and the back buffer holding the picture on the screen may be
// left undrawn (SysRender), its pixels being those already there.
//
// Kept true: a target's new digest depends on everything that decides its
// new pixels: its old digest (unless a clear covered all of it), each
// command's description in the order they run, the digests of the textures
// they read as the frame has them at that point, and the target's size and
// format. A command that cannot describe itself makes its target's pixels
// unknown, and the frame is drawn and every texture's pixels forgotten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/core.h"

namespace qel {

class ResTexture;

class PictureDigest {
public:
    // Starts a frame on the back buffer, holding what `backBuffer` describes.
    void begin(std::uint64_t backBuffer);
    // The device draws into `target` from here on (null: the back buffer),
    // within a viewport that `context` describes (its rectangle).
    void setTarget(ResTexture* target, std::uint64_t context);
    // The current target cleared to `argb`: all of it, or the viewport's
    // rectangle only.
    void clear(bool whole, std::uint32_t argb);
    // Another target filled whole, as a viewport's further targets are.
    void fill(ResTexture* target, std::uint32_t argb);

    // One command that draws into the current target: its words, then
    // endCommand.
    void add(std::uint64_t word);
    void addFloat(float value);
    void addBytes(const void* data, std::size_t size);
    // A texture the command reads: its pixels as this frame has them here
    // (null: nothing read).
    void addTexture(const ResTexture* texture);
    // Ends the command queued under `key`; one that added no word draws
    // nothing and changes nothing.
    void endCommand(std::uint32_t key);
    // A command that could not describe what it draws.
    void unknownCommand();

    // The texture the device draws into now (null: the back buffer).
    ResTexture* currentTarget() const { return targets_[current_].texture; }
    // Every command could describe itself.
    bool describedAll() const { return !unknown_; }
    // The frame would leave every target it draws into as it was.
    bool changesNothing() const;
    // What the back buffer would hold after the frame.
    std::uint64_t backBuffer() const { return targets_.empty() ? 0 : targets_[0].after; }
    std::uint64_t backBufferBefore() const { return targets_.empty() ? 0 : targets_[0].before; }
    // The commands ran: every target holds what the frame worked out (or,
    // after an unknown command, every texture's pixels are forgotten).
    void commit() const;

    static std::uint64_t mix(std::uint64_t state, std::uint64_t word);

private:
    struct Target {
        ResTexture* texture = nullptr;  // null: the back buffer
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        std::uint64_t shape = 0;  // size and format
    };
    Target& entry(ResTexture* texture);
    std::uint64_t contentNow(const ResTexture* texture) const;

    std::vector<Target> targets_;
    std::size_t current_ = 0;
    std::uint64_t context_ = 0;
    std::uint64_t command_ = 0;
    bool unknown_ = false;
};

}  // namespace qel
