// Zero-filled scratch buffers: the heap for small ones, anonymous maps for large ones.
#include "platform/fresh_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace morvelan {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// From this size on a block gets a mapping of its own; below it the heap is
// cheaper and huge pages would not apply anyway.
constexpr std::size_t MAPPED_FROM = HUGE_PAGE;

}  // namespace

FreshBytes::FreshBytes(std::size_t size) : size_(size) {
    if (size < MAPPED_FROM) {
        // calloc(0) may return null; one byte keeps data() valid.
        data_ = std::calloc(size == 0 ? 1 : size, 1);
        if (data_ == nullptr) throw std::bad_alloc();
        return;
    }
    // Map one huge page more than asked and cut the block on a huge-page
    // boundary, so that every 2 MiB of it can be backed by one huge page.
    const std::size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (rounded < size || rounded > std::numeric_limits<std::size_t>::max() - HUGE_PAGE)
        throw std::bad_alloc();
    const std::size_t reserved = rounded + HUGE_PAGE;
    void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const std::size_t head = aligned - start;
    const std::size_t tail = reserved - head - rounded;
    if (head != 0) ::munmap(raw, head);
    if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    data_ = reinterpret_cast<void*>(aligned);
    mapping_size_ = rounded;
    mapped_ = true;
    // Only advice: without huge pages the block still works with small ones.
    (void)::madvise(data_, mapping_size_, MADV_HUGEPAGE);
}

FreshBytes::~FreshBytes() {
    if (mapped_) {
        ::munmap(data_, mapping_size_);
    } else {
        std::free(data_);
    }
}

}  // namespace morvelan
