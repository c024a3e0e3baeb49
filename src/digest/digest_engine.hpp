// The operations through which the digest table drives a crypto library, one
// engine per algorithm. Each row of the table names the engine that computes
// its algorithm fastest on the machines the program is built for; the rest
// of the program sees only DigestContext.
#pragma once

#include <cstddef>

namespace multisum::digest {

// The read size of one job for the engines that outrun reads of 8192
// bytes: that of several jobs (run::kLargeReadSize), where the kernel's cost
// per read disappears and the block still stays in the processor's caches.
inline constexpr std::size_t kFastEngineReadSize = 64 * 1024;

struct DigestEngine {
  // A fresh state for digests of LENGTH bytes, the length of the row that
  // opens it (only an engine of several lengths looks at it). Ends the run
  // as out of memory when there is none for it (os::EndOutOfMemory): no
  // digest can be had then.
  void* (*open)(std::size_t length);
  // An independent state that continues from STATE.
  void* (*copy)(const void* state);
  void (*write)(void* state, const void* bytes, std::size_t size);
  // Stores the digest of everything written into DIGEST (the algorithm's
  // length); call once.
  void (*finish)(void* state, unsigned char* digest);
  void (*close)(void* state);
  // The bytes a run of one job reads at a time for this engine; 0 for the
  // 8192 that the nine first commands read. An engine that outruns the
  // reads of 8192 bytes, where the read calls and not the digest limit a
  // run, asks for more.
  std::size_t one_job_read_size = 0;
};

// The program's own CRC32C, on the processor's CRC32 instruction or on
// tables: CRC32C where the build has no ISA-L (crc32c_engine.cpp).
extern const DigestEngine kOwnCrc32cEngine;

// The engines of each row of the table, declared from the row itself; each
// library's file defines those it computes (libcrypto_engine.cpp,
// gcrypt_engine.cpp, xxhash_engine.cpp, crc32c_engine.cpp; the program's
// own code in blake2b_engine.cpp and crc64nvme_engine.cpp), and a row whose
// engine for the build at hand none defines fails to link.
#define MULTISUM_ALGORITHM(command, tag, other_tag, name, linked_engine, loaded_engine, \
                           length, system_name, linked_library, loaded_library, form)   \
  extern const DigestEngine linked_engine;                                              \
  extern const DigestEngine loaded_engine;
#include "digest/algorithms.def"
#undef MULTISUM_ALGORITHM

}  // namespace multisum::digest
