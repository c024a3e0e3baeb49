// libcrypto's low-level digest interfaces are used rather than its generic
// one: the generic one loads providers and reads the library's configuration
// file on first use, which would cost every run start-up time and let an
// outside file change what the program does. The low-level interfaces are
// plain code over a caller-owned state.
#define OPENSSL_API_COMPAT 10101
#include <openssl/md5.h>
#include <openssl/sha.h>

#include "digest/digest_engine.hpp"
#include "digest/library_function_lists.hpp"
#include "digest/library_functions.hpp"

namespace multisum::digest {
namespace {

struct Libcrypto {
  MULTISUM_LIBCRYPTO_FUNCTIONS(MULTISUM_FUNCTION_POINTER)
};

// Filled on the first Open of any engine here (see library_functions.hpp);
// every other call reaches the library through it.
Libcrypto libcrypto;

bool LoadLibcrypto() {
#if MULTISUM_LOAD_LIBCRYPTO
  MULTISUM_LOAD_FUNCTIONS(libcrypto, MULTISUM_LIBCRYPTO_FUNCTIONS, MULTISUM_LIBCRYPTO_SONAME,
                          "md5sum needs");
#else
  MULTISUM_LINK_FUNCTIONS(libcrypto, MULTISUM_LIBCRYPTO_FUNCTIONS);
#endif
  return true;
}

// The engine of one low-level interface: its state type and the members
// of Libcrypto that hold its three functions.
template <typename State, auto Libcrypto::*Init, auto Libcrypto::*Update, auto Libcrypto::*Final>
struct LowLevel {
  static State* StateOf(void* state) { return static_cast<State*>(state); }

  // Plain new: lack of memory ends the run through the program's handler.
  static void* Open(std::size_t) {
    [[maybe_unused]] static const bool loaded = LoadLibcrypto();
    auto* state = new State;
    (libcrypto.*Init)(state);
    return state;
  }
  static void* Copy(const void* state) { return new State(*static_cast<const State*>(state)); }
  static void Write(void* state, const void* bytes, std::size_t size) {
    (libcrypto.*Update)(StateOf(state), bytes, size);
  }
  static void Finish(void* state, unsigned char* digest) {
    (libcrypto.*Final)(digest, StateOf(state));
  }
  static void Close(void* state) { delete StateOf(state); }

  static constexpr DigestEngine kEngine = {Open, Copy, Write, Finish, Close};
};

}  // namespace

const DigestEngine kLibcryptoMd5Engine =
    LowLevel<MD5_CTX, &Libcrypto::MD5_Init, &Libcrypto::MD5_Update, &Libcrypto::MD5_Final>::kEngine;
#if !MULTISUM_LOAD_DIGEST_LIBRARIES
const DigestEngine kLibcryptoSha1Engine =
    LowLevel<SHA_CTX, &Libcrypto::SHA1_Init, &Libcrypto::SHA1_Update,
             &Libcrypto::SHA1_Final>::kEngine;
const DigestEngine kLibcryptoSha256Engine =
    LowLevel<SHA256_CTX, &Libcrypto::SHA256_Init, &Libcrypto::SHA256_Update,
             &Libcrypto::SHA256_Final>::kEngine;
const DigestEngine kLibcryptoSha384Engine =
    LowLevel<SHA512_CTX, &Libcrypto::SHA384_Init, &Libcrypto::SHA384_Update,
             &Libcrypto::SHA384_Final>::kEngine;
const DigestEngine kLibcryptoSha512Engine =
    LowLevel<SHA512_CTX, &Libcrypto::SHA512_Init, &Libcrypto::SHA512_Update,
             &Libcrypto::SHA512_Final>::kEngine;
#endif

}  // namespace multisum::digest
