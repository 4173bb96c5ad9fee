#include "engine/resource/res_texture.h"

namespace qel {
namespace {

// Values from here are never made by hashing in practice: each is a count
// with the top bit set, and a hash lands on one with odds of 2^-64.
std::atomic<std::uint64_t> g_nextContent{0};
std::atomic<std::uint64_t> g_contentEpoch{1};

}  // namespace

std::uint64_t ResTexture::freshContent() {
    return (g_nextContent.fetch_add(1, std::memory_order_relaxed) + 1) | (1ull << 63);
}

std::uint64_t ResTexture::content() const {
    const std::uint64_t epoch = g_contentEpoch.load(std::memory_order_acquire);
    if (contentEpoch_.load(std::memory_order_acquire) != epoch) {
        // Unknown since the epoch began: one fresh value, kept for reads
        // until the pixels are described again.
        content_.store(freshContent(), std::memory_order_relaxed);
        contentEpoch_.store(epoch, std::memory_order_release);
    }
    return content_.load(std::memory_order_relaxed);
}

void ResTexture::setContent(std::uint64_t digest) {
    content_.store(digest != 0 ? digest : 1, std::memory_order_relaxed);
    contentEpoch_.store(g_contentEpoch.load(std::memory_order_acquire), std::memory_order_release);
}

void ResTexture::renewContent() {
    setContent(freshContent());
}

void ResTexture::forgetContents() {
    g_contentEpoch.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t ResTexture::contentEpoch() {
    return g_contentEpoch.load(std::memory_order_acquire);
}

void ResTexture::attach(SurfacePtr surface) {
    if (surface_ || !surface) return;
    renewContent();
    surface_ = std::move(surface);
    width_ = static_cast<std::uint32_t>(surface_->width());
    height_ = static_cast<std::uint32_t>(surface_->height());
}

}  // namespace qel
