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

// The engines of each row of the table, declared from the row itself; each
// library's file defines those it computes (libcrypto_engine.cpp,
// gcrypt_engine.cpp), and a row whose engine for the build at hand none
// defines fails to link.
#define MULTISUM_ALGORITHM(command, tag, other_tag, name, linked_engine, loaded_engine, \
                           length, system_name)                                        \
  extern const DigestEngine linked_engine;                                              \
  extern const DigestEngine loaded_engine;
#include "digest/algorithms.def"
#undef MULTISUM_ALGORITHM

}  // namespace multisum::digest
