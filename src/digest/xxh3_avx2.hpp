// XXH3's and XXH128's update for AVX2 processors (xxh3_avx2.cpp), on the
// state that libxxhash itself made and reset: the same header, the same
// layout.
#pragma once

#include <cstddef>

namespace multisum::digest {

#if defined(__x86_64__)
inline constexpr bool kHasAvx2Xxh3 = true;
void UpdateXxh3WithAvx2(void* state, const void* bytes, std::size_t size);
void UpdateXxh128WithAvx2(void* state, const void* bytes, std::size_t size);
#else
inline constexpr bool kHasAvx2Xxh3 = false;
#endif

}  // namespace multisum::digest
