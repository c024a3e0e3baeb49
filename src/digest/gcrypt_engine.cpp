#include <gcrypt.h>

#include <cstdlib>
#include <cstring>

#include "digest/digest_engine.hpp"

namespace multisum::digest {
namespace {

gcry_md_hd_t HandleOf(const void* state) {
  return static_cast<gcry_md_hd_t>(const_cast<void*>(state));
}

// Checks the library's version, keeps it from allocating secure memory and
// marks its initialisation finished, so that it never prints a warning of its
// own. Done on the first digest rather than at start-up: runs that digest
// nothing, or only with libcrypto, never pay for it.
bool InitialiseLibrary() {
  gcry_check_version(GCRYPT_VERSION);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

void* OpenState(int algorithm) {
  [[maybe_unused]] static const bool initialised = InitialiseLibrary();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, algorithm, 0) != 0) std::abort();
  return handle;
}

void* CopyState(const void* state) {
  gcry_md_hd_t copy = nullptr;
  if (gcry_md_copy(&copy, HandleOf(state)) != 0) std::abort();
  return copy;
}

void WriteState(void* state, const void* bytes, std::size_t size) {
  gcry_md_write(HandleOf(state), bytes, size);
}

void FinishState(void* state, int algorithm, unsigned char* digest) {
  const unsigned char* bytes = gcry_md_read(HandleOf(state), algorithm);
  std::memcpy(digest, bytes, gcry_md_get_algo_dlen(algorithm));
}

void CloseState(void* state) { gcry_md_close(HandleOf(state)); }

}  // namespace

const DigestEngine kGcryptEngine = {OpenState, CopyState, WriteState, FinishState, CloseState};

}  // namespace multisum::digest
