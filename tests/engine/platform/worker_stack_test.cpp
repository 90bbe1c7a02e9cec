// What the C library keeps in a thread's stack, and the stack size a worker
// asks for on top of it. CTest runs these again with large static
// thread-local storage preloaded, its size in KiB in STATIC_TLS_KIB.
#include "platform/worker_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <string>

namespace morvelan {
namespace {

std::size_t preloaded_tls_bytes() {
    const char* kib = std::getenv("STATIC_TLS_KIB");
    return kib == nullptr ? 0 : std::stoul(kib) * 1024;
}

TEST(WorkerStack, RequestAddsTheRowsBudgetToWhatTheCLibraryKeeps) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    const std::size_t kept = stack_kept_by_the_c_library(attributes);
    const std::size_t request = worker_stack_request(attributes);
    pthread_attr_destroy(&attributes);
    const std::size_t preloaded = preloaded_tls_bytes();
    const std::size_t loaded = static_tls_bytes_of_loaded_objects();
    EXPECT_GE(loaded, preloaded);
    // The process's static storage, the preloaded block among it, is kept.
    EXPECT_GE(kept, loaded);
    EXPECT_EQ(request, WORKER_STACK_BYTES + kept);
    // With nothing large loaded it stays small beside the budget; a
    // sanitizer's runtime brings static storage of its own.
#ifndef MORVELAN_SANITIZED
    EXPECT_LT(kept, preloaded + 64 * 1024);
#endif
}

}  // namespace
}  // namespace morvelan
