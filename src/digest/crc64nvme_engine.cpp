// CRC64NVME, the 64-bit CRC of NVMe's protection information that object
// stores keep for every object: the polynomial 0xAD93D23594C93659 taken
// reflected, all ones as initial value and final xor. No library offers it.
#include "digest/digest_engine.hpp"
#include "digest/reflected_crc.hpp"

namespace multisum::digest {
namespace {

using Crc = ReflectedCrc<std::uint64_t, 0x9A6C9329AC4BC9B5>;  // 0xAD93D23594C93659 reversed
using State = CrcState<std::uint64_t>;

State* StateOf(void* state) { return static_cast<State*>(state); }

void* Open(std::size_t) { return new State; }
void* Copy(const void* state) { return new State(*static_cast<const State*>(state)); }
void Write(void* state, const void* bytes, std::size_t size) {
  StateOf(state)->crc =
      Crc::Update(StateOf(state)->crc, static_cast<const unsigned char*>(bytes), size);
}
void Finish(void* state, unsigned char* digest) { StateOf(state)->Store(digest); }
void Close(void* state) { delete StateOf(state); }

}  // namespace

const DigestEngine kCrc64NvmeEngine = {Open, Copy, Write, Finish, Close, kFastEngineReadSize};

}  // namespace multisum::digest
