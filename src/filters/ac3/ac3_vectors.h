#pragma once

// Short vectors of the compiler's vector extension for the decoder's loops. Each lane does exactly
// the arithmetic of the scalar expression it replaces (contraction into fused multiply-adds is
// off), so the vector loops give the same samples, bit for bit, as scalar ones.

#include <cstdint>
#include <cstring>

// The hottest loops are built twice, for processors with AVX2 and for any other, and the program
// takes the one that fits when it starts. Both do the same arithmetic (nothing is fused), so they
// give the same samples. The thread checker's build has only the one for any processor: the choice
// is made while the program is loaded, by code the checker instruments before its runtime is ready,
// and the program crashed before it started. Nor do clang's builds (the fuzz targets): clang up to
// 14 gives a cloned function no symbol under its own name, so a call from another file does not link.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define FW_AC3_BOTH_TARGETS
#else
#define FW_AC3_BOTH_TARGETS __attribute__((target_clones("avx2", "default")))
#endif

namespace fw::ac3 {

using Doubles2 = double __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Floats2 = float __attribute__((vector_size(8)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints2 = int32_t __attribute__((vector_size(8)));

inline Doubles2 LoadDoubles2(const double* at) {
    Doubles2 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void StoreDoubles2(double* at, Doubles2 v) { std::memcpy(at, &v, sizeof v); }

// {v[1], v[0]}
inline Doubles2 Swapped(Doubles2 v) { return Doubles2{v[1], v[0]}; }

}  // namespace fw::ac3
