// CRC32C (Castagnoli), the CRC of iSCSI and of object stores: ISA-L's where
// the build has the library (linked in, or loaded by the first CRC32C state
// where the build loads it), the program's own code on the processor's
// CRC32 instruction where it has not, with tables on processors without
// that instruction.
#include <climits>
#include <cstdint>

#include "base/processor_features.hpp"
#include "digest/digest_engine.hpp"
#include "digest/reflected_crc.hpp"

#if MULTISUM_HAS_ISAL
#include <isa-l/crc.h>

#include <algorithm>

#include "digest/library_function_lists.hpp"
#include "digest/library_functions.hpp"
#endif

namespace multisum::digest {
namespace {

using State = CrcState<std::uint32_t>;
using TableCrc = ReflectedCrc<std::uint32_t, 0x82F63B78>;  // 0x1EDC6F41 reversed

State* StateOf(void* state) { return static_cast<State*>(state); }

#if defined(__x86_64__)
// Eight bytes an instruction, on every x86-64 processor since 2011.
__attribute__((target("sse4.2"))) std::uint32_t UpdateWithInstruction(
    std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
  std::uint64_t wide = crc;
  for (; size >= 8; size -= 8, bytes += 8) {
    std::uint64_t word;
    __builtin_memcpy(&word, bytes, 8);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  crc = static_cast<std::uint32_t>(wide);
  for (; size > 0; --size) crc = __builtin_ia32_crc32qi(crc, *bytes++);
  return crc;
}

using Update = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::size_t);

Update ChooseUpdate() {
  return os::ProcessorHas(os::ProcessorFeature::kSse42) ? UpdateWithInstruction
                                                         : TableCrc::Update;
}
#else
using Update = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::size_t);
Update ChooseUpdate() { return TableCrc::Update; }
#endif

// Chosen once, by the first state.
Update own_update = nullptr;

void* OpenOwn(std::size_t) {
  [[maybe_unused]] static const bool chosen = (own_update = ChooseUpdate()) != nullptr;
  return new State;
}
void* Copy(const void* state) { return new State(*static_cast<const State*>(state)); }
void WriteOwn(void* state, const void* bytes, std::size_t size) {
  StateOf(state)->crc =
      own_update(StateOf(state)->crc, static_cast<const unsigned char*>(bytes), size);
}
void Finish(void* state, unsigned char* digest) { StateOf(state)->Store(digest); }
void Close(void* state) { delete StateOf(state); }

#if MULTISUM_HAS_ISAL
struct Isal {
  MULTISUM_ISAL_FUNCTIONS(MULTISUM_FUNCTION_POINTER)
};

// Filled on the first state (see library_functions.hpp).
Isal isal;

bool LoadIsal() {
#if MULTISUM_LOAD_ISAL
  MULTISUM_LOAD_FUNCTIONS(isal, MULTISUM_ISAL_FUNCTIONS, MULTISUM_ISAL_SONAME, "crc32csum needs");
#else
  MULTISUM_LINK_FUNCTIONS(isal, MULTISUM_ISAL_FUNCTIONS);
#endif
  return true;
}

void* OpenIsal(std::size_t) {
  [[maybe_unused]] static const bool loaded = LoadIsal();
  return new State;
}

// The library takes a length of type int: larger pieces go in parts.
void WriteIsal(void* state, const void* bytes, std::size_t size) {
  auto* in = static_cast<unsigned char*>(const_cast<void*>(bytes));
  std::uint32_t crc = StateOf(state)->crc;
  while (size > 0) {
    const std::size_t part = std::min<std::size_t>(size, INT_MAX & ~std::size_t{4095});
    crc = isal.crc32_iscsi(in, static_cast<int>(part), crc);
    in += part;
    size -= part;
  }
  StateOf(state)->crc = crc;
}
#endif

}  // namespace

const DigestEngine kOwnCrc32cEngine = {OpenOwn, Copy, WriteOwn, Finish, Close, kFastEngineReadSize};

#if MULTISUM_HAS_ISAL
const DigestEngine kCrc32cEngine = {OpenIsal, Copy, WriteIsal, Finish, Close, kFastEngineReadSize};
#else
const DigestEngine kCrc32cEngine = kOwnCrc32cEngine;
#endif

}  // namespace multisum::digest
