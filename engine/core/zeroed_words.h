// Word storage whose new words are zero without being written: the buffer
// comes from calloc, which for a large block hands back the system's fresh
// pages as they are. A render target the size of a whole floor is then paid
// for page by page as drawing reaches it, not all at once as it is made.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace qel {

template <class T>
struct ZeroedAllocator {
    static_assert(std::is_trivially_default_constructible_v<T>);
    using value_type = T;

    ZeroedAllocator() = default;
    template <class U>
    constexpr ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    // A word made without a value keeps calloc's zero: no store.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept {
        return true;
    }
};

// Pixel words: a surface's storage and the frames handed to the window.
// Made with a size they are zero; a resize that reuses storage keeps what
// it held (give a value, or assign, where the new words must be zero).
using PixelWords = std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>>;

}  // namespace qel
