// Every function of the digest libraries that the engines call, one list
// per library, written LIST(F) with each function as F(name): the engines
// make their pointers from them (library_functions.hpp), and the packaging
// makes a small executable linked with exactly these functions, from which
// the Debian package's dependencies on the libraries that the engines load
// are computed (packaging/library_probe.c). Expanding a list needs the
// library's own header.
#pragma once

// libcrypto's SHA-1 and SHA-2 serve only the build that links the libraries
// in (algorithms.def): a build that loads libcrypto resolves MD5's alone.
#define MULTISUM_LIBCRYPTO_MD5_FUNCTIONS(F) F(MD5_Init) F(MD5_Update) F(MD5_Final)
#if MULTISUM_LOAD_DIGEST_LIBRARIES
#define MULTISUM_LIBCRYPTO_FUNCTIONS(F) MULTISUM_LIBCRYPTO_MD5_FUNCTIONS(F)
#else
#define MULTISUM_LIBCRYPTO_FUNCTIONS(F)           \
  MULTISUM_LIBCRYPTO_MD5_FUNCTIONS(F)             \
  F(SHA1_Init) F(SHA1_Update) F(SHA1_Final)       \
  F(SHA256_Init) F(SHA256_Update) F(SHA256_Final) \
  F(SHA384_Init) F(SHA384_Update) F(SHA384_Final) \
  F(SHA512_Init) F(SHA512_Update) F(SHA512_Final)
#endif

#define MULTISUM_GCRYPT_FUNCTIONS(F)                                    \
  F(gcry_check_version) F(gcry_control) F(gcry_md_open) F(gcry_md_copy) \
  F(gcry_md_write) F(gcry_md_read) F(gcry_md_get_algo_dlen) F(gcry_md_close) F(gcry_md_reset)

// libxxhash keeps its states opaque: they are made, copied and freed by the
// library.
#define MULTISUM_XXHASH_FUNCTIONS(F)                                                   \
  F(XXH32_createState) F(XXH32_freeState) F(XXH32_copyState) F(XXH32_reset)            \
  F(XXH32_update) F(XXH32_digest) F(XXH64_createState) F(XXH64_freeState)              \
  F(XXH64_copyState) F(XXH64_reset) F(XXH64_update) F(XXH64_digest) F(XXH3_createState) \
  F(XXH3_freeState) F(XXH3_copyState) F(XXH3_64bits_reset) F(XXH3_64bits_update)       \
  F(XXH3_64bits_digest) F(XXH3_128bits_reset) F(XXH3_128bits_update) F(XXH3_128bits_digest)

#define MULTISUM_ISAL_FUNCTIONS(F) F(crc32_iscsi)
