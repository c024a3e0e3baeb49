// The operations through which the digest table drives a crypto library. Each
// row of the table names the engine that computes its algorithm fastest on
// the machines the program is built for; the rest of the program sees only
// DigestContext.
#pragma once

#include <cstddef>

namespace multisum::digest {

struct DigestEngine {
  // A fresh state for ALGORITHM (the engine's own identifier). Aborts when
  // memory runs out, where no digest can be had.
  void* (*open)(int algorithm);
  // An independent state that continues from STATE.
  void* (*copy)(const void* state);
  void (*write)(void* state, const void* bytes, std::size_t size);
  // Stores the digest of everything written into DIGEST (the algorithm's
  // length); call once.
  void (*finish)(void* state, int algorithm, unsigned char* digest);
  void (*close)(void* state);
};

// libgcrypt: every algorithm of the table, by its GCRY_MD_ identifier.
extern const DigestEngine kGcryptEngine;

// libcrypto's low-level interfaces, one algorithm each (the identifier is
// ignored).
extern const DigestEngine kLibcryptoMd5Engine;
extern const DigestEngine kLibcryptoSha1Engine;
extern const DigestEngine kLibcryptoSha256Engine;
extern const DigestEngine kLibcryptoSha384Engine;
extern const DigestEngine kLibcryptoSha512Engine;

}  // namespace multisum::digest
