// The xxHash family from libxxhash: XXH32, XXH64, XXH3 (64 bits) and
// XXH128, each with seed 0, its digest written in the canonical order that
// xxHash's own tool prints, most significant byte first.
#include <xxhash.h>

#include <cstdint>
#include <type_traits>

#include "base/os.hpp"
#include "base/processor_features.hpp"
#include "digest/digest_engine.hpp"
#include "digest/library_function_lists.hpp"
#include "digest/library_functions.hpp"
#include "digest/xxh3_vectors.hpp"

namespace multisum::digest {
namespace {

struct Xxhash {
  MULTISUM_XXHASH_FUNCTIONS(MULTISUM_FUNCTION_POINTER)
};

// Filled on the first Open of any engine here (see library_functions.hpp).
Xxhash xxhash;

// The vectors that XXH3 and XXH128 run on where the processor has any of
// kXxh3VectorSets: set once, before the first state is fed.
const Xxh3VectorSet* chosen_vectors = nullptr;

XXH_errorcode UpdateXxh3(XXH3_state_t* state, const void* bytes, std::size_t size) {
  chosen_vectors->xxh3(state, bytes, size);
  return XXH_OK;
}
XXH_errorcode UpdateXxh128(XXH3_state_t* state, const void* bytes, std::size_t size) {
  chosen_vectors->xxh128(state, bytes, size);
  return XXH_OK;
}

// XXH3's code for the widest vectors the processor has, twice the speed of
// the portable code that the library's archive holds and more; the
// library's own update where it has none of them.
void ChooseVectors() {
  for (const Xxh3VectorSet& vectors : kXxh3VectorSets) {
    if (!os::ProcessorHas(vectors.needs)) continue;
    chosen_vectors = &vectors;
    xxhash.XXH3_64bits_update = UpdateXxh3;
    xxhash.XXH3_128bits_update = UpdateXxh128;
    return;
  }
}

bool LoadXxhash() {
#if MULTISUM_LOAD_XXHASH
  MULTISUM_LOAD_FUNCTIONS(xxhash, MULTISUM_XXHASH_FUNCTIONS, MULTISUM_XXHASH_SONAME,
                          "the xxHash commands need");
#else
  MULTISUM_LINK_FUNCTIONS(xxhash, MULTISUM_XXHASH_FUNCTIONS);
#endif
  return true;
}

// The library is loaded once, by whichever engine opens a state first.
void Load() { [[maybe_unused]] static const bool loaded = LoadXxhash(); }

// XXH3's and XXH128's update is chosen once, by the first state of either,
// after the library's functions are in place.
void LoadWithVectors() {
  Load();
  [[maybe_unused]] static const bool chosen = (ChooseVectors(), true);
}

void StoreBigEndian(std::uint64_t value, int bytes, unsigned char* out) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

void StoreDigest(XXH32_hash_t value, unsigned char* out) { StoreBigEndian(value, 4, out); }
void StoreDigest(XXH64_hash_t value, unsigned char* out) { StoreBigEndian(value, 8, out); }
void StoreDigest(XXH128_hash_t value, unsigned char* out) {
  StoreBigEndian(value.high64, 8, out);
  StoreBigEndian(value.low64, 8, out + 8);
}

// The engine of one algorithm: its state type and the members of Xxhash
// that make, copy, free, reset, feed and read it. The states are the
// library's own, which keeps their layout to itself.
template <typename State, auto Xxhash::*Create, auto Xxhash::*Free, auto Xxhash::*CopyState,
          auto Xxhash::*Reset, auto Xxhash::*Update, auto Xxhash::*Digest, bool Seeded>
struct Engine {
  static State* StateOf(void* state) { return static_cast<State*>(state); }

  static State* Made() {
    if constexpr (std::is_same_v<State, XXH3_state_t>) {
      LoadWithVectors();
    } else {
      Load();
    }
    State* state = (xxhash.*Create)();
    if (state == nullptr) os::EndOutOfMemory();
    return state;
  }
  static void* Open(std::size_t) {
    State* state = Made();
    if constexpr (Seeded) {
      (xxhash.*Reset)(state, 0);
    } else {
      (xxhash.*Reset)(state);
    }
    return state;
  }
  static void* Copy(const void* state) {
    State* copy = Made();
    (xxhash.*CopyState)(copy, static_cast<const State*>(state));
    return copy;
  }
  static void Write(void* state, const void* bytes, std::size_t size) {
    (xxhash.*Update)(StateOf(state), bytes, size);
  }
  static void Finish(void* state, unsigned char* digest) {
    StoreDigest((xxhash.*Digest)(StateOf(state)), digest);
  }
  static void Close(void* state) { (xxhash.*Free)(StateOf(state)); }

  static constexpr DigestEngine kEngine = {Open, Copy, Write, Finish, Close, kFastEngineReadSize};
};

}  // namespace

const DigestEngine kXxhash32Engine =
    Engine<XXH32_state_t, &Xxhash::XXH32_createState, &Xxhash::XXH32_freeState,
           &Xxhash::XXH32_copyState, &Xxhash::XXH32_reset, &Xxhash::XXH32_update,
           &Xxhash::XXH32_digest, true>::kEngine;
const DigestEngine kXxhash64Engine =
    Engine<XXH64_state_t, &Xxhash::XXH64_createState, &Xxhash::XXH64_freeState,
           &Xxhash::XXH64_copyState, &Xxhash::XXH64_reset, &Xxhash::XXH64_update,
           &Xxhash::XXH64_digest, true>::kEngine;
const DigestEngine kXxhash3Engine =
    Engine<XXH3_state_t, &Xxhash::XXH3_createState, &Xxhash::XXH3_freeState,
           &Xxhash::XXH3_copyState, &Xxhash::XXH3_64bits_reset, &Xxhash::XXH3_64bits_update,
           &Xxhash::XXH3_64bits_digest, false>::kEngine;
const DigestEngine kXxhash128Engine =
    Engine<XXH3_state_t, &Xxhash::XXH3_createState, &Xxhash::XXH3_freeState,
           &Xxhash::XXH3_copyState, &Xxhash::XXH3_128bits_reset, &Xxhash::XXH3_128bits_update,
           &Xxhash::XXH3_128bits_digest, false>::kEngine;

}  // namespace multisum::digest
