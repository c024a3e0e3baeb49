// BLAKE2b as RFC 7693 defines it, unkeyed, for every digest length from 1
// to 64 bytes: the length is part of the initial state, so each length that
// -l chooses is a digest of its own, not a part of the 64-byte one.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "digest/digest_engine.hpp"

namespace multisum::digest {
namespace {

constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kLongest = 64;

constexpr std::array<std::uint64_t, 8> kInitial = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// The order in which each round takes the sixteen words of a block.
constexpr std::uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

std::uint64_t LoadLittleEndian(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

struct State {
  std::array<std::uint64_t, 8> chain;
  std::uint64_t counter_low = 0;  // bytes compressed so far, 128 bits in all
  std::uint64_t counter_high = 0;
  std::array<unsigned char, kBlockSize> pending;  // the block not compressed yet
  std::size_t pending_size = 0;
  std::size_t length = kLongest;
};

[[gnu::always_inline]] inline void Mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c,
                                       std::uint64_t& d, std::uint64_t x, std::uint64_t y) {
  a = a + b + x;
  d = std::rotr(d ^ a, 32);
  c = c + d;
  b = std::rotr(b ^ c, 24);
  a = a + b + y;
  d = std::rotr(d ^ a, 16);
  c = c + d;
  b = std::rotr(b ^ c, 63);
}

// Compresses BLOCK into the chain, the counter already counting it; LAST
// for the final block. The sixteen words of the work vector are variables
// of their own, never an array, not even to finish: the compiler keeps
// them in registers, where it spilled those of an array to the stack, which
// cost 8% of the speed. The message words are read from the block where a
// round takes them.
void Compress(State& state, const unsigned char* block, bool last) {
  const auto word = [block](int i) { return LoadLittleEndian(block + 8 * i); };
  std::uint64_t v0 = state.chain[0], v1 = state.chain[1], v2 = state.chain[2],
                v3 = state.chain[3], v4 = state.chain[4], v5 = state.chain[5],
                v6 = state.chain[6], v7 = state.chain[7];
  std::uint64_t v8 = kInitial[0], v9 = kInitial[1], v10 = kInitial[2], v11 = kInitial[3];
  std::uint64_t v12 = kInitial[4] ^ state.counter_low, v13 = kInitial[5] ^ state.counter_high;
  std::uint64_t v14 = last ? ~kInitial[6] : kInitial[6], v15 = kInitial[7];
  // Unrolled, so that each round's word order is known where it is compiled.
#pragma GCC unroll 12
  for (const auto& s : kSigma) {
    Mix(v0, v4, v8, v12, word(s[0]), word(s[1]));
    Mix(v1, v5, v9, v13, word(s[2]), word(s[3]));
    Mix(v2, v6, v10, v14, word(s[4]), word(s[5]));
    Mix(v3, v7, v11, v15, word(s[6]), word(s[7]));
    Mix(v0, v5, v10, v15, word(s[8]), word(s[9]));
    Mix(v1, v6, v11, v12, word(s[10]), word(s[11]));
    Mix(v2, v7, v8, v13, word(s[12]), word(s[13]));
    Mix(v3, v4, v9, v14, word(s[14]), word(s[15]));
  }
  state.chain[0] ^= v0 ^ v8;
  state.chain[1] ^= v1 ^ v9;
  state.chain[2] ^= v2 ^ v10;
  state.chain[3] ^= v3 ^ v11;
  state.chain[4] ^= v4 ^ v12;
  state.chain[5] ^= v5 ^ v13;
  state.chain[6] ^= v6 ^ v14;
  state.chain[7] ^= v7 ^ v15;
}

void Count(State& state, std::size_t bytes) {
  state.counter_low += bytes;
  if (state.counter_low < bytes) ++state.counter_high;
}

State* StateOf(void* state) { return static_cast<State*>(state); }

void* Open(std::size_t length) {
  auto* state = new State;
  state->length = length;
  state->chain = kInitial;
  // The parameter block of an unkeyed digest: its length, fan-out and depth 1.
  state->chain[0] ^= 0x01010000 ^ length;
  return state;
}

void* Copy(const void* state) { return new State(*static_cast<const State*>(state)); }

// A full block is compressed only once more bytes follow it, as the last
// block must be compressed with the final flag.
void Write(void* opaque, const void* bytes, std::size_t size) {
  State& state = *StateOf(opaque);
  const auto* in = static_cast<const unsigned char*>(bytes);
  if (size == 0) return;
  const std::size_t room = kBlockSize - state.pending_size;
  if (size > room) {
    std::memcpy(state.pending.data() + state.pending_size, in, room);
    Count(state, kBlockSize);
    Compress(state, state.pending.data(), false);
    state.pending_size = 0;
    in += room;
    size -= room;
    while (size > kBlockSize) {
      Count(state, kBlockSize);
      Compress(state, in, false);
      in += kBlockSize;
      size -= kBlockSize;
    }
  }
  std::memcpy(state.pending.data() + state.pending_size, in, size);
  state.pending_size += size;
}

void Finish(void* opaque, unsigned char* digest) {
  State& state = *StateOf(opaque);
  Count(state, state.pending_size);
  std::memset(state.pending.data() + state.pending_size, 0, kBlockSize - state.pending_size);
  Compress(state, state.pending.data(), true);
  for (std::size_t i = 0; i < state.length; ++i) {
    digest[i] = static_cast<unsigned char>(state.chain[i / 8] >> (8 * (i % 8)));
  }
}

void Close(void* state) { delete StateOf(state); }

}  // namespace

const DigestEngine kOwnBlake2bEngine = {Open, Copy, Write, Finish, Close, kFastEngineReadSize};

}  // namespace multisum::digest
