// The processor features that the hot paths choose their code by, detected in this one place
// (once, on first use; the answer never changes).
#pragma once

namespace perekod {

inline bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace perekod
