/*
 * Works out, before a frame runs, the digest each render target would hold after it. begin puts
 * the back buffer at index 0 of targets_, and every texture touched later gets its own entry the
 * first time it is seen. Each command gathers its words into command_, and endCommand folds that
 * value into the current target's digest together with the target's shape, the viewport context
 * and the sort key. changesNothing compares each texture's before and after digests, and commit
 * writes the after digests back to the textures once the commands have run.
 */
#include "engine/render/picture_digest.h"

#include <bit>
#include <cstring>

#include "engine/resource/res_target.h"
#include "engine/resource/res_texture.h"

namespace qel {
namespace {

// Tags keep one kind of step from ever reading as another.
enum : std::uint64_t {
    kTagClearWhole = 0x436c656172416c6cull,
    kTagClearPart = 0x436c656172526374ull,
    kTagFill = 0x46696c6c46696c6cull,
    kTagCommand = 0x436f6d6d616e6421ull,
    kTagTexture = 0x5465787475726521ull,
    kTagNone = 0x4e6f546578747572ull,
};

// Scrambles the word with alternating xor-shifts and multiplies before mix folds it into the
// state.
std::uint64_t finalise(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

// A null texture has shape 0. Width and height always count, and the format counts only for render
// targets.
std::uint64_t shapeOf(const ResTexture* texture) {
    if (!texture) return 0;
    std::uint64_t shape = PictureDigest::mix(texture->getWidth(), texture->getHeight());
    if (const auto* target = classCast<ResTarget>(texture))
        shape = PictureDigest::mix(shape, static_cast<std::uint64_t>(target->getFormat()));
    return shape;
}

}  // namespace

std::uint64_t PictureDigest::mix(std::uint64_t state, std::uint64_t word) {
    const std::uint64_t h = std::rotl((state ^ finalise(word)) * 0x9E3779B97F4A7C15ull, 29);
    // A result of 0 is turned into 1, so command_ == 0 in add and endCommand can only mean that no
    // word has been added yet.
    return h != 0 ? h : 1;
}

void PictureDigest::begin(std::uint64_t backBuffer) {
    targets_.clear();
    targets_.push_back(Target{nullptr, backBuffer, backBuffer, 0});
    current_ = 0;
    context_ = 0;
    command_ = 0;
    unknown_ = false;
}

PictureDigest::Target& PictureDigest::entry(ResTexture* texture) {
    for (Target& target : targets_) {
        if (target.texture == texture) return target;
    }
    // On first sight, before and after both take the texture's current digest, so a target that is
    // only read counts as unchanged.
    const std::uint64_t now = texture->content();
    targets_.push_back(Target{texture, now, now, shapeOf(texture)});
    return targets_.back();
}

std::uint64_t PictureDigest::contentNow(const ResTexture* texture) const {
    for (const Target& target : targets_) {
        if (target.texture == texture) return target.after;
    }
    return texture->content();
}

void PictureDigest::setTarget(ResTexture* target, std::uint64_t context) {
    if (target) {
        entry(target);
        // entry returns a reference, not an index, so this loop finds the target's position.
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            if (targets_[i].texture == target) current_ = i;
        }
    } else {
        current_ = 0;
    }
    context_ = context;
}

void PictureDigest::clear(bool whole, std::uint32_t argb) {
    Target& target = targets_[current_];
    // A whole clear drops the old digest and starts again from the shape. A partial clear builds
    // on it, because pixels outside the rectangle survive.
    const std::uint64_t from =
        whole ? mix(kTagClearWhole, target.shape) : mix(target.after, kTagClearPart);
    target.after = mix(mix(from, context_), argb);
}

void PictureDigest::fill(ResTexture* texture, std::uint32_t argb) {
    Target& target = entry(texture);
    target.after = mix(mix(kTagFill, target.shape), argb);
}

void PictureDigest::add(std::uint64_t word) {
    command_ = mix(command_ == 0 ? kTagCommand : command_, word);
}

void PictureDigest::addFloat(float value) {
    add(std::bit_cast<std::uint32_t>(value));
}

void PictureDigest::addBytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The length goes in first, so zero padding cannot make inputs of different lengths match. For
    // example, 10 bytes give the words 10, bytes 0 to 7, then bytes 8 and 9 padded with zeros.
    add(size);
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, size - at < 8 ? size - at : 8);
        add(word);
    }
}

void PictureDigest::addTexture(const ResTexture* texture) {
    if (!texture) {
        add(kTagNone);
        return;
    }
    add(kTagTexture);
    add(contentNow(texture));
    add(shapeOf(texture));
}

void PictureDigest::endCommand(std::uint32_t key) {
    if (command_ == 0) return;
    Target& target = targets_[current_];
    target.after = mix(mix(mix(mix(target.after, target.shape), context_), key), command_);
    command_ = 0;
}

void PictureDigest::unknownCommand() {
    unknown_ = true;
    // Any words gathered so far are dropped, and later words start a fresh command.
    command_ = 0;
}

bool PictureDigest::changesNothing() const {
    if (unknown_) return false;
    // The loop starts at 1 because the back buffer is judged through backBuffer() and
    // backBufferBefore().
    for (std::size_t i = 1; i < targets_.size(); ++i) {
        if (targets_[i].after != targets_[i].before) return false;
    }
    return true;
}

void PictureDigest::commit() const {
    if (unknown_) {
        ResTexture::forgetContents();
        return;
    }
    // Every one, changed or not: a fill while the commands ran renewed its
    // digest, though the pixels are as worked out.
    for (std::size_t i = 1; i < targets_.size(); ++i)
        targets_[i].texture->setContent(targets_[i].after);
}

}  // namespace qel
