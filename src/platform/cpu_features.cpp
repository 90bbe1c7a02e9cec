// The processor's best kernel family, asked of the CPU once.
#include "platform/cpu_features.h"

namespace morvelan {
namespace {

// Tries the widest family first: AVX-512 only when all four extensions are present, then AVX2,
// else scalar, which is also the only answer off x86-64 or without GCC or Clang builtins.
KernelFamily detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return KernelFamily::avx512;
    if (__builtin_cpu_supports("avx2")) return KernelFamily::avx2;
#endif
    return KernelFamily::scalar;
}

}  // namespace

KernelFamily best_kernel_family() {
    // A function-local static, so detect runs once, with thread-safe initialisation.
    static const KernelFamily family = detect();
    return family;
}

const char* kernel_family_name(KernelFamily family) {
    switch (family) {
        case KernelFamily::avx512: return "avx512-vbmi";
        case KernelFamily::avx2: return "avx2";
        case KernelFamily::scalar: break;
    }
    // Scalar and any value outside the enum both get "scalar".
    return "scalar";
}

}  // namespace morvelan
