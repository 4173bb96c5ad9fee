// The hand-over of finished frames from the game thread to the window
// thread, by trading buffers: the game thread draws into one while the
// window thread shows another, and a post swaps the game's finished frame
// into the box's slot. Nothing is copied and neither thread waits for the
// other longer than a swap. A frame that was not taken yet is replaced by
// the newer one.
//
// Three buffers go round: the poster's, the slot and the taker's. A post
// gives the poster the slot's buffer (a frame dropped untaken, or the one
// the taker gave back at its last take); a take gives the taker the newest
// frame and puts its old buffer in the slot. So a frame's pixels, once
// posted, are written by no one until the poster gets that buffer back at
// a later post, and the poster may read them until its next post.
//
// A take that compares the new frame with the one on the screen does so
// outside the lock: the old frame stays in the slot meanwhile, and a post
// that comes then goes to a second slot (a fourth buffer, made only if a
// post ever meets a comparison), whose frame the slot takes once the
// comparison is done. The poster never waits for a comparison.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/zeroed_words.h"

namespace qel {

class FrameMailbox {
public:
    // Hands over `frame` (width x height pixels, rows packed): it comes back
    // holding a buffer of the same size to draw the next frame in. A frame
    // of no pixels, or whose size does not match, is ignored.
    void post(PixelWords& frame, int width, int height);
    // Trades `out` for the newest frame; false (and `out` left alone) when
    // no frame came since the last take.
    bool take(PixelWords& out, int& width, int& height);
    enum class Taken { None, Changed, Same };
    // The same trade, telling whether the frame's size and pixels are those
    // of the frame the last take gave, which `out` still holds (the frame
    // on the screen): compared before that buffer can reach the poster.
    Taken takeChanged(PixelWords& out, int& width, int& height);

    // How takeChanged compares two frames of one size; tests put one in
    // that acts while the comparison runs.
    using Compare = bool (*)(const PixelWords& a, const PixelWords& b);
    void setCompare(Compare compare) { compare_ = compare; }

private:
    static bool equalPixels(const PixelWords& a, const PixelWords& b);

    std::mutex mutex_;
    PixelWords slot_;
    int width_ = 0;
    int height_ = 0;
    bool fresh_ = false;
    // A take compares against the slot's buffer, which posts leave alone
    // meanwhile: theirs go to the second slot.
    bool comparing_ = false;
    PixelWords next_;
    int nextWidth_ = 0;
    int nextHeight_ = 0;
    bool nextFresh_ = false;
    Compare compare_ = &equalPixels;
    // The size of the frame the last take gave.
    int takenWidth_ = 0;
    int takenHeight_ = 0;
};

}  // namespace qel
