#include "engine/system/frame_mailbox.h"

#include <algorithm>

namespace qel {

bool FrameMailbox::equalPixels(const PixelWords& a, const PixelWords& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void FrameMailbox::post(PixelWords& frame, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (frame.size() != size) return;
    {
        std::lock_guard lock(mutex_);
        if (comparing_) {
            frame.swap(next_);
            nextWidth_ = width;
            nextHeight_ = height;
            nextFresh_ = true;
        } else {
            frame.swap(slot_);
            width_ = width;
            height_ = height;
            fresh_ = true;
        }
    }
    // The first posts, or a new size: the buffer that came back is made to
    // fit (outside the lock: it is the poster's alone now).
    if (frame.size() != size) frame.assign(size, 0);
}

bool FrameMailbox::take(PixelWords& out, int& width, int& height) {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    // Swapping hands the caller's old buffer back for a later post.
    out.swap(slot_);
    width = takenWidth_ = width_;
    height = takenHeight_ = height_;
    fresh_ = false;
    return true;
}

FrameMailbox::Taken FrameMailbox::takeChanged(PixelWords& out, int& width, int& height) {
    bool sameSize = false;
    {
        std::lock_guard lock(mutex_);
        if (!fresh_) return Taken::None;
        sameSize = width_ == takenWidth_ && height_ == takenHeight_;
        out.swap(slot_);
        width = takenWidth_ = width_;
        height = takenHeight_ = height_;
        fresh_ = false;
        comparing_ = true;
    }
    // The slot holds the frame on the screen, which no post touches until
    // the comparison is done.
    const bool same = sameSize && compare_(out, slot_);
    {
        std::lock_guard lock(mutex_);
        comparing_ = false;
        if (nextFresh_) {
            // A frame that came meanwhile: the slot takes it, and the old
            // frame's buffer waits in the second slot for a later post.
            slot_.swap(next_);
            width_ = nextWidth_;
            height_ = nextHeight_;
            fresh_ = true;
            nextFresh_ = false;
        }
    }
    return same ? Taken::Same : Taken::Changed;
}

}  // namespace qel
