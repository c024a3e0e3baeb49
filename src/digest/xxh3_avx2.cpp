// libxxhash's XXH3 code built for the processor's AVX2 vectors, from the
// library's own header, for the build that links the library's archive:
// Debian's archive holds the portable code only, at half the speed, where
// its shared library chooses as it runs. This file alone is compiled for
// AVX2 (src/CMakeLists.txt), and its functions are called only where the
// processor has it (xxhash_engine.cpp).
#if defined(__x86_64__) && defined(__AVX2__)
#define XXH_INLINE_ALL
#define XXH_NAMESPACE multisum_avx2_
#include <xxhash.h>

#include "digest/xxh3_vectors.hpp"

namespace multisum::digest {

void UpdateXxh3WithAvx2(void* state, const void* bytes, std::size_t size) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

void UpdateXxh128WithAvx2(void* state, const void* bytes, std::size_t size) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, size);
}

}  // namespace multisum::digest
#endif
