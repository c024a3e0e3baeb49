#include <gcrypt.h>

#include <cstdlib>
#include <cstring>

#include "base/os.hpp"
#include "digest/digest_engine.hpp"

namespace multisum::digest {
namespace {

// A handle that cannot be made leaves no digest to compute. Lack of memory
// ends the run as everywhere else; any other refusal means a library that
// does not offer the algorithm it was built with.
[[noreturn]] void EndWithoutHandle(gcry_error_t error) {
  if (gcry_err_code(error) == GPG_ERR_ENOMEM) os::EndOutOfMemory();
  std::abort();
}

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

// The engine of one libgcrypt algorithm.
template <int Algorithm>
struct Gcrypt {
  static void* Open() {
    [[maybe_unused]] static const bool initialised = InitialiseLibrary();
    gcry_md_hd_t handle = nullptr;
    if (const gcry_error_t error = gcry_md_open(&handle, Algorithm, 0)) EndWithoutHandle(error);
    return handle;
  }
  static void* Copy(const void* state) {
    gcry_md_hd_t copy = nullptr;
    if (const gcry_error_t error = gcry_md_copy(&copy, HandleOf(state))) EndWithoutHandle(error);
    return copy;
  }
  static void Write(void* state, const void* bytes, std::size_t size) {
    gcry_md_write(HandleOf(state), bytes, size);
  }
  static void Finish(void* state, unsigned char* digest) {
    std::memcpy(digest, gcry_md_read(HandleOf(state), Algorithm), gcry_md_get_algo_dlen(Algorithm));
  }
  static void Close(void* state) { gcry_md_close(HandleOf(state)); }

  static constexpr DigestEngine kEngine = {Open, Copy, Write, Finish, Close};
};

}  // namespace

const DigestEngine kGcryptSha3_224Engine = Gcrypt<GCRY_MD_SHA3_224>::kEngine;
const DigestEngine kGcryptSha3_256Engine = Gcrypt<GCRY_MD_SHA3_256>::kEngine;
const DigestEngine kGcryptSha3_384Engine = Gcrypt<GCRY_MD_SHA3_384>::kEngine;
const DigestEngine kGcryptSha3_512Engine = Gcrypt<GCRY_MD_SHA3_512>::kEngine;

}  // namespace multisum::digest
