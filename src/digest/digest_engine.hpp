// The operations through which the digest table drives a crypto library, one
// engine per algorithm. Each row of the table names the engine that computes
// its algorithm fastest on the machines the program is built for; the rest
// of the program sees only DigestContext.
#pragma once

#include <cstddef>

namespace multisum::digest {

struct DigestEngine {
  // A fresh state. Ends the run as out of memory when there is none for it
  // (os::EndOutOfMemory): no digest can be had then.
  void* (*open)();
  // An independent state that continues from STATE.
  void* (*copy)(const void* state);
  void (*write)(void* state, const void* bytes, std::size_t size);
  // Stores the digest of everything written into DIGEST (the algorithm's
  // length); call once.
  void (*finish)(void* state, unsigned char* digest);
  void (*close)(void* state);
};

// libcrypto's low-level interfaces.
extern const DigestEngine kLibcryptoMd5Engine;

// libgcrypt.
extern const DigestEngine kGcryptSha1Engine;
extern const DigestEngine kGcryptSha256Engine;
extern const DigestEngine kGcryptSha384Engine;
extern const DigestEngine kGcryptSha512Engine;
extern const DigestEngine kGcryptSha3_224Engine;
extern const DigestEngine kGcryptSha3_256Engine;
extern const DigestEngine kGcryptSha3_384Engine;
extern const DigestEngine kGcryptSha3_512Engine;

}  // namespace multisum::digest
