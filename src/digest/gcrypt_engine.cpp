#include <gcrypt.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/os.hpp"
#include "digest/digest_engine.hpp"
#include "digest/library_function_lists.hpp"
#include "digest/library_functions.hpp"

namespace multisum::digest {
namespace {

struct Gcrypt {
  MULTISUM_GCRYPT_FUNCTIONS(MULTISUM_FUNCTION_POINTER)
};

// Filled on the first Open of any engine here (see library_functions.hpp);
// every other call reaches the library through it.
Gcrypt gcrypt;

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

// The commands whose engines here this build takes (digest_table.cpp): a
// build that links libcrypto takes SHA-1 and SHA-2 from it, and libgcrypt
// serves SHA-3 alone.
#if MULTISUM_LOAD_DIGEST_LIBRARIES
[[maybe_unused]] constexpr std::string_view kUsers = "sha1sum, the SHA-2 and the SHA-3 commands need";
#else
[[maybe_unused]] constexpr std::string_view kUsers = "the SHA-3 commands need";
#endif

// Loads the library (see library_functions.hpp), checks its version, keeps
// it from allocating secure memory and marks its initialisation finished, so
// that it never prints a warning of its own. Done when a state is first
// opened (digest::ReadyEngines opens one before a mode's first file) rather
// than at start-up: runs of no checksum mode, or only with libcrypto, never
// pay for it.
bool InitialiseLibrary() {
#if MULTISUM_LOAD_GCRYPT
  MULTISUM_LOAD_FUNCTIONS(gcrypt, MULTISUM_GCRYPT_FUNCTIONS, MULTISUM_GCRYPT_SONAME, kUsers);
#else
  MULTISUM_LINK_FUNCTIONS(gcrypt, MULTISUM_GCRYPT_FUNCTIONS);
#endif
  gcrypt.gcry_check_version(GCRYPT_VERSION);
  gcrypt.gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcrypt.gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

// The engine of one libgcrypt algorithm.
template <int Algorithm>
struct GcryptEngine {
  // A closed handle, reset, kept for the next Open on its thread: opening a
  // handle allocates it and closing one wipes it, which on files of a few
  // KiB costs more than libcrypto spends on its whole state. One per thread
  // and algorithm, closed when the thread ends.
  struct Parked {
    gcry_md_hd_t handle = nullptr;
    ~Parked() {
      if (handle != nullptr) gcrypt.gcry_md_close(handle);
    }
  };
  static inline thread_local Parked parked;

  static void* Open(std::size_t) {
    [[maybe_unused]] static const bool initialised = InitialiseLibrary();
    if (parked.handle != nullptr) return std::exchange(parked.handle, nullptr);
    gcry_md_hd_t handle = nullptr;
    const gcry_error_t error = gcrypt.gcry_md_open(&handle, Algorithm, 0);
    if (error) EndWithoutHandle(error);
    return handle;
  }
  static void* Copy(const void* state) {
    gcry_md_hd_t copy = nullptr;
    const gcry_error_t error = gcrypt.gcry_md_copy(&copy, HandleOf(state));
    if (error) EndWithoutHandle(error);
    return copy;
  }
  static void Write(void* state, const void* bytes, std::size_t size) {
    gcrypt.gcry_md_write(HandleOf(state), bytes, size);
  }
  static void Finish(void* state, unsigned char* digest) {
    std::memcpy(digest, gcrypt.gcry_md_read(HandleOf(state), Algorithm),
                gcrypt.gcry_md_get_algo_dlen(Algorithm));
  }
  static void Close(void* state) {
    if (parked.handle == nullptr) {
      gcrypt.gcry_md_reset(HandleOf(state));
      parked.handle = HandleOf(state);
      return;
    }
    gcrypt.gcry_md_close(HandleOf(state));
  }

  static constexpr DigestEngine kEngine = {Open, Copy, Write, Finish, Close};
};

}  // namespace

const DigestEngine kGcryptSha1Engine = GcryptEngine<GCRY_MD_SHA1>::kEngine;
const DigestEngine kGcryptSha256Engine = GcryptEngine<GCRY_MD_SHA256>::kEngine;
const DigestEngine kGcryptSha384Engine = GcryptEngine<GCRY_MD_SHA384>::kEngine;
const DigestEngine kGcryptSha512Engine = GcryptEngine<GCRY_MD_SHA512>::kEngine;
const DigestEngine kGcryptSha3_224Engine = GcryptEngine<GCRY_MD_SHA3_224>::kEngine;
const DigestEngine kGcryptSha3_256Engine = GcryptEngine<GCRY_MD_SHA3_256>::kEngine;
const DigestEngine kGcryptSha3_384Engine = GcryptEngine<GCRY_MD_SHA3_384>::kEngine;
const DigestEngine kGcryptSha3_512Engine = GcryptEngine<GCRY_MD_SHA3_512>::kEngine;

}  // namespace multisum::digest
