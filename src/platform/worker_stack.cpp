// A worker's stack size: the rows' budget plus what the C library keeps in every thread's stack.
#include "platform/worker_stack.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <limits>

namespace morvelan {
namespace {

using MinStackFn = std::size_t (*)(const pthread_attr_t*);

// glibc's own figure; null where the C library has no such function. Looked
// up when the module is loaded, not by the first pass: a lookup's first run
// binds the C library's own calls into the loader, and that takes about
// 3 KiB more of the stack of whichever thread does it, which may be a small
// one of the caller's.
const MinStackFn g_glibc_min_stack =
    reinterpret_cast<MinStackFn>(dlsym(RTLD_DEFAULT, "__pthread_get_minstack"));

int add_tls_segments(dl_phdr_info* info, std::size_t, void* total) {
    auto& sum = *static_cast<std::size_t*>(total);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_TLS) continue;
        const std::size_t align = std::max<std::size_t>(1, header.p_align);
        sum += (header.p_memsz + align - 1) / align * align;
    }
    return 0;
}

}  // namespace

std::size_t static_tls_bytes_of_loaded_objects() {
    std::size_t sum = 0;
    dl_iterate_phdr(add_tls_segments, &sum);
    return sum;
}

std::size_t stack_kept_by_the_c_library(const pthread_attr_t& attributes) {
    if (g_glibc_min_stack != nullptr) return g_glibc_min_stack(&attributes);
    return static_tls_bytes_of_loaded_objects() + PTHREAD_STACK_MIN;
}

std::size_t worker_stack_request(const pthread_attr_t& attributes) {
    const std::size_t kept = stack_kept_by_the_c_library(attributes);
    // Saturates: a stack that large is refused by the system, as any limit.
    return WORKER_STACK_BYTES + std::min(kept, std::numeric_limits<std::size_t>::max() - WORKER_STACK_BYTES);
}

}  // namespace morvelan
