// The processor features that the hot paths choose their code by, detected in this one place
// (once, on first use; the answer never changes).
#pragma once

#include <cstdlib>

// The AVX2 and AVX-512 kernels are built for x86-64 only; elsewhere, and with PEREKOD_PORTABLE
// (a build of the portable loops alone, to test them on this processor), none of them is, and
// every question below answers no.
#if defined(__x86_64__) && !defined(PEREKOD_PORTABLE)
#define PEREKOD_X86_KERNELS 1
#endif

namespace perekod {

inline bool HasAvx2() {
#ifdef PEREKOD_X86_KERNELS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// AVX2 and the population count that the counting loops use with it.
inline bool HasAvx2Popcnt() {
#ifdef PEREKOD_X86_KERNELS
    static const bool both = HasAvx2() && __builtin_cpu_supports("popcnt");
    return both;
#else
    return false;
#endif
}

// AVX-512 with the byte permutes and the byte compress (VBMI, VBMI2).  PEREKOD_NO_AVX512 in
// the environment turns it down, so that the AVX2 loops can be tested and timed on a processor
// that has it.
inline bool HasAvx512Vbmi2() {
#ifdef PEREKOD_X86_KERNELS
    static const bool all =
        HasAvx2Popcnt() && std::getenv("PEREKOD_NO_AVX512") == nullptr &&
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    return all;
#else
    return false;
#endif
}

}  // namespace perekod
