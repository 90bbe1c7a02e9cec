// The x86 target attributes of the vector kernel families, written once.
//
// A function marked with one of these may use that family's instructions;
// it may run only where best_kernel_family() reports that family or a later
// one (platform/cpu_features.h), and the family tables see to that.
#pragma once

// The extensions of each family, as target strings; detection in
// platform/cpu_features.cpp checks the same extensions.
#define MORVELAN_AVX2_FEATURES "avx2"
#define MORVELAN_AVX512_FEATURES "avx512f,avx512bw,avx512vl,avx512vbmi"

#define MORVELAN_TARGET_AVX2 __attribute__((target(MORVELAN_AVX2_FEATURES)))
#define MORVELAN_TARGET_AVX512 __attribute__((target(MORVELAN_AVX512_FEATURES)))
