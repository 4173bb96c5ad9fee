/*
 * Loads one picture file into a texture resource. It reads the whole file, decodes it with the
 * installed decoder and colour key, and attaches the surface to the target before reporting the
 * outcome through finish. Every failure, a missing file included, is logged with its cause.
 */
#include "engine/resource/loader_texture.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/file/file.h"

namespace qel {

LoaderTexture::LoaderTexture(std::string path, ResTexture* target, std::uint32_t colorKey,
                             ImageDecoder* decoder)
    : LoaderBase(std::move(path)), target_(target), colorKey_(colorKey), decoder_(decoder) {}

bool LoaderTexture::load() {
    setState(kLoading);
    ResTexture& target = *target_;
    std::vector<unsigned char> bytes;
    SurfacePtr surface;
    ReadFailure failure = ReadFailure::None;
    const bool read =
        File::readWhole(getPath(), bytes, File::MODE_READ, 0, ReadKind::Picture, &failure);
    // Decoding is tried only on bytes that were read; with no decoder the surface stays empty and
    // takes the failure path.
    if (decoder_ && read) surface = decoder_->decode(bytes, colorKey_);
    if (!surface) {
        // A picture that fails is never silent: whoever looks at a blank
        // screen learns which file and why.
        const std::string unread = File::unreadReason(failure, ReadKind::Picture);
        // The cause is chosen in order: the read failure's reason, then an absent decoder, then a
        // decode that returned nothing.
        logMessage("picture %s cannot be loaded: %s", getPath().c_str(),
                   !read       ? unread.c_str()
                   : !decoder_ ? "no picture decoder is installed"
                               : "damaged, or not a PNG or BMP picture this program reads");
        return finish(target, false);
    }
    target.attach(std::move(surface));
    target.setColorKey(colorKey_);
    return finish(target, true);
}

}  // namespace qel
