// The low-level MD5 interface is used rather than the library's generic one:
// the generic one loads providers and reads the library's configuration file
// on first use, which would cost every md5sum run start-up time and let an
// outside file change what the program does. The low-level interface is plain
// code over a caller-owned state.
#define OPENSSL_API_COMPAT 10101
#include <openssl/md5.h>

#include <new>

#include "digest/digest_engine.hpp"

namespace multisum::digest {
namespace {

MD5_CTX* StateOf(void* state) { return static_cast<MD5_CTX*>(state); }

void* OpenState(int /*algorithm*/) {
  auto* state = new MD5_CTX;
  MD5_Init(state);
  return state;
}

void* CopyState(const void* state) { return new MD5_CTX(*static_cast<const MD5_CTX*>(state)); }

void WriteState(void* state, const void* bytes, std::size_t size) {
  MD5_Update(StateOf(state), bytes, size);
}

void FinishState(void* state, int /*algorithm*/, unsigned char* digest) {
  MD5_Final(digest, StateOf(state));
}

void CloseState(void* state) { delete StateOf(state); }

}  // namespace

const DigestEngine kLibcryptoMd5Engine = {OpenState, CopyState, WriteState, FinishState,
                                         CloseState};

}  // namespace multisum::digest
