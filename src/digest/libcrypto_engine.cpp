// libcrypto's low-level digest interfaces are used rather than its generic
// one where they exist: the generic one sets up its providers on first use,
// which costs start-up time. The low-level interfaces are plain code over a
// caller-owned state. BLAKE2b has the generic interface alone: it is set up
// on BLAKE2b's first state, without the library's configuration file,
// which would let an outside file change what the program does.
#define OPENSSL_API_COMPAT 10101
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include "base/os.hpp"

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
  MULTISUM_FILL_FUNCTIONS(libcrypto, MULTISUM_LIBCRYPTO_FUNCTIONS, MULTISUM_LIBCRYPTO_SONAME,
                          "md5sum and b2sum need");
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

// The generic interface's BLAKE2b at its full length, the only one that
// libcrypto offers; the shorter ones are the program's own
// (blake2b_engine.cpp).
struct Blake2b {
  static EVP_MD_CTX* ContextOf(void* state) { return static_cast<EVP_MD_CTX*>(state); }

  // The algorithm's implementation, fetched once from the library's own
  // provider.
  static const EVP_MD* Algorithm() {
    static const EVP_MD* const fetched = [] {
      [[maybe_unused]] static const bool loaded = LoadLibcrypto();
      libcrypto.OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT,
                                    nullptr);
      return libcrypto.EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
    }();
    return fetched;
  }

  // A state the library could not make or set up leaves no digest to
  // compute; lack of memory is the only cause a working library has.
  static EVP_MD_CTX* Checked(EVP_MD_CTX* context) {
    if (context == nullptr) os::EndOutOfMemory();
    return context;
  }

  static void* Open(std::size_t) {
    const EVP_MD* algorithm = Algorithm();
    EVP_MD_CTX* context = Checked(libcrypto.EVP_MD_CTX_new());
    if (algorithm == nullptr || libcrypto.EVP_DigestInit_ex2(context, algorithm, nullptr) != 1) {
      os::EndOutOfMemory();
    }
    return context;
  }
  static void* Copy(const void* state) {
    EVP_MD_CTX* copy = Checked(libcrypto.EVP_MD_CTX_new());
    if (libcrypto.EVP_MD_CTX_copy_ex(copy, static_cast<const EVP_MD_CTX*>(state)) != 1) {
      os::EndOutOfMemory();
    }
    return copy;
  }
  static void Write(void* state, const void* bytes, std::size_t size) {
    libcrypto.EVP_DigestUpdate(ContextOf(state), bytes, size);
  }
  static void Finish(void* state, unsigned char* digest) {
    libcrypto.EVP_DigestFinal_ex(ContextOf(state), digest, nullptr);
  }
  static void Close(void* state) { libcrypto.EVP_MD_CTX_free(ContextOf(state)); }
};

}  // namespace

const DigestEngine kLibcryptoBlake2bEngine = {Blake2b::Open,   Blake2b::Copy,  Blake2b::Write,
                                              Blake2b::Finish, Blake2b::Close, &kOwnBlake2bEngine};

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
