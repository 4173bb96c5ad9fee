// One queued drawing command. Producers take method objects from their
// MethodBuffer during a frame's draw event, fill them and queue them under
// a sort key (see RenderQueue); the render subsystem executes them in key
// order and the buffers take them back at the end of the frame, so a method
// object is valid from its queuing to the end of that frame's execution.
#pragma once

#include "engine/core/core.h"

namespace qel {

class PictureDigest;
class Viewport;

class RenderMethod : public Core {
public:
    QEL_CLASS_WITHOUT_FACTORY(RenderMethod, Core, Pool::RenderCommands);

    virtual void execute() = 0;
    // Sprites say yes: the executor ends an open sprite batch before any
    // method that is not a sprite runs.
    virtual bool isSprite() const { return false; }
    // Describes what the command draws (PictureDigest: every word that
    // decides its pixels); false when it cannot, and the frame is drawn.
    virtual bool describe(PictureDigest& digest) const {
        (void)digest;
        return false;
    }
    // A command that makes a viewport current says so; `viewport` is the
    // one it applies (null: none, and it draws nothing), which a frame left
    // out changes as its run would (a clear once done with).
    virtual bool appliesViewport(Viewport*& viewport) const {
        (void)viewport;
        return false;
    }
};

}  // namespace qel
