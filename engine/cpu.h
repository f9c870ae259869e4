// The processor features that the hot paths choose their code by, detected in this one place
// (once, on first use; the answer never changes).
#pragma once

namespace perekod {

inline bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// AVX2 and the population count that the counting loops use with it.
inline bool HasAvx2Popcnt() {
    static const bool both = HasAvx2() && __builtin_cpu_supports("popcnt");
    return both;
}

}  // namespace perekod
