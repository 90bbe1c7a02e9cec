// <immintrin.h> for the vector kernels, with one false report of GCC kept out.
//
// GCC 12 reports the undefined pass-through operand inside the intrinsic
// headers' own definitions as (maybe) uninitialised once they are inlined
// into a kernel; the report points into those headers, so it is silenced
// for their lines only. Include this before any other header that could
// bring <immintrin.h> in, so that these are the lines it is read from.
#pragma once

#if defined(__x86_64__)

#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#endif
