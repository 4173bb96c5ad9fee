#include "engine/system/frame_mailbox.h"

#include <algorithm>

namespace qel {

void FrameMailbox::post(PixelWords& frame, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (frame.size() != size) return;
    {
        std::lock_guard lock(mutex_);
        frame.swap(slot_);
        width_ = width;
        height_ = height;
        fresh_ = true;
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
    std::lock_guard lock(mutex_);
    if (!fresh_) return Taken::None;
    const bool same = width_ == takenWidth_ && height_ == takenHeight_ &&
                      out.size() == slot_.size() &&
                      std::equal(out.begin(), out.end(), slot_.begin());
    out.swap(slot_);
    width = takenWidth_ = width_;
    height = takenHeight_ = height_;
    fresh_ = false;
    return same ? Taken::Same : Taken::Changed;
}

}  // namespace qel
