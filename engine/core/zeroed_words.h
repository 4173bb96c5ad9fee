// Word storage whose new words are zero without being written: the buffer
// comes from calloc, which for a large block hands back the system's fresh
// pages as they are. A render target the size of a whole floor is then paid
// for page by page as drawing reaches it, not all at once as it is made.
//
// The words start on a 64-byte line. calloc only promises 16, and where it
// lands depends on what the heap held before: a row of 64-byte vector stores
// that starts off a line splits every store over two lines, and the screen
// or a target took that split or not by the order things were made in (a
// frame at 512 bits swung by a few per cent between two builds that drew
// the same thing).
#pragma once

#include <cstddef>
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

    static constexpr std::size_t kLine = 64;

    // calloc's block with a line more, the words from its first line start
    // on; the block's own address is kept in the word before them (calloc's
    // alignment leaves at least that much room).
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= kLine && alignof(std::max_align_t) >= sizeof(void*));
        if (n > (std::numeric_limits<std::size_t>::max() - kLine) / sizeof(T))
            throw std::bad_array_new_length();
        void* raw = std::calloc(n * sizeof(T) + kLine, 1);
        if (!raw) throw std::bad_alloc();
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + kLine) & ~(kLine - 1);
        void** words = reinterpret_cast<void**>(at);
        words[-1] = raw;
        return reinterpret_cast<T*>(words);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(reinterpret_cast<void**>(p)[-1]); }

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

// Made with a size they are zero; a resize that reuses storage keeps what
// it held (give a value, or assign, where the new words must be zero).
template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

// Pixel words: a surface's storage, the frames handed to the window and the
// renderer's rows of scratch that vector loops read and write whole lines of.
using PixelWords = ZeroedVector<std::uint32_t>;

}  // namespace qel
