// XXH3's and XXH128's update built for the processor's vectors, one file per
// instruction set (xxh3_avx512.cpp, xxh3_avx2.cpp), on the state that
// libxxhash itself made and reset: the same header, the same layout. The
// engine takes the first set of kXxh3VectorSets that the processor has
// (xxhash_engine.cpp), and the library's own update where it has none.
#pragma once

#include <array>
#include <cstddef>

#include "base/processor_features.hpp"

namespace multisum::digest {

using Xxh3Update = void (*)(void* state, const void* bytes, std::size_t size);

struct Xxh3VectorSet {
  const char* name;
  os::ProcessorFeature needs;
  Xxh3Update xxh3;
  Xxh3Update xxh128;
};

#if defined(__x86_64__)
void UpdateXxh3WithAvx512(void* state, const void* bytes, std::size_t size);
void UpdateXxh128WithAvx512(void* state, const void* bytes, std::size_t size);
void UpdateXxh3WithAvx2(void* state, const void* bytes, std::size_t size);
void UpdateXxh128WithAvx2(void* state, const void* bytes, std::size_t size);

// The fastest first. AVX-512 goes before AVX2 wherever the processor has
// it: AMD's processors keep their clock under it, and Zen 5 digests in
// three quarters of AVX2's time. xxHash's own tool makes this same choice
// on every processor with AVX-512F, the older Intel ones whose clock drops
// under 512-bit code among them, so that multisum stays level with it
// there as well (no Intel machine was at hand to measure this on).
inline constexpr std::array kXxh3VectorSets = {
    Xxh3VectorSet{"AVX-512", os::ProcessorFeature::kAvx512, UpdateXxh3WithAvx512,
                  UpdateXxh128WithAvx512},
    Xxh3VectorSet{"AVX2", os::ProcessorFeature::kAvx2, UpdateXxh3WithAvx2, UpdateXxh128WithAvx2},
};
#else
inline constexpr std::array<Xxh3VectorSet, 0> kXxh3VectorSets = {};
#endif

}  // namespace multisum::digest
