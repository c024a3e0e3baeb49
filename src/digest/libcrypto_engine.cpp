// libcrypto's low-level digest interfaces are used rather than its generic
// one: the generic one loads providers and reads the library's configuration
// file on first use, which would cost every run start-up time and let an
// outside file change what the program does. The low-level interfaces are
// plain code over a caller-owned state.
#define OPENSSL_API_COMPAT 10101
#include <openssl/md5.h>
#include <openssl/sha.h>

#include "digest/digest_engine.hpp"

namespace multisum::digest {
namespace {

// The engine of one low-level interface: its state type and its three
// functions.
template <typename State, int (*Init)(State*), int (*Update)(State*, const void*, std::size_t),
          int (*Final)(unsigned char*, State*)>
struct LowLevel {
  static State* StateOf(void* state) { return static_cast<State*>(state); }

  // Plain new: lack of memory ends the run through the program's handler.
  static void* Open() {
    auto* state = new State;
    Init(state);
    return state;
  }
  static void* Copy(const void* state) { return new State(*static_cast<const State*>(state)); }
  static void Write(void* state, const void* bytes, std::size_t size) {
    Update(StateOf(state), bytes, size);
  }
  static void Finish(void* state, unsigned char* digest) {
    Final(digest, StateOf(state));
  }
  static void Close(void* state) { delete StateOf(state); }

  static constexpr DigestEngine kEngine = {Open, Copy, Write, Finish, Close};
};

}  // namespace

const DigestEngine kLibcryptoMd5Engine = LowLevel<MD5_CTX, MD5_Init, MD5_Update, MD5_Final>::kEngine;
const DigestEngine kLibcryptoSha1Engine =
    LowLevel<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final>::kEngine;
const DigestEngine kLibcryptoSha256Engine =
    LowLevel<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final>::kEngine;
const DigestEngine kLibcryptoSha384Engine =
    LowLevel<SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final>::kEngine;
const DigestEngine kLibcryptoSha512Engine =
    LowLevel<SHA512_CTX, SHA512_Init, SHA512_Update, SHA512_Final>::kEngine;

}  // namespace multisum::digest
