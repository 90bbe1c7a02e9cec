// Which vector kernel family this processor can run, decided once.
#pragma once

namespace morvelan {

// Ordered: each family needs every extension of the families before it
// (the compiler's avx512f target implies AVX2, and every processor with
// AVX-512 has AVX2), so a processor runs exactly the families that are
// <= best_kernel_family(). Tests and benchmarks that pick the families to
// run compare with that.
enum class KernelFamily {
    scalar,   // the definition; every processor
    avx2,     // x86-64 with AVX2
    avx512,   // x86-64 with AVX-512 F, BW, VL and VBMI (byte permutes)
};

// The best family the processor supports (scalar off x86-64).
KernelFamily best_kernel_family();

const char* kernel_family_name(KernelFamily family);

}  // namespace morvelan
