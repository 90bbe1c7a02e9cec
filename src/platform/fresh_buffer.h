// Zero-filled scratch memory owned by one call and released when it ends.
//
// Large blocks come straight from anonymous mappings, advised for huge
// pages: a pass touches all of a fresh temporary at once, and with 4 KiB
// pages the page faults alone cost as much as the pass's own work. Small
// blocks come from the heap. Nothing is kept between calls. Exhausted
// memory throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <type_traits>

namespace morvelan {

class FreshBytes {
public:
    explicit FreshBytes(std::size_t size);
    ~FreshBytes();
    FreshBytes(const FreshBytes&) = delete;
    FreshBytes& operator=(const FreshBytes&) = delete;

    void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Whether the block is a mapping of its own rather than heap memory.
    bool mapped() const noexcept { return mapped_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapping_size_ = 0;
    bool mapped_ = false;
};

// `count` zero-initialised values of a trivial type.
template <class T>
    requires std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>
class FreshBuffer {
public:
    explicit FreshBuffer(std::size_t count) : storage_(byte_count(count)), count_(count) {}

    std::span<T> span() const noexcept { return {static_cast<T*>(storage_.data()), count_}; }
    std::size_t size() const noexcept { return count_; }
    bool mapped() const noexcept { return storage_.mapped(); }

private:
    static std::size_t byte_count(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        return count * sizeof(T);
    }

    FreshBytes storage_;
    std::size_t count_;
};

}  // namespace morvelan
