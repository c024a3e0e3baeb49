// libxxhash's XXH3 code built for the processor's AVX-512 vectors, from the
// library's own header, as xxh3_avx2.cpp builds it for AVX2: 64 bytes to an
// instruction rather than 32. This file alone is compiled for AVX-512F
// (src/CMakeLists.txt), and its functions are called only where the
// processor has it and the system saves its registers (xxhash_engine.cpp).
#if defined(__x86_64__) && defined(__AVX512F__)
// GCC 12 takes the registers that its AVX-512 intrinsics leave undefined
// on purpose (_mm512_undefined_epi32) for uninitialised ones once they are
// inlined here; the code is the library's, and the values are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define XXH_INLINE_ALL
#define XXH_NAMESPACE multisum_avx512_
#include <xxhash.h>

#include "digest/xxh3_vectors.hpp"

namespace multisum::digest {

void UpdateXxh3WithAvx512(void* state, const void* bytes, std::size_t size) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

void UpdateXxh128WithAvx512(void* state, const void* bytes, std::size_t size) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

}  // namespace multisum::digest
#endif
